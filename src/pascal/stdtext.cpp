// Text and number formatting routines of SysUtils and StrUtils that scripts call, with
// Delphi's meaning. Script strings are UTF-8: the Ansi/Wide case routines work on characters.

#include "pascal/vm.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>

namespace vgc::pascal {

namespace {


// ---- case of every character

// The user's locale when it is a UTF-8 one (its own rules, e.g. Turkish i), else plain
// Unicode rules; a process in the "C" locale would otherwise change ASCII letters only.
locale_t caseLocale()
{
    // Built once on first use and kept for the life of the process; a null result makes changeCase
    // fall back to changing ASCII letters only.
    static const locale_t loc = [] {
        // An empty name asks for the LC_CTYPE setting of the environment, not of the running
        // process, so it works even while the process stays in the "C" locale.
        locale_t l = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        if (l) {
            // Only a UTF-8 code set is usable, because the text is decoded to code points before
            // towupper_l and towlower_l are called with this locale.
            const std::string cs = nl_langinfo_l(CODESET, l);
            if (cs == "UTF-8" || cs == "utf8")
                return l;
            freelocale(l);
        }
        // Tried in this order, and the first one that the system provides is used.
        for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if ((l = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr))))
                return l;
        return locale_t(nullptr);
    }();
    return loc;
}

// Decodes one UTF-8 sequence at s[i]; false for a malformed one (then kept as a byte).
bool decodeUtf8(std::string_view s, size_t &i, char32_t &cp)
{
    // Reads a byte as unsigned so that the range tests below see values from 0x80 to 0xFF and not
    // negative ones.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    int n;
    // n is the number of continuation bytes. Lead bytes 0x80–0xC1 (continuation bytes and overlong
    // two-byte forms) and 0xF5 and up are rejected here.
    if (c >= 0xC2 && c <= 0xDF)
        n = 1, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 2, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 3, cp = c & 0x07;
    else
        return false;
    // The last continuation byte is at i + n, so it must be inside the view; this also rejects a
    // sequence cut off at the end of the text.
    if (i + size_t(n) >= s.size())
        return false;
    for (int k = 1; k <= n; ++k) {
        if ((b(i + size_t(k)) & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b(i + size_t(k)) & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, code points above U+10FFFF and UTF-16
    // surrogates. On any failure i is left unchanged, so the caller can copy the lead byte and
    // step past it.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    // On success i points just past the sequence, at the next character.
    i += size_t(n) + 1;
    return true;
}

// The inverse of decodeUtf8: 1 to 4 bytes for each code point. Code points from 0x10000 on take
// the four-byte form without a range check, so values are expected to be at most U+10FFFF.
void encodeUtf8(char32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Changes the case of each character and keeps the rest as it is. For example "Straße" has 6
// characters in 7 bytes: the ASCII letters are mapped directly, and ß goes through towupper_l,
// which returns it unchanged when there is no one-character upper case.
std::string changeCase(std::string_view s, bool toUpper)
{
    const locale_t loc = caseLocale();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // ASCII is mapped here without the locale. With no UTF-8 locale every byte from 0x80 up
        // also takes this path and is copied unchanged.
        if (c < 0x80 || !loc) {
            out += char(toUpper ? (c >= 'a' && c <= 'z' ? c - 32 : c) : (c >= 'A' && c <= 'Z' ? c + 32 : c));
            ++i;
            continue;
        }
        char32_t cp;
        // A malformed sequence keeps only its first byte; the next bytes are looked at again as
        // starting points of their own.
        if (!decodeUtf8(s, i, cp)) {
            out += char(c);
            ++i;
            continue;
        }
        // The mapped code point can have a different UTF-8 length than the original, so out can
        // end up longer or shorter than s.
        const wint_t m = toUpper ? towupper_l(wint_t(cp), loc) : towlower_l(wint_t(cp), loc);
        encodeUtf8(char32_t(m), out);
    }
    return out;
}

// Reduces the result of std::string_view::compare to -1, 0 or 1.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

void fnAnsiUpper(VM &, Cell *a) { setStr(a[0], changeCase(sv(a[1]), true)); }
void fnAnsiLower(VM &, Cell *a) { setStr(a[0], changeCase(sv(a[1]), false)); }
// A plain byte-wise comparison. For UTF-8 text that gives code point order, not a locale
// collation.
void fnAnsiCompareStr(VM &, Cell *a) { a[0].i = sign(sv(a[1]).compare(sv(a[2]))); }
// Both sides are lower-cased first and then compared byte by byte, so AnsiCompareText("ABC",
// "abd") gives -1.
int compareText(std::string_view x, std::string_view y) { return sign(changeCase(x, false).compare(changeCase(y, false))); }
void fnAnsiCompareText(VM &, Cell *a) { a[0].i = compareText(sv(a[1]), sv(a[2])); }
void fnAnsiSameText(VM &, Cell *a) { a[0].i = compareText(sv(a[1]), sv(a[2])) == 0; }
void fnAnsiSameStr(VM &, Cell *a) { a[0].i = sv(a[1]) == sv(a[2]); }

// Pascal positions start at 1, and 0 means none was found: LastDelimiter("\.", "C:\a.b") is 5 (the
// '.'), then 4 + 1.
void fnLastDelimiter(VM &, Cell *a)
{
    const size_t p = sv(a[2]).find_last_of(sv(a[1]));
    a[0].i = p == std::string_view::npos ? 0 : int64_t(p) + 1;
}

// a[1] is B and a[2] is UseBoolStrs: with it the words "True"/"False", without it "-1"/"0".
void fnBoolToStr(VM &, Cell *a) { setStr(a[0], a[2].i ? (a[1].i ? "True" : "False") : (a[1].i ? "-1" : "0")); }

// Accepts "true"/"false" in any ASCII case, or any number that parseReal reads, where every
// non-zero value counts as true ("2" gives true, "0.0" gives false).
bool textToBool(std::string_view s, bool &out)
{
    const std::string u = upper(s);
    if (u == "TRUE" || u == "FALSE") {
        out = u == "TRUE";
        return true;
    }
    double d;
    // Only runs when the text is not one of the two words, so "True" never reaches the number
    // parser.
    if (parseReal(s, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

void fnStrToBool(VM &, Cell *a)
{
    bool b;
    if (!textToBool(sv(a[1]), b))
        rtFail(ErrConvert, "EConvertError", "\"" + std::string(sv(a[1])) + "\" is not a valid boolean.");
    a[0].i = b;
}

void fnStrToBoolDef(VM &, Cell *a)
{
    bool b;
    // a[2] is Default; it is used only when the text cannot be read, and its non-zero value
    // becomes true.
    a[0].i = textToBool(sv(a[1]), b) ? b : a[2].i != 0;
}

// A TSysCharSet is 256 bits in four 64-bit cells: the bit for code c is bit c & 63 of cell c >> 6.
// For 'A' (65) that is bit 1 of cell 1. A nil set contains nothing.
void fnCharInSet(VM &, Cell *a)
{
    const int64_t c = a[1].i & 255;
    a[0].i = a[2].a && ((a[2].a->data[c >> 6].i >> (c & 63)) & 1);
}

// ---- StrUtils

void fnReverseString(VM &, Cell *a)
{
    std::string s(sv(a[1]));
    std::reverse(s.begin(), s.end());
    setStr(a[0], s);
}

// A Count of zero or less, or an empty S, gives an empty string.
void fnDupeString(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    const int64_t n = a[2].i;
    if (n <= 0 || s.empty()) {
        setStr(a[0], {});
        return;
    }
    // Limits the result to 2^30 bytes, and runs out of memory in a script way before the reserve
    // below is tried.
    if (int64_t(s.size()) * n > (int64_t(1) << 30))
        rtOutOfMemory();
    std::string r;
    r.reserve(s.size() * size_t(n));
    for (int64_t k = 0; k < n; ++k)
        r += s;
    setStr(a[0], r);
}

// With all false only the first match is replaced. An empty from returns the text unchanged,
// because find would otherwise match at every position.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase, bool all = true)
{
    if (from.empty())
        return std::string(text);
    // Matches are looked for in the lower-cased copies, but the text between them is copied from
    // the original, so the case of the parts that are kept stays as it was.
    const std::string hay = ignoreCase ? changeCase(text, false) : std::string(text);
    const std::string needle = ignoreCase ? changeCase(from, false) : std::string(from);
    // Lower-casing can change byte lengths (for example when a character's other case has a
    // different UTF-8 length), and then positions in hay are no longer positions in text; the
    // search and copy then work on the lower-cased text alone.
    if (ignoreCase && hay.size() != text.size())
        return replaceAll(hay, needle, to, false, all); // case changed the byte lengths: positions no longer match
    std::string r;
    size_t at = 0;
    // The search goes on after the inserted replacement, so text that to brings in is never
    // matched again: ReplaceStr("aa", "a", "aa") gives "aaaa".
    for (size_t p; (p = hay.find(needle, at)) != std::string::npos;) {
        r.append(text.substr(at, p - at));
        r.append(to);
        at = p + needle.size();
        if (!all)
            break;
    }
    r.append(text.substr(at));
    return r;
}

void fnReplaceStr(VM &, Cell *a) { setStr(a[0], replaceAll(sv(a[1]), sv(a[2]), sv(a[3]), false)); }
void fnReplaceText(VM &, Cell *a) { setStr(a[0], replaceAll(sv(a[1]), sv(a[2]), sv(a[3]), true)); }

// An empty ASubText counts as not contained, although find would match it at 0.
void fnContainsStr(VM &, Cell *a) { a[0].i = !sv(a[2]).empty() && sv(a[1]).find(sv(a[2])) != std::string_view::npos; }
void fnContainsText(VM &, Cell *a)
{
    a[0].i = !sv(a[2]).empty() && changeCase(sv(a[1]), false).find(changeCase(sv(a[2]), false)) != std::string::npos;
}
// a[1] is ASubText and a[2] is AText; substr stops at the end of AText, so a shorter AText cannot
// be equal and gives false.
void fnStartsStr(VM &, Cell *a) { a[0].i = sv(a[2]).substr(0, sv(a[1]).size()) == sv(a[1]); }
void fnStartsText(VM &, Cell *a)
{
    const std::string sub = changeCase(sv(a[1]), false), s = changeCase(sv(a[2]), false);
    // The compare looks at no more than what s holds, so the length test is what makes a prefix
    // longer than s fail.
    a[0].i = s.compare(0, sub.size(), sub) == 0 && s.size() >= sub.size();
}
void fnEndsStr(VM &, Cell *a)
{
    const std::string_view sub = sv(a[1]), s = sv(a[2]);
    a[0].i = s.size() >= sub.size() && s.substr(s.size() - sub.size()) == sub;
}
void fnEndsText(VM &, Cell *a)
{
    const std::string sub = changeCase(sv(a[1]), false), s = changeCase(sv(a[2]), false);
    a[0].i = s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0;
}

// Pascal's 1-based AStart. A start below 1 is taken as 1, and the count is cut to what is left.
// For "Hello", 2, 10 the count becomes min(10, 5 - 2 + 1) = 4, so the result is "ello".
void fnMidStr(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    const int64_t from = std::max<int64_t>(a[2].i, 1), count = a[3].i;
    // A start past the end or a count of zero or less gives an empty string.
    if (from > int64_t(s.size()) || count <= 0) {
        setStr(a[0], {});
        return;
    }
    setStr(a[0], s.substr(size_t(from - 1), size_t(std::min<int64_t>(count, int64_t(s.size()) - from + 1))));
}

// ---- number formatting

std::string groupThousands(const std::string &intPart)
{
    // Writes a comma before each digit that has a multiple of three digits after it: for "1234567"
    // (n = 7) that is before i = 1 and i = 4, giving "1,234,567".
    std::string r;
    const size_t n = intPart.size();
    for (size_t i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0)
            r += ',';
        r += intPart[i];
    }
    return r;
}

// |v| with fixed decimals: at least `minFrac` and at most `maxFrac` of them, at least
// `minInt` integer digits (0 leaves out a lone zero).
std::string fixedText(double v, int minInt, int minFrac, int maxFrac, bool thousands)
{
    // The sign of v is left out here; callers add '-' themselves. As read below, the first exp10
    // digits are the integer part, so 12.5 has exp10 2 and -0.05 has exp10 -1.
    Decimal d = toDecimal(v);
    roundDigits(d, d.exp10 + maxFrac);
    std::string ip, fp;
    // Integer digits past the end of digits are trailing zeros: digits "12" with exp10 4 gives
    // "1200".
    for (int k = 0; k < d.exp10; ++k)
        ip += k < int(d.digits.size()) ? d.digits[size_t(k)] : '0';
    for (int k = d.exp10; k < int(d.digits.size()); ++k)
        fp += k < 0 ? '0' : d.digits[size_t(k)];
    if (d.exp10 < 0)
        fp = std::string(size_t(-d.exp10), '0') + std::string(d.digits);
    // Trailing zeros are dropped only down to minFrac, so "0.0#" writes 2.50 as "2.5" and 2 as
    // "2.0".
    while (int(fp.size()) > minFrac && !fp.empty() && fp.back() == '0')
        fp.pop_back();
    while (int(fp.size()) < minFrac)
        fp += '0';
    // Pads on the left to minInt: with minInt 3, 7 becomes "007".
    while (int(ip.size()) < minInt)
        ip.insert(ip.begin(), '0');
    if (thousands)
        ip = groupThousands(ip);
    return fp.empty() ? ip : ip + "." + fp;
}

// Keeps intDigits digits before the point and moves the rest into the exponent. For 1234.5 (digits
// "12345", exp10 4) and intDigits 1, ex = 4 - 1 = 3, so the result is "1.2345E+03" with a plus and
// 2 exponent digits. A zero value has no digits and gets exponent 0.
std::string exponentText(double v, int intDigits, int minFrac, int maxFrac, char e, bool plus, int expDigits)
{
    Decimal d = toDecimal(v);
    intDigits = std::max(intDigits, 1);
    roundDigits(d, intDigits + maxFrac);
    // ex is the power of ten that the ip and fp digits must be multiplied by.
    int ex = d.digits.empty() ? 0 : d.exp10 - intDigits;
    std::string ip, fp;
    for (int k = 0; k < intDigits; ++k)
        ip += k < int(d.digits.size()) ? d.digits[size_t(k)] : '0';
    for (int k = intDigits; k < int(d.digits.size()); ++k)
        fp += d.digits[size_t(k)];
    while (int(fp.size()) < minFrac)
        fp += '0';
    char eb[16];
    // The exponent is written without its sign and zero-padded to between 1 and 4 digits; the sign
    // is added after the exponent letter below.
    std::snprintf(eb, sizeof eb, "%0*d", std::clamp(expDigits, 1, 4), ex < 0 ? -ex : ex);
    std::string r = fp.empty() ? ip : ip + "." + fp;
    r += e;
    if (ex < 0)
        r += '-';
    else if (plus)
        r += '+';
    return r + eb;
}

// Delphi FormatFloat: '0' always writes a digit, '#' writes one only if needed, '.' is the point,
// ',' anywhere before the point turns on thousands grouping, E+ or E- followed by zeros asks for
// an exponent, and quoted text is written as it is. An empty format or a NaN or infinity uses the
// default real text.
std::string formatFloat(std::string_view fmt, double v, const VM &vm)
{
    if (fmt.empty() || !std::isfinite(v))
        return localNumber(vm, formatReal(v));
    // Up to three sections: positive;negative;zero.
    std::vector<std::string> sections(1);
    // Splits on ';' outside of quotes; an unclosed quote runs to the end of the format, and any
    // ';' in it is kept as text.
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c == '"' || c == '\'') {
            const size_t q = fmt.find(c, i + 1);
            const size_t end = q == std::string_view::npos ? fmt.size() : q + 1;
            sections.back() += fmt.substr(i, end - i);
            i = end - 1;
        } else if (c == ';') {
            sections.emplace_back();
        } else {
            sections.back() += c;
        }
    }
    // A negative section writes its own sign, for example "0.00;(0.00)" writes -1.5 as "(1.50)".
    // An empty second or third section falls back to the first, which writes '-' itself.
    std::string sec = sections[0];
    bool minus = v < 0;
    // A negative value rounded in the zero section is still negative here, so only v == 0 exactly
    // chooses the third section.
    if (v < 0 && sections.size() > 1 && !sections[1].empty()) {
        sec = sections[1];
        minus = false;
    } else if (v == 0 && sections.size() > 2 && !sections[2].empty()) {
        sec = sections[2];
    }
    if (sec.empty())
        sec = "0";
    // Read the placeholders; literal text keeps its place before or after the number.
    std::string prefix, suffix;
    // intZeros: the integer digits always written, from the first '0' placeholder on.
    int intDigits = 0, intZeros = 0, fracZeros = 0, fracHashes = 0, expDigits = 0, firstZero = 0;
    bool point = false, thousands = false, seenDigit = false, expPlus = false;
    char expChar = 0;
    // Text before the first digit placeholder becomes prefix, everything after it suffix; quotes
    // are removed and their text is kept.
    for (size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        std::string &lit = seenDigit ? suffix : prefix;
        if (c == '"' || c == '\'') {
            const size_t q = sec.find(c, i + 1);
            const size_t end = q == std::string::npos ? sec.size() : q;
            lit += sec.substr(i + 1, end - i - 1);
            i = end;
        } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-') && !expChar) {
            expChar = c;
            expPlus = sec[i + 1] == '+';
            i += 2;
            while (i < sec.size() && sec[i] == '0')
                ++expDigits, ++i;
            --i;
        } else if ((c == '0' || c == '#') && !expChar) {
            seenDigit = true;
            if (point)
                (c == '0' ? fracZeros : fracHashes) += 1;
            else {
                ++intDigits;
                if (c == '0' && !firstZero)
                    firstZero = intDigits;
            }
        } else if (c == '.' && !point && !expChar) {
            point = true;
        } else if (c == ',' && !point && !expChar) {
            thousands = true;
        } else {
            lit += c;
        }
    }
    // Integer digits from the first '0' on are always written: "#0#" has firstZero 2 and gives
    // intZeros 3 - 2 + 1 = 2, so 5 is written as "05".
    if (firstZero)
        intZeros = intDigits - firstZero + 1;
    std::string num;
    // The value is written without its sign; the '-' comes from minus.
    if (!expChar && std::fabs(v) >= 1e18) // too long for fixed digits
        num = formatReal(std::fabs(v));
    else if (expChar)
        num = exponentText(v, intDigits, fracZeros, fracZeros + fracHashes, expChar, expPlus, expDigits);
    else
        num = fixedText(v, intZeros, fracZeros, fracZeros + fracHashes, thousands);
    // A negative value that rounds to all zeros loses its sign: -0.001 with "0.00" gives "0.00".
    if (minus && num.find_first_of("123456789") == std::string::npos)
        minus = false; // rounded to zero
    // Only the number goes through localNumber, so literal '.' or ',' in the prefix or suffix keep
    // their form.
    return prefix + (minus ? "-" : "") + localNumber(vm, num) + suffix;
}

void fnFormatFloat(VM &vm, Cell *a) { setStr(a[0], formatFloat(sv(a[1]), a[2].d, vm)); }

// Kind follows the order of TFloatFormat: 0 ffGeneral, 1 ffExponent, 2 ffFixed, 3 ffNumber, 4
// ffCurrency. Precision is clamped to 1–18 and Digits to 0–18.
void fnFloatToStrF(VM &vm, Cell *a)
{
    const double v = a[1].d;
    const int64_t kind = a[2].i;
    // For ffExponent, Digits is the minimum number of exponent digits, and prec - 1 digits follow
    // the point.
    const int prec = int(std::clamp<int64_t>(a[3].i, 1, 18)), digits = int(std::clamp<int64_t>(a[4].i, 0, 18));
    std::string r;
    if (!std::isfinite(v)) {
        r = formatReal(v);
    } else if (kind == 1) { // ffExponent
        r = exponentText(v, 1, prec - 1, prec - 1, 'E', true, std::max(digits, 1));
    } else if (kind == 2 || kind == 3 || kind == 4) { // ffFixed, ffNumber, ffCurrency
        r = fixedText(v, 1, digits, digits, kind != 2);
    } else { // ffGeneral: shortest of at most `prec` significant digits
        Decimal d = toDecimal(v);
        roundDigits(d, prec);
        // General form switches to an exponent when the integer part has more than prec digits or
        // the value is below 1e-4. 1e20 with prec 15 has exp10 21 and is written "1E20"; 3.14159
        // with prec 3 has exp10 1, so it gets up to 2 decimals and is written "3.14".
        if (!d.digits.empty() && (d.exp10 > prec || d.exp10 < -4))
            r = exponentText(v, 1, 0, prec - 1, 'E', false, 1);
        else
            r = fixedText(v, 1, 0, std::max(0, prec - d.exp10), false);
    }
    // The sign is added only when a non-zero digit remains, so -0.004 at ffFixed with 2 digits is
    // written "0.00".
    if (v < 0 && r.find_first_of("123456789") != std::string::npos)
        r.insert(r.begin(), '-');
    setStr(a[0], localNumber(vm, r));
}

} // namespace

// Exposes replaceAll outside this file with the same empty-pattern and case rules; StringReplace
// in stdutils.cpp reaches it through here.
std::string replaceText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase, bool all)
{
    return replaceAll(text, from, to, ignoreCase, all);
}

// Fixed decimals for callers outside this file, with '.' and ',' as they are (no localNumber); NaN
// and infinity give the default real text.
std::string formatFixed(double v, int decimals, bool thousands)
{
    if (!std::isfinite(v))
        return formatReal(v);
    std::string r = fixedText(v, 1, decimals, decimals, thousands);
    if (v < 0 && r.find_first_of("123456789") != std::string::npos)
        r.insert(r.begin(), '-');
    return r;
}

void registerTextRoutines(Compiler &c)
{
    // The Wide names share the Ansi code, and each Ansi/plain pair of StrUtils names uses the same
    // routine, so they behave the same.
    static const NativeDecl table[] = {
        {"function AnsiUpperCase(S: string): string", fnAnsiUpper},
        {"function AnsiLowerCase(S: string): string", fnAnsiLower},
        {"function WideUpperCase(S: string): string", fnAnsiUpper},
        {"function WideLowerCase(S: string): string", fnAnsiLower},
        {"function AnsiCompareStr(S1, S2: string): Integer", fnAnsiCompareStr},
        {"function AnsiCompareText(S1, S2: string): Integer", fnAnsiCompareText},
        {"function AnsiSameText(S1, S2: string): Boolean", fnAnsiSameText},
        {"function AnsiSameStr(S1, S2: string): Boolean", fnAnsiSameStr},
        {"function LastDelimiter(Delimiters, S: string): Integer", fnLastDelimiter},
        {"function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): string", fnBoolToStr},
        {"function StrToBool(S: string): Boolean", fnStrToBool},
        {"function StrToBoolDef(S: string; Default: Boolean): Boolean", fnStrToBoolDef},
        {"function CharInSet(C: Char; CharSet: TSysCharSet): Boolean", fnCharInSet},
        {"function ReverseString(S: string): string", fnReverseString},
        {"function DupeString(S: string; Count: Integer): string", fnDupeString},
        {"function AnsiReplaceStr(AText, AFromText, AToText: string): string", fnReplaceStr},
        {"function ReplaceStr(AText, AFromText, AToText: string): string", fnReplaceStr},
        {"function AnsiReplaceText(AText, AFromText, AToText: string): string", fnReplaceText},
        {"function ReplaceText(AText, AFromText, AToText: string): string", fnReplaceText},
        {"function ContainsStr(AText, ASubText: string): Boolean", fnContainsStr},
        {"function ContainsText(AText, ASubText: string): Boolean", fnContainsText},
        {"function AnsiContainsStr(AText, ASubText: string): Boolean", fnContainsStr},
        {"function AnsiContainsText(AText, ASubText: string): Boolean", fnContainsText},
        {"function StartsStr(ASubText, AText: string): Boolean", fnStartsStr},
        {"function StartsText(ASubText, AText: string): Boolean", fnStartsText},
        {"function AnsiStartsStr(ASubText, AText: string): Boolean", fnStartsStr},
        {"function AnsiStartsText(ASubText, AText: string): Boolean", fnStartsText},
        {"function EndsStr(ASubText, AText: string): Boolean", fnEndsStr},
        {"function EndsText(ASubText, AText: string): Boolean", fnEndsText},
        {"function AnsiEndsStr(ASubText, AText: string): Boolean", fnEndsStr},
        {"function AnsiEndsText(ASubText, AText: string): Boolean", fnEndsText},
        {"function MidStr(AText: string; AStart, ACount: Integer): string", fnMidStr},
        {"function FormatFloat(Format: string; Value: Extended): string", fnFormatFloat},
        {"function FloatToStrF(Value: Extended; Format: TFloatFormat; Precision, Digits: Integer): string", fnFloatToStrF},
    };
    addNatives(c, table);
}

} // namespace vgc::pascal
