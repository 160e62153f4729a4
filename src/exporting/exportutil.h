#pragma once

#include <QByteArray>
#include <QString>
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

// Writes through QSaveFile; false on any failure.
bool WriteWholeFile(const QString &fileName, const QByteArray &bytes);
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
