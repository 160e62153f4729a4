/*
 * Implements the text helpers on UTF-8 byte strings. Entity decoding looks names up in a table for
 * codes 161..255 and parses numeric references by hand. Percent-encoding works on raw bytes, while
 * the case helpers go through QString and the user's locale.
 */
#include "scripting/texthelpers.h"

#include "catalog/bytetext.h"
#include "catalog/localeutil.h"

#include <QString>

#include <array>
#include <cctype>
#include <string_view>

namespace vgc {

namespace {

// Character references for codes 161..255, in code order.
constexpr std::array<std::string_view, 95> kLatin1Names = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",   "laquo",  "not",
    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",
    "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",
    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",
    "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",
    "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// Code of a named reference, or -1.
int entityCode(std::string_view name)
{
    if (name == "nbsp")
        return 32; // an ordinary blank, as scripts expect
    if (name == "quot")
        return 34;
    if (name == "amp")
        return 38;
    if (name == "lt")
        return 60;
    if (name == "gt")
        return 62;
    // Names are matched exactly, including case; the index gives the code, so "eacute" at index 72
    // gives 161 + 72 = 233.
    for (size_t i = 0; i < kLatin1Names.size(); ++i)
        if (kLatin1Names[i] == name)
            return int(161 + i);
    return -1;
}

// Code of a numeric reference ("#233", "#xE9", "#$E9"), or -1.
long numericCode(std::string_view rest)
{
    int base = 10;
    if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'X' || rest[0] == '$')) {
        base = 16;
        rest.remove_prefix(1);
    }
    // Empty digits ("&#;" or "&#x;") and more than eight digits both give -1.
    if (rest.empty() || rest.size() > 8)
        return -1;
    long v = 0;
    for (char c : rest) {
        // Any character that is not a digit of the base rejects the whole reference, so "#12a"
        // gives -1 while "#xE9" gives 233.
        const int d = c >= '0' && c <= '9' ? c - '0'
                    : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
        if (d < 0)
            return -1;
        v = v * base + d;
    }
    return v;
}

void appendCodePoint(QByteArray &out, char32_t code)
{
    // One code point becomes its UTF-8 bytes, so 233 becomes C3 A9.
    out += QString::fromUcs4(&code, 1).toUtf8();
}

QString upper(const QString &s)
{
    return userLocale().locale.toUpper(s);
}

} // namespace

QByteArray DecodeEntities(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        // 1-based: the "&" is at i + 1; it must not be the last or second-to-last character.
        if (c != '&' || i + 2 >= n) {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(';', i + 1);
        const qsizetype blank = text.indexOf(' ', i + 1);
        // The ";" must come before the next space, so in "AT&T and;" the "&" is copied and the
        // scan goes on from the next byte.
        if (semi < 0 || (blank >= 0 && blank < semi)) {
            out += c;
            ++i;
            continue;
        }
        const std::string_view name(text.constData() + i + 1, size_t(semi - i - 1));
        long code = -1;
        if (!name.empty() && name[0] == '#')
            code = numericCode(name.substr(1));
        else
            code = entityCode(name);
        // Code 0, values past 0x10FFFF and surrogate values are rejected. A rejected numeric
        // reference such as "&#xD800;" disappears from the output.
        if (code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF))
            appendCodePoint(out, char32_t(code));
        else if (name.empty() || name[0] != '#')
            out += text.mid(i, semi - i + 1); // an unknown name is kept as the page wrote it
        // The scan resumes after the ";" and never rereads its own output, so "&amp;lt;" gives
        // "&lt;".
        i = semi + 1;
    }
    return out;
}

QByteArray RemoveTags(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype lt = text.indexOf('<', i);
        if (lt < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, lt - i);
        const qsizetype gt = text.indexOf('>', lt + 1);
        // Without a closing ">", everything from the "<" on is dropped: "a<b" gives "a". A ">"
        // with no "<" before it stays.
        if (gt < 0)
            break;
        i = gt + 1;
    }
    return out;
}

QByteArray UrlEncode(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const uchar c = uchar(ch);
        // A space becomes "%20", and the bytes of "é" (C3 A9) become "%C3%A9".
        if (c >= 33 && c <= 128 && std::string_view("#%*<>[]").find(char(c)) == std::string_view::npos) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

QByteArray UrlDecode(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // mid yields fewer than two digits at the end, so a trailing "%4" still decodes to byte 4.
        // A bare "%" is dropped.
        const QByteArray digits = text.mid(i + 1, 2);
        bool ok = !digits.isEmpty();
        for (char d : digits)
            ok = ok && std::isxdigit(uchar(d));
        const int v = ok ? digits.toInt(nullptr, 16) : 0;
        if (v >= 1 && v <= 255)
            out += char(v);
        // The digits are skipped whether or not they decoded, so "%zz" vanishes entirely.
        i += digits.size();
    }
    return out;
}

QByteArray UpFirstLetter(const QByteArray &text)
{
    if (text.isEmpty())
        return text;
    // The first character's bytes: a lead byte and its continuation bytes.
    qsizetype len = 1;
    // Continuation bytes have 10 as their top bits; "école" has lead C3 followed by A9, which
    // gives len 2.
    while (len < text.size() && (uchar(text[len]) & 0xC0) == 0x80)
        ++len;
    const QString first = QString::fromUtf8(text.left(len));
    return upper(first).toUtf8() + text.mid(len);
}

QByteArray MixedCase(const QByteArray &text, const QByteArray &delimiters)
{
    const QList<uint> delims = QString::fromUtf8(delimiters).toUcs4();
    const QList<uint> chars = QString::fromUtf8(text).toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const QString one = QString::fromUcs4(&c, 1);
        // Only the previous character decides, and the other letters keep their case: with " -",
        // "dark souls-ii" gives "Dark Souls-Ii".
        out += i == 0 || delims.contains(chars[i - 1]) ? upper(one) : one;
    }
    return out.toUtf8();
}

QByteArray Utf8FromText(const QByteArray &text)
{
    return text;
}

QByteArray TextFromUtf8(const QByteArray &text)
{
    // A single malformed sequence empties the whole result rather than being replaced.
    return IsValidUtf8(text) ? text : QByteArray();
}

} // namespace vgc
