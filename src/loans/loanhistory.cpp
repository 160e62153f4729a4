/*
 * Appends one TAB-separated line per loan event to a history file kept open from construction on,
 * writing the header first when the file is empty. AddEvent builds each line through EventLine and
 * FormatTime. It writes and flushes the line at once or, after Defer, holds it in memory until
 * Commit writes the batch or Discard drops it. A failed open, write or flush clears the ok flag
 * instead of throwing. Open and PathFromSettings find the file from the preferences and give
 * nothing when the history is switched off.
 */
#include "loans/loanhistory.h"

#include "catalog/appinfo.h"
#include "catalog/localeutil.h"
#include "settings/datafolder.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>

namespace vgc {

namespace {

// Replaces each TAB, CR and LF with a blank, so "a", TAB, "b" becomes "a b" and a value cannot
// split a line or a field.
QString oneLine(QString value)
{
    for (QChar &c : value)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return value;
}

// The first mark between the parts of a date or time format; blanks and quotes do not count, as
// formats with month names ("d MMM yyyy") have no separator to offer.
QChar separatorOf(const QString &format, QChar fallback)
{
    for (const QChar c : format)
        if (!c.isLetterOrNumber() && !c.isSpace() && c != u'\'')
            return c;
    return fallback;
}

} // namespace

// Opening in append mode creates a missing file; m_ok records whether the open succeeded.
LoanHistory::LoanHistory(const QString &path, const QString &catalogName)
    : m_file(path)
    , m_path(path)
    , m_catalog(catalogName)
{
    m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Append);
    // Only a new or empty file gets the header, so reopening an existing history does not repeat
    // it.
    if (m_ok && m_file.size() == 0) {
        m_ok = m_file.write((HeaderLine() + QStringLiteral("\r\n")).toUtf8()) >= 0;
        // m_ok stays true only if both the write and the flush succeeded; the flush runs even
        // after a failed write.
        m_ok = m_file.flush() && m_ok;
    }
}

LoanHistory::~LoanHistory() = default;

void LoanHistory::AddEvent(const QString &borrower, qint32 number, bool out, const QString &title, const QString &mediaLabel)
{
    // When the file never opened, events are dropped; ok() already reports false then.
    if (!m_file.isOpen())
        return;
    const QString line = EventLine(m_clock(), m_catalog, out, number, mediaLabel, title, borrower) + QStringLiteral("\r\n");
    // While deferred, lines pile up in m_held as UTF-8 and nothing reaches the disk.
    if (m_deferred) {
        m_held += line.toUtf8();
        return;
    }
    // Each line reaches the disk at once, so a crash later keeps what was recorded.
    if (m_file.write(line.toUtf8()) < 0 || !m_file.flush())
        m_ok = false;
}

void LoanHistory::Commit()
{
    // Deferral ends even when nothing is held or the file is closed, so later events are written
    // at once.
    m_deferred = false;
    if (m_held.isEmpty() || !m_file.isOpen())
        return;
    if (m_file.write(m_held) < 0 || !m_file.flush())
        m_ok = false;
    m_held.clear();
}

void LoanHistory::Discard()
{
    // Forgets the held lines and ends deferral without writing anything.
    m_deferred = false;
    m_held.clear();
}

QString LoanHistory::HeaderLine()
{
    return QStringList{QStringLiteral("Date & Time"), QStringLiteral("Catalog"), QStringLiteral("In/Out"), QStringLiteral("Game Number"),
                       QStringLiteral("Media Label"), QStringLiteral("Game Title"), QStringLiteral("Borrower Name")}
        .join(u'\t');
}

QString LoanHistory::EventLine(const QDateTime &when, const QString &catalogName, bool out, qint32 number, const QString &mediaLabel,
                               const QString &title, const QString &borrower)
{
    return QStringList{FormatTime(when),
                       oneLine(catalogName),
                       out ? QStringLiteral("Out") : QStringLiteral("In"),
                       QString::number(number),
                       oneLine(mediaLabel),
                       oneLine(title),
                       oneLine(borrower)}
        .join(u'\t');
}

// Builds the stamp by hand so the field order stays year, month, day whatever the locale; only the
// separators follow the user. A year of 7 is padded to 0007 and a month of 3 to 03.
QString LoanHistory::FormatTime(const QDateTime &when)
{
    const UserLocale &ul = userLocale();
    const QChar ds = separatorOf(ul.dateSeparators, u'/');
    const QChar ts = separatorOf(ul.locale.timeFormat(QLocale::ShortFormat), u':');
    const QDate d = when.date();
    const QTime t = when.time();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    return QString::number(d.year()).rightJustified(4, u'0') + ds + two(d.month()) + ds + two(d.day()) + u' ' + two(t.hour()) + ts
        + two(t.minute()) + ts + two(t.second());
}

QString LoanHistory::PathFromSettings(const Settings &s)
{
    const auto &h = s.Options.Files.History;
    if (!h.Enabled)
        return {};
    // An empty file name in the preferences falls back to the default name; a relative name is
    // placed in the user data folder.
    const QString file = h.File.isEmpty() ? QStringLiteral("Loans history.csv") : h.File;
    return QDir(UserDataFolder()).filePath(file);
}

std::unique_ptr<LoanHistory> LoanHistory::Open(const Settings &s, const QString &catalogPath)
{
    const QString path = PathFromSettings(s);
    if (path.isEmpty())
        return nullptr;
    // The user's data folder of an installed copy is made when first needed.
    QDir().mkpath(UserDataFolder());
    // Each line stores only the catalog's file name, without its folder; an empty catalog path
    // gives an empty name.
    return std::make_unique<LoanHistory>(path, catalogPath.isEmpty() ? QString() : QFileInfo(catalogPath).fileName());
}

} // namespace vgc
