#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringEncoder>
#include <QStringList>

class QDate;

namespace vgc {

// Small file and text helpers of the export writers.

// Fills "%s" and "%d" placeholders in order, the way the window's message texts are written.
QString FormatMessage(const QString &text, const QStringList &args);

// Extension with its dot, of the part after the last "/" or "\"; empty when there is none.
QString FileExtension(const QString &path);
QString StripExtension(const QString &path);
QString ReplaceExtension(const QString &path, const QString &extension);
// The part after the last "/" or "\" (picture paths may come from Windows).
QString FileNamePart(const QString &path);

// For the many small files of one export (pages, pictures): written beside the target and renamed
// over it, so no half-written file is ever left, but without a flush to disk for every file.
// `error` gets the reason of a failure.
bool WritePageFile(const QString &fileName, const QByteArray &bytes, QString *error = nullptr);

// A large text file written piece by piece as UTF-8 through QSaveFile, so that the text of a
// whole export never sits in memory twice.
class TextFileWriter
{
public:
    explicit TextFileWriter(const QString &fileName);
    bool open();
    QString &text() { return m_text; } // append here, then call flushIfFull
    bool flushIfFull() { return m_text.size() < kChunk || flush(); }
    bool commit(); // writes the rest and puts the file in place
    QString errorString() const;

private:
    static constexpr qsizetype kChunk = 1 << 20;
    bool flush();
    QSaveFile m_file;
    QString m_text;
    QByteArray m_bytes;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};
// Copies `source` over `target` (replacing it); copying a file onto itself does nothing.
bool CopyFileOver(const QString &source, const QString &target);
// Copies `source` to `target` unless `target` exists.
bool CopyFileIfAbsent(const QString &source, const QString &target);

// A date in a date pattern: "yyyy", "yy", "mmmm", "mmm", "mm", "m", "dddd", "ddd", "dd", "d",
// text in single or double quotes copied as it is, "/" the user's date separator, anything else
// copied. Empty pattern: the user's short date format.
QString FormatDatePattern(const QDate &date, const QString &pattern);

// Replaces every CR LF by `with` (an empty `with` removes them).
QString ReplaceLineBreaks(const QString &text, const QString &with);

} // namespace vgc
