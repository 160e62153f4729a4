#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace vgc {

// Text helpers with the exact behaviour several parts of the program rely on.

// Splits at the first `sep`. Not found: with `wholeIfMissing` (s, ""); without it
// ("", s from position Length(sep) on), which is the whole s for a one-character separator.
std::pair<QString, QString> SplitAt(const QString &s, const QString &sep, bool wholeIfMissing);
QString AfterFirst(const QString &s, const QString &sep);
int LastPos(const QString &sep, const QString &s); // 1-based, 0 when missing
QString BeforeLast(const QString &s, const QString &sep, bool wholeIfMissing);
QString BeforeChar(const QString &s, QChar c);
QString AfterChar(const QString &s, QChar c);
QString DropLast(const QString &s, int n);
QString ReplaceChar(const QString &s, QChar a, QChar b);
bool StartsWith(const QString &prefix, const QString &s);
bool StartsWithText(const QString &prefix, const QString &s);
int IndexOfExact(const QString &s, const QStringList &items);
int IndexOfText(const QString &s, const QStringList &items); // ASCII letter case ignored
bool IsBlank(const QString &s);
QString EncodeLineBreaks(const QString &s); // CR LF -> "|"
QString DecodeLineBreaks(const QString &s); // "|" -> CR LF
QChar SeparatorFromText(const QString &t);  // "" -> NUL, "[tab]" -> TAB, else first character

// Tolerant number readers used for sorting by texts that start with numbers.
qint64 LeadingInt(const QString &s, qint64 defaultValue);
double LeadingFloat(const QString &s, double defaultValue);

// Compares ignoring ASCII letter case only.
bool SameTextAscii(const QString &a, const QString &b);

} // namespace vgc
