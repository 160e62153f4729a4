/*
 * String helpers: splitting and cutting around separators, prefix and list look-ups with or
 * without letter case, escaping line breaks as a bar and back, and tolerant readers of a leading
 * integer or decimal number.
 */
#include "catalog/textutil.h"

#include "catalog/localeutil.h"

namespace vgc {

std::pair<QString, QString> SplitAt(const QString &s, const QString &sep, bool wholeIfMissing)
{
    const qsizetype p = sep.isEmpty() ? -1 : s.indexOf(sep);
    if (p < 0) {
        if (wholeIfMissing)
            return {s, QString()};
        // Not found without wholeIfMissing, the second part skips Length(sep)-1 characters: s =
        // "abcd" with sep = "xyz" gives ("", "cd"), while an empty or one-character separator
        // keeps all of s.
        return {QString(), sep.size() <= 1 ? s : s.mid(sep.size() - 1)};
    }
    return {s.left(p), s.mid(p + sep.size())};
}

QString AfterFirst(const QString &s, const QString &sep)
{
    const qsizetype p = sep.isEmpty() ? -1 : s.indexOf(sep);
    return p < 0 ? QString() : s.mid(p + sep.size());
}

int LastPos(const QString &sep, const QString &s)
{
    if (sep.isEmpty())
        return 0;
    // lastIndexOf is 0-based and -1 when missing, so adding one gives the 1-based position or 0;
    // "/" in "a/b/c" gives 4.
    return int(s.lastIndexOf(sep)) + 1;
}

QString BeforeLast(const QString &s, const QString &sep, bool wholeIfMissing)
{
    const int p = LastPos(sep, s);
    if (p == 0)
        return wholeIfMissing ? s : QString();
    // p is 1-based, so the first p - 1 characters are the ones before the separator: "a/b/c" with
    // "/" gives "a/b".
    return s.left(p - 1);
}

QString BeforeChar(const QString &s, QChar c)
{
    const qsizetype p = s.indexOf(c);
    return p < 0 ? s : s.left(p);
}

QString AfterChar(const QString &s, QChar c)
{
    const qsizetype p = s.indexOf(c);
    return p < 0 ? s : s.mid(p + 1);
}

QString DropLast(const QString &s, int n)
{
    return n <= 0 ? s : s.left(qMax<qsizetype>(0, s.size() - n));
}

QString ReplaceChar(const QString &s, QChar a, QChar b)
{
    QString r = s;
    r.replace(a, b);
    return r;
}

bool StartsWith(const QString &prefix, const QString &s)
{
    return s.startsWith(prefix, Qt::CaseSensitive);
}

bool StartsWithText(const QString &prefix, const QString &s)
{
    if (prefix.size() > s.size())
        return false;
    const QLocale &loc = userLocale().locale;
    // Both sides are upper-cased with the user's locale, so letter case beyond ASCII is ignored
    // too.
    return loc.toUpper(s.left(prefix.size())) == loc.toUpper(prefix);
}

int IndexOfExact(const QString &s, const QStringList &items)
{
    return int(items.indexOf(s));
}

int IndexOfText(const QString &s, const QStringList &items)
{
    for (int i = 0; i < items.size(); ++i)
        if (SameTextAscii(items[i], s))
            return i;
    return -1;
}

bool IsBlank(const QString &s)
{
    for (QChar c : s)
        if (c != u' ' && c != u'\r' && c != u'\n')
            return false;
    return true;
}

QString EncodeLineBreaks(const QString &s)
{
    if (!s.contains(u'\r'))
        return s;
    QString r = s;
    // Only CR LF pairs become bars; a lone CR stays as it is.
    r.replace(QLatin1String("\r\n"), QLatin1String("|"));
    return r;
}

QString DecodeLineBreaks(const QString &s)
{
    if (!s.contains(u'|'))
        return s;
    QString r = s;
    r.replace(u'|', QLatin1String("\r\n"));
    return r;
}

QChar SeparatorFromText(const QString &t)
{
    if (t.isEmpty())
        return QChar(0);
    if (t == QLatin1String("[tab]"))
        return QChar(u'\t');
    return t.front();
}

qint64 LeadingInt(const QString &s, qint64 defaultValue)
{
    qsizetype n = 0;
    while (n < s.size() && s[n] >= u'0' && s[n] <= u'9')
        ++n;
    if (n == 0)
        return defaultValue;
    bool ok = false;
    // Only digits are taken, so no sign is read; a run too long for qint64 fails toLongLong and
    // gives defaultValue.
    const qint64 v = QStringView(s).left(n).toLongLong(&ok);
    return ok ? v : defaultValue;
}

double LeadingFloat(const QString &s, double defaultValue)
{
    const UserLocale &ul = userLocale();
    const QChar dec = ul.decimal;
    QString t = s;
    t.replace(u'.', dec);
    t.replace(u',', dec);
    qsizetype n = 0;
    while (n < t.size() && ((t[n] >= u'0' && t[n] <= u'9') || t[n] == dec))
        ++n;
    if (n == 0)
        return defaultValue;
    bool ok = false;
    QString run = t.left(n);
    if (dec != u'.')
        run.replace(dec, u'.');
    const double v = run.toDouble(&ok);
    return ok ? v : defaultValue;
}

bool SameTextAscii(const QString &a, const QString &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        // Only a-z are folded, by subtracting 32 to reach A-Z; every other character must match
        // exactly.
        if (x >= u'a' && x <= u'z')
            x -= 32;
        if (y >= u'a' && y <= u'z')
            y -= 32;
        if (x != y)
            return false;
    }
    return true;
}

} // namespace vgc
