#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <memory>

namespace vgc {

class Settings;

// The loan history: one TAB-separated line per check-out or check-in, appended to a text file
// that stays open for the life of the object. Write failures never stop a loan; ok() tells
// whether the history is still being kept.
class LoanHistory
{
public:
    // Opens `path` for appending, creating it with the header line when it is missing or empty.
    // `catalogName` is the catalog's file name without folder (empty for an unnamed catalog).
    LoanHistory(const QString &path, const QString &catalogName);
    ~LoanHistory();
    LoanHistory(const LoanHistory &) = delete;
    LoanHistory &operator=(const LoanHistory &) = delete;

    void AddEvent(const QString &borrower, qint32 number, bool out, const QString &title, const QString &mediaLabel);

    // New lines wait in memory until Commit(): a caller that saves the catalog afterwards records
    // only loans that reached the file, and Discard() forgets the rest.
    void Defer() { m_deferred = true; }
    void Commit();
    void Discard();

    // False once opening or a write failed.
    bool ok() const { return m_ok; }
    const QString &path() const { return m_path; }
    QString errorString() const { return m_file.errorString(); }

    // The clock used for new lines; tests pin it.
    void setClock(QDateTime (*clock)()) { m_clock = clock; }

    static QString HeaderLine();
    // One line without its line end. TABs and line breaks inside values become blanks, so a
    // value never splits the line or its fields.
    static QString EventLine(const QDateTime &when, const QString &catalogName, bool out, qint32 number,
                             const QString &mediaLabel, const QString &title, const QString &borrower);
    // "yyyy/mm/dd hh:nn:ss" with the user's date and time separators in place of "/" and ":".
    static QString FormatTime(const QDateTime &when);

    // The history file of the preferences, resolved against the program folder; empty when the
    // history is switched off.
    static QString PathFromSettings(const Settings &s);
    // The history of the preferences for a catalog, or null when it is switched off.
    static std::unique_ptr<LoanHistory> Open(const Settings &s, const QString &catalogPath);

private:
    QFile m_file;
    QString m_path;
    QString m_catalog;
    bool m_ok = false;
    bool m_deferred = false;
    QByteArray m_held;
    QDateTime (*m_clock)() = &QDateTime::currentDateTime;
};

} // namespace vgc
