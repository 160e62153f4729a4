// The standard routines: registered by their declarations, called with the argument cells.

#include "pascal/variant.h"
#include "pascal/vm.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vgc::pascal {

namespace {


// Wraps the text in double quotes for conversion error messages, so StrToInt('12x') reports "12x"
// is an invalid integer.
std::string quoted(std::string_view v)
{
    std::string r;
    r.reserve(v.size() + 2);
    r += '"';
    r.append(v);
    r += '"';
    return r;
}

void convertError(const std::string &msg)
{
    // Every conversion failure in this file goes through here, so a script sees an EConvertError
    // carrying the given text under the ErrConvert code.
    rtFail(ErrConvert, "EConvertError", msg);
}

// ---- strings

void fnIntToStr(VM &, Cell *a) { setStr(a[0], std::to_string(a[1].i)); }

void fnStrToInt(VM &, Cell *a)
{
    int64_t v;
    // The text is parsed as a 64-bit value and then held to the 32-bit Integer range, so
    // '3000000000' parses but is still rejected.
    if (!parseInt(sv(a[1]), v) || v < INT32_MIN || v > INT32_MAX)
        convertError(quoted(sv(a[1])) + " is an invalid integer");
    a[0].i = v;
}

void fnStrToIntDef(VM &, Cell *a)
{
    int64_t v;
    // Both the parsed value and the default end up within 32 bits; an out-of-range parse falls
    // back to the default rather than wrapping.
    a[0].i = (parseInt(sv(a[1]), v) && v >= INT32_MIN && v <= INT32_MAX) ? v : int32_t(a[2].i);
}

void fnStrToInt64(VM &, Cell *a)
{
    int64_t v;
    // Only the parse itself can fail here; the full 64-bit range is accepted.
    if (!parseInt(sv(a[1]), v))
        convertError(quoted(sv(a[1])) + " is an invalid integer");
    a[0].i = v;
}

void fnStrToInt64Def(VM &, Cell *a)
{
    int64_t v;
    a[0].i = parseInt(sv(a[1]), v) ? v : a[2].i;
}

void fnIntToHex(VM &, Cell *a)
{
    char buf[32];
    // Digits is clamped to 0..16 and used as a zero-padded minimum width, never a maximum:
    // IntToHex(255, 4) gives 00FF, IntToHex(4096, 1) still gives 1000.
    std::snprintf(buf, sizeof buf, "%0*llX", int(std::clamp<int64_t>(a[2].i, 0, 16)), static_cast<unsigned long long>(a[1].i));
    setStr(a[0], buf);
}

// An Integer has 32 bits: IntToHex(-1, 2) is FFFFFFFF, as an Int64 it is 16 F.
void fnIntToHex32(VM &vm, Cell *a)
{
    // The argument cell is overwritten in place with its low 32 bits read as unsigned before the
    // shared 64-bit formatter runs.
    a[1].i = int64_t(uint32_t(a[1].i));
    fnIntToHex(vm, a);
}

void fnFloatToStr(VM &vm, Cell *a) { setStr(a[0], localNumber(vm, formatReal(a[1].d))); }

void fnStrToFloat(VM &vm, Cell *a)
{
    double d;
    // The decimal separator comes from the VM's current settings, so the same text can parse under
    // one setting and fail under another.
    if (!parseReal(sv(a[1]), d, decimalSeparator(vm)))
        convertError(quoted(sv(a[1])) + " is an invalid float");
    a[0].d = d;
}

void fnStrToFloatDef(VM &vm, Cell *a)
{
    double d;
    a[0].d = parseReal(sv(a[1]), d, decimalSeparator(vm)) ? d : a[2].d;
}

int64_t posFrom(std::string_view sub, std::string_view s, int64_t from)
{
    // Positions are 1-based and 0 means not found; an empty SubStr or an Offset outside
    // 1..Length(S) also yields 0 without searching.
    if (sub.empty() || from < 1 || from > int64_t(s.size()))
        return 0;
    const size_t p = s.find(sub, size_t(from - 1));
    // Pos('lo', 'hello') finds index 3 and returns 4.
    return p == std::string_view::npos ? 0 : int64_t(p) + 1;
}

void fnPos(VM &, Cell *a) { a[0].i = posFrom(sv(a[1]), sv(a[2]), 1); }
void fnPos3(VM &, Cell *a) { a[0].i = posFrom(sv(a[1]), sv(a[2]), a[3].i); }

void fnCopyStr(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    int64_t idx = a[2].i, cnt = a[3].i;
    // A start before the first character is treated as 1, but the count is not reduced to
    // compensate: Copy('hello', -3, 2) gives 'he'.
    if (idx < 1)
        idx = 1;
    if (idx > int64_t(s.size()) || cnt <= 0) {
        setStr(a[0], {});
        return;
    }
    // The count is cut to what remains after Index: Copy('hello', 2, 10) keeps min(10, 4)
    // characters, giving 'ello'.
    cnt = std::min<int64_t>(cnt, int64_t(s.size()) - idx + 1);
    setStr(a[0], s.substr(size_t(idx - 1), size_t(cnt)));
}

void fnLeft(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    // Count is clamped to 0..Length(S), so a negative count gives '' and an oversized one gives
    // the whole string.
    setStr(a[0], s.substr(0, size_t(std::clamp<int64_t>(a[2].i, 0, int64_t(s.size())))));
}

void fnRight(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    const size_t n = size_t(std::clamp<int64_t>(a[2].i, 0, int64_t(s.size())));
    // RightStr('hello', 2) clamps n to 2 and takes from offset 3, giving 'lo'.
    setStr(a[0], s.substr(s.size() - n));
}

void fnDelete(VM &, Cell *a)
{
    // S is a var parameter, so the cell is reached through the reference and changed in place.
    Cell &c = *a[1].ref;
    const int64_t len = strLen(c.s);
    int64_t idx = a[2].i, cnt = a[3].i;
    // An index outside the string or a non-positive count leaves S untouched.
    if (idx < 1 || idx > len || cnt <= 0)
        return;
    cnt = std::min(cnt, len - idx + 1);
    // The bytes are moved in the representation strUnique returns, not directly in c.s, before the
    // length is cut.
    StrRep *s = strUnique(c);
    // Delete('hello', 2, 3): len 5, one byte ('o') moves from offset 4 to offset 1, then the
    // length becomes 2, leaving 'ho'.
    std::memmove(s->data + idx - 1, s->data + idx - 1 + cnt, size_t(len - idx - cnt + 1));
    strSetLength(c, len - cnt);
}

void fnInsert(VM &, Cell *a)
{
    Cell &c = *a[2].ref;
    // Index is clamped to 1..Length(S)+1 and made 0-based, so Insert('X', 'abc', 99) appends,
    // giving 'abcX'.
    strInsert(c, std::clamp<int64_t>(a[3].i, 1, int64_t(strLen(c.s)) + 1) - 1, sv(a[1]));
}

void fnUpper(VM &, Cell *a) { setStr(a[0], upper(sv(a[1]))); }
void fnLower(VM &, Cell *a) { setStr(a[0], lower(sv(a[1]))); }

void fnUpCase(VM &, Cell *a)
{
    const int64_t c = a[1].i;
    // Only ASCII a..z are changed, by subtracting the case distance of 32; every other code passes
    // through.
    a[0].i = (c >= 'a' && c <= 'z') ? c - 32 : c;
}

std::string_view trimL(std::string_view s)
{
    size_t b = 0;
    // Any byte up to and including space counts as blank, control characters too; the unsigned
    // cast keeps bytes above 127 from looking negative and being trimmed.
    while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    return s.substr(b);
}

std::string_view trimR(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(0, e);
}

void fnTrim(VM &, Cell *a) { setStr(a[0], trimR(trimL(sv(a[1])))); }
void fnTrimLeft(VM &, Cell *a) { setStr(a[0], trimL(sv(a[1]))); }
void fnTrimRight(VM &, Cell *a) { setStr(a[0], trimR(sv(a[1]))); }

void fnStringOfChar(VM &, Cell *a)
{
    const int64_t n = a[2].i;
    // A zero or negative count gives the empty string rather than an allocation.
    if (n <= 0) {
        setStr(a[0], {});
        return;
    }
    // The new string is allocated and filled before the old result is released, and memset stores
    // the low byte of the Char's code.
    StrRep *s = strAlloc(n);
    std::memset(s->data, int(a[1].i), size_t(n));
    release(a[0].p);
    a[0].s = s;
}

void fnStrGet(VM &, Cell *a)
{
    const int64_t i = a[2].i;
    // Indexes are 1-based; anything outside 1..Length(S) raises the string index error instead of
    // reading.
    if (i < 1 || i > strLen(a[1].s))
        rtStringIndexError(i, strLen(a[1].s));
    // The byte is read as unsigned, so characters above 127 give codes 128..255, not negative
    // values.
    a[0].i = uint8_t(a[1].s->data[i - 1]);
}

void fnStrSet(VM &, Cell *a)
{
    // The var string is the third argument, as the StrSet declaration orders it, while the
    // character is the first.
    Cell &c = *a[3].ref;
    const int64_t i = a[2].i;
    if (i < 1 || i > strLen(c.s))
        rtStringIndexError(i, strLen(c.s));
    // The write goes through strUnique, so only this variable's copy of the text sees the new
    // character.
    strUnique(c)->data[i - 1] = char(a[1].i);
}

void fnSetLenStr(VM &, Cell *a) { strSetLength(*a[1].ref, a[2].i); }

void fnCopyArr(VM &, Cell *a)
{
    // The result's old array is released only after the new range has been built and stored.
    ArrRep *n = arrCopyRange(a[1].a, a[2].i, a[3].i);
    void *old = a[0].p;
    a[0].a = n;
    release(old);
}

void fnVersion(VM &, Cell *a) { setStr(a[0], version()); }

int compareText(std::string_view x, std::string_view y)
{
    // Letters are compared after folding ASCII a..z to upper case; other bytes compare by unsigned
    // value.
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        int cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
        if (cx >= 'a' && cx <= 'z')
            cx -= 32;
        if (cy >= 'a' && cy <= 'z')
            cy -= 32;
        // The difference of the first unequal folded bytes is returned: CompareText('abc', 'ABD')
        // gives 'C' - 'D' = -1.
        if (cx != cy)
            return cx - cy;
    }
    // When one string is a prefix of the other the length difference decides: CompareText('ab',
    // 'AB c') is negative.
    return int(x.size()) - int(y.size());
}

void fnCompareText(VM &, Cell *a) { a[0].i = compareText(sv(a[1]), sv(a[2])); }
void fnSameText(VM &, Cell *a) { a[0].i = compareText(sv(a[1]), sv(a[2])) == 0; }

void fnCompareStr(VM &, Cell *a)
{
    const std::string_view x = sv(a[1]), y = sv(a[2]);
    // The library compare serves only to detect equality cheaply; its sign and size are not
    // returned.
    const int c = x.compare(y);
    if (c == 0) {
        a[0].i = 0;
        return;
    }
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) {
            // Unlike compare(), the result is the byte difference itself, taken as unsigned:
            // CompareStr('b', 'a') gives 1, 'a' vs 'ab' gives -1.
            a[0].i = int(static_cast<unsigned char>(x[i])) - int(static_cast<unsigned char>(y[i]));
            return;
        }
    a[0].i = int64_t(x.size()) - int64_t(y.size());
}

void fnQuotedStr(VM &, Cell *a)
{
    // Each apostrophe inside is doubled and the whole is wrapped in apostrophes: it's becomes
    // 'it''s'.
    std::string r = "'";
    for (char c : sv(a[1])) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    r += '\'';
    setStr(a[0], r);
}

// ---- Format

std::string formatGeneral(double v, int prec)
{
    // Precisions outside 1..15, including zero, fall back to 15 significant digits.
    if (prec < 0 || prec > 15)
        prec = 15;
    if (prec == 0)
        prec = 15;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.*G", prec, v);
    std::string s = buf;
    const auto e = s.find('E');
    // The exponent is rebuilt as a sign and at least two digits, so 1E-5 is written 1E-05 and
    // 1.5E20 as 1.5E+20.
    if (e != std::string::npos) {
        int ex = std::atoi(s.c_str() + e + 1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "E%c%02d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
        s = s.substr(0, e) + eb;
    }
    return s;
}

// Each Format argument occupies two cells of the array, a type tag followed by the value, which is
// why the count is half the length and argument k sits at 2k and 2k+1. The tags read below are 1
// integer, 8 Int64, 2 real, 3 string, 5 char and 7 Variant. One specifier is consumed per pass; a
// '*' width or precision consumes an extra argument before the value.
std::string doFormat(std::string_view fmt, const ArrRep *args, const VM *vm = nullptr)
{
    std::string out;
    const int32_t nargs = args ? args->len / 2 : 0;
    int32_t next = 0;
    auto bad = [&]() { convertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument"); };
    for (size_t i = 0; i < fmt.size(); ++i) {
        const char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone '%' at the end of the format is rejected; '%%' writes one percent sign.
        if (++i >= fmt.size())
            bad();
        if (fmt[i] == '%') {
            out += '%';
            continue;
        }
        // %[index:][-][width][.prec]type
        size_t j = i;
        int num = -1;
        // Reads digits or '*' starting at j; -1 means nothing was there. A '*' takes the next
        // argument, which must be an integer or Int64, and any literal value over 100000 is
        // rejected.
        auto readNum = [&]() {
            int v = -1;
            if (j < fmt.size() && fmt[j] == '*') {
                ++j;
                if (next >= nargs || (args->data[2 * next].i != 1 && args->data[2 * next].i != 8))
                    bad();
                v = int(args->data[2 * next + 1].i);
                ++next;
                return v;
            }
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') {
                v = (v < 0 ? 0 : v) * 10 + (fmt[j] - '0');
                if (v > 100000)
                    bad();
                ++j;
            }
            return v;
        };
        num = readNum();
        // A number followed by ':' is an argument index rather than a width: '%1:s' makes argument
        // 1 the next one used, and later specifiers continue from there.
        if (j < fmt.size() && fmt[j] == ':') {
            next = std::max(0, num);
            ++j;
            num = -1;
        }
        bool left = false;
        // A '-' is only recognised before any width has been read, so '%-5d' left-aligns but
        // '%5-d' fails on the '-' as a type.
        if (num < 0 && j < fmt.size() && fmt[j] == '-') {
            left = true;
            ++j;
        }
        // If the first number was not an index it is already the width; otherwise the width is
        // read now.
        int width = num >= 0 ? num : readNum();
        int prec = -1;
        if (j < fmt.size() && fmt[j] == '.') {
            ++j;
            prec = readNum();
            if (prec < 0)
                prec = 0;
        }
        if (j >= fmt.size())
            bad();
        // Setting the 0x20 bit lowers ASCII letters, so '%D' and '%d' are the same specifier.
        const char type = char(fmt[j] | 0x20);
        i = j;
        // Running out of arguments is an error rather than printing nothing.
        if (next >= nargs)
            bad();
        int64_t tag = args->data[2 * next].i;
        Cell v = args->data[2 * next + 1];
        ++next;
        // A Variant argument counts as what it holds; %s takes any of them as text.
        const VarRep *var = tag == 7 ? static_cast<const VarRep *>(v.p) : nullptr;
        if (var) {
            const uint16_t vt = varCode(var);
            // A Variant holding a type that none of the cases below accept keeps tag 0, and only
            // %s can still turn it into text through varTryText.
            tag = vt == vcInt64 ? 8 : isIntCode(vt) ? 1 : isRealCode(vt) ? 2 : vt == vcString ? 3 : 0;
            if (tag)
                v = var->v;
        }
        // An Int64 is written with all its bits; other integers with 32 (%x of -1 is FFFFFFFF).
        const bool wide = tag == 8;
        if (wide)
            tag = 1;
        std::string piece;
        char buf[512];
        switch (type) {
        case 'd':
        case 'u': {
            if (tag != 1)
                bad();
            int64_t x = v.i;
            // %u reads a negative value as its low 32 bits unsigned, so -1 prints 4294967295.
            if (type == 'u' && x < 0)
                x = int64_t(uint32_t(x));
            // The magnitude of a negative value is computed as -(x+1)+1 in unsigned arithmetic so
            // the most negative Int64 does not overflow.
            std::string digits = std::to_string(x < 0 ? -(x + 1) + uint64_t(1) : uint64_t(x));
            if (x < 0)
                digits = std::to_string(uint64_t(-(x + 1)) + 1);
            // For integers the precision is a minimum digit count padded with zeros after the
            // sign: Format('%.4d', [-7]) gives -0007.
            if (prec > int(digits.size()))
                digits = std::string(size_t(prec) - digits.size(), '0') + digits;
            piece = (x < 0 ? "-" : "") + digits;
            break;
        }
        case 'x': {
            if (tag != 1)
                bad();
            // Non-Int64 values print only their low 32 bits, and the precision again zero-pads:
            // Format('%.4x', [255]) gives 00FF.
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(wide ? uint64_t(v.i) : uint64_t(uint32_t(v.i))));
            piece = buf;
            if (prec > int(piece.size()))
                piece = std::string(size_t(prec) - piece.size(), '0') + piece;
            break;
        }
        case 's':
            if (tag == 3)
                piece = std::string(strView(v.s));
            else if (tag == 5)
                piece = std::string(1, char(v.i));
            else if (!var || !varTryText(var, piece))
                bad();
            // For strings the precision is a maximum length: Format('%.2s', ['hello']) gives he.
            if (prec >= 0 && prec < int(piece.size()))
                piece.resize(size_t(prec));
            break;
        case 'f':
        case 'e':
        case 'g':
        case 'n':
        case 'm': {
            double d;
            // Integer arguments are accepted by the floating-point specifiers and converted to
            // double first.
            if (tag == 2)
                d = v.d;
            else if (tag == 1)
                d = double(v.i);
            else
                bad();
            if (type == 'f') {
                // %f defaults to two decimals and caps the precision at 18.
                piece = formatFixed(d, prec < 0 ? 2 : std::min(prec, 18), false);
            } else if (type == 'e') {
                // For %e the precision counts significant digits, so one fewer decimal is
                // requested; without a precision 16 decimals are used.
                std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 16 : std::max(0, std::min(prec, 18) - 1), d);
                std::string s = buf;
                const auto e = s.find('E');
                int ex = std::atoi(s.c_str() + e + 1);
                char eb[16];
                // The exponent is rebuilt with a sign and at least three digits: Format('%.3e',
                // [1234.5]) goes 1.23E+03 to 1.23E+003.
                std::snprintf(eb, sizeof eb, "E%c%03d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
                piece = s.substr(0, e) + eb;
            } else if (type == 'g') {
                piece = formatGeneral(d, prec);
            } else {
                piece = formatFixed(d, prec < 0 ? 2 : std::min(prec, 18), true);
            }
            // Numbers are localised only when a VM was passed in.
            if (vm)
                piece = localNumber(*vm, piece);
            break;
        }
        default:
            bad();
        }
        // Width only pads with spaces and never truncates a longer piece.
        if (width > int(piece.size())) {
            const std::string pad(size_t(width) - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

void fnFormat(VM &vm, Cell *a) { setStr(a[0], doFormat(sv(a[1]), a[2].a, &vm)); }

// ---- numbers

void fnInt(VM &, Cell *a) { a[0].d = std::trunc(a[1].d); }
// Both Int and Frac cut toward zero, so Frac(-1.5) is -0.5.
void fnFrac(VM &, Cell *a) { a[0].d = a[1].d - std::trunc(a[1].d); }

void checkReal(double v)
{
    // NaN and infinity both report ErrInvalidOp; only the exception class name and message tell
    // them apart.
    if (std::isnan(v))
        rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
    if (std::isinf(v))
        rtFail(ErrInvalidOp, "EOverflow", "Floating point overflow");
}

void fnSqrt(VM &, Cell *a)
{
    // Negative arguments fail before std::sqrt could produce NaN.
    if (a[1].d < 0)
        rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
    a[0].d = std::sqrt(a[1].d);
}
void fnSin(VM &, Cell *a) { a[0].d = std::sin(a[1].d); }
void fnCos(VM &, Cell *a) { a[0].d = std::cos(a[1].d); }
void fnTan(VM &, Cell *a) { a[0].d = std::tan(a[1].d); }
void fnArcTan(VM &, Cell *a) { a[0].d = std::atan(a[1].d); }
void fnExp(VM &, Cell *a)
{
    a[0].d = std::exp(a[1].d);
    // The result is checked only for finite input, so Exp of an infinity passes through while
    // Exp(1000) overflowing to infinity raises EOverflow.
    if (std::isfinite(a[1].d))
        checkReal(a[0].d);
}
void fnLn(VM &, Cell *a)
{
    if (a[1].d <= 0)
        rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
    a[0].d = std::log(a[1].d);
}
void fnPower(VM &, Cell *a)
{
    // Zero to a negative power fails as a division by zero before pow runs.
    if (a[1].d == 0 && a[2].d < 0)
        rtFail(ErrDivByZero, "EZeroDivide", "Floating point division by zero");
    a[0].d = std::pow(a[1].d, a[2].d);
    if (std::isfinite(a[1].d) && std::isfinite(a[2].d))
        checkReal(a[0].d);
}

int64_t realToInt(double d)
{
    // The negated comparison also rejects NaN; the bounds are plus and minus 2^63, so any finite
    // value that passes fits in an Int64.
    if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18))
        rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
    return int64_t(d);
}

// nearbyint uses the current rounding mode; in the default mode halves go to the even neighbour,
// so Round(2.5) is 2 and Round(3.5) is 4.
void fnRound(VM &, Cell *a) { a[0].i = realToInt(std::nearbyint(a[1].d)); }
void fnTrunc(VM &, Cell *a) { a[0].i = realToInt(std::trunc(a[1].d)); }
void fnCeil(VM &, Cell *a) { a[0].i = realToInt(std::ceil(a[1].d)); }
void fnFloor(VM &, Cell *a) { a[0].i = realToInt(std::floor(a[1].d)); }

// Negation goes through unsigned arithmetic to avoid signed overflow; the most negative Int64
// comes back unchanged.
void fnAbsI(VM &, Cell *a) { a[0].i = a[1].i < 0 ? int64_t(0 - uint64_t(a[1].i)) : a[1].i; }
void fnAbsF(VM &, Cell *a) { a[0].d = std::fabs(a[1].d); }
void fnMaxI(VM &, Cell *a) { a[0].i = std::max(a[1].i, a[2].i); }
void fnMinI(VM &, Cell *a) { a[0].i = std::min(a[1].i, a[2].i); }
void fnMaxF(VM &, Cell *a) { a[0].d = std::max(a[1].d, a[2].d); }
void fnMinF(VM &, Cell *a) { a[0].d = std::min(a[1].d, a[2].d); }

uint64_t nextRandom(VM &vm)
{
    // The state in randSeed is advanced by three xor-shifts and stored back, and the returned
    // value is the new state times a fixed multiplier. A zero state would stay zero on every call.
    uint64_t x = vm.randSeed;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    vm.randSeed = x;
    return x * 0x2545F4914F6CDD1DULL;
}

void fnRandomI(VM &vm, Cell *a)
{
    const int64_t n = a[1].i;
    // The result is in 0..N-1; N of zero or less gives 0 without advancing the generator.
    a[0].i = n <= 0 ? 0 : int64_t(nextRandom(vm) % uint64_t(n));
}

// The top 53 bits are scaled by 2^-53, giving a value in [0, 1) with every double step equally
// likely.
void fnRandomF(VM &vm, Cell *a) { a[0].d = double(nextRandom(vm) >> 11) * (1.0 / 9007199254740992.0); }

void fnRandomize(VM &vm, Cell *)
{
    // Setting the low bit keeps the seed from being zero, which would stall the generator.
    vm.randSeed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1;
}

// ---- console

void writeOut(VM &vm, std::string_view s)
{
    // Without a host write callback, output is discarded without error.
    if (vm.impl->write)
        vm.impl->write(s);
}

void pad(VM &vm, std::string s, int64_t width)
{
    // Text is right-aligned with spaces; the padded length is capped at 4096 characters however
    // large the width.
    if (width > int64_t(s.size()))
        s.insert(0, size_t(std::min<int64_t>(width, 4096)) - s.size(), ' ');
    writeOut(vm, s);
}

void fnWriteI(VM &vm, Cell *a) { pad(vm, std::to_string(a[1].i), a[2].i); }
void fnWriteS(VM &vm, Cell *a) { pad(vm, std::string(sv(a[1])), a[2].i); }
void fnWriteC(VM &vm, Cell *a) { pad(vm, std::string(1, char(a[1].i)), a[2].i); }
void fnWriteB(VM &vm, Cell *a) { pad(vm, a[1].i ? "TRUE" : "FALSE", a[2].i); }
// Width is clamped to 0..255 and precision to -1..64 before formatting; this is the only write
// routine that reads the precision argument.
void fnWriteF(VM &vm, Cell *a) { writeOut(vm, formatRealWrite(a[1].d, int(std::clamp<int64_t>(a[2].i, 0, 255)), int(std::clamp<int64_t>(a[3].i, -1, 64)))); }
void fnWriteLn(VM &vm, Cell *) { writeOut(vm, "\n"); }

bool readLine(VM &vm, std::string &line)
{
    // False when no host reader is set or the reader reports failure; the callers below ignore the
    // result, so the line stays empty in those cases.
    return vm.impl->readLine && vm.impl->readLine(line);
}

void fnReadS(VM &vm, Cell *a)
{
    std::string line;
    readLine(vm, line);
    // The var string is reached through its reference cell and receives the whole line, newline
    // handling being up to the host reader.
    setStr(*a[1].ref, line);
}

void fnReadI(VM &vm, Cell *a)
{
    std::string line;
    readLine(vm, line);
    int64_t v = 0;
    // Surrounding blanks are trimmed before parsing; an unparsable line raises EInOutError and
    // leaves the variable unchanged.
    if (!parseInt(trimR(trimL(line)), v))
        rtFail(ErrConvert, "EInOutError", "Invalid numeric format");
    a[1].ref->i = v;
}

void fnReadF(VM &vm, Cell *a)
{
    std::string line;
    readLine(vm, line);
    double v = 0;
    // Unlike StrToFloat, no decimal separator from the VM is passed and the line is not trimmed
    // first.
    if (!parseReal(line, v))
        rtFail(ErrConvert, "EInOutError", "Invalid numeric format");
    a[1].ref->d = v;
}

// ---- dates: days since 1899-12-30 with the time as fraction

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool encodeDate(int64_t y, int64_t m, int64_t d, double &out)
{
    static const int days[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}, {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    // The year must be 1..9999 and the day must exist in that month, so 1900-02-29 is rejected
    // while 2000-02-29 is accepted.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days[isLeap(y)][m - 1])
        return false;
    int64_t n = d;
    for (int k = 0; k < m - 1; ++k)
        n += days[isLeap(y)][k];
    const int64_t yy = y - 1;
    // Days in all earlier years follow the Gregorian leap rules: 365 each, plus one per fourth
    // year, less centuries, plus every fourth century.
    n += yy * 365 + yy / 4 - yy / 100 + yy / 400;
    // The subtraction makes 1899-12-30 day 0; 2000-01-01 counts 730120 days and becomes 36526.
    out = double(n - 693594);
    return true;
}

void checkDate(double dt);

void decodeDate(double dt, int64_t &y, int64_t &m, int64_t &d)
{
    // Every caller gets a script error for a day no calendar has, never an overflow here.
    checkDate(dt);
    // Flooring means the time of day never affects the date, even for negative values: -0.5 floors
    // to -1, the day before day 0.
    int64_t n = int64_t(std::floor(dt)) + 693594; // days since 0001-01-01 plus one
    if (n <= 0) {
        y = m = d = 0;
        return;
    }
    --n;
    y = 1;
    const int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    y += (n / d400) * 400;
    n %= d400;
    int64_t c = n / d100;
    // The fourth century of a 400-year cycle is one day longer, so its last day (n/d100 == 4) is
    // kept in century 3.
    if (c == 4)
        c = 3;
    y += c * 100;
    n -= c * d100;
    y += (n / d4) * 4;
    n %= d4;
    int64_t k = n / 365;
    // Likewise the last day of a leap year would give k == 4 and is kept in year 3 of its
    // four-year block.
    if (k == 4)
        k = 3;
    y += k;
    n -= k * 365;
    static const int days[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}, {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    m = 1;
    // What remains is the 0-based day of the year, walked through the months of that year's leap
    // or common table.
    while (n >= days[isLeap(y)][m - 1]) {
        n -= days[isLeap(y)][m - 1];
        ++m;
    }
    d = n + 1;
}

void decodeTime(double dt, int64_t &h, int64_t &mi, int64_t &s, int64_t &ms)
{
    // Only the magnitude of the fraction is used, so -1.25 and 1.25 both give 06:00:00.
    double frac = std::fabs(dt - std::trunc(dt));
    int64_t t = int64_t(std::llround(frac * 86400000.0));
    // Rounding to the nearest millisecond could reach a full day; it is held at 23:59:59.999
    // instead of rolling into the next day.
    if (t >= 86400000)
        t = 86399999;
    h = t / 3600000;
    mi = t / 60000 % 60;
    s = t / 1000 % 60;
    ms = t % 1000;
}

void fnEncodeDate(VM &, Cell *a)
{
    double d;
    if (!encodeDate(a[1].i, a[2].i, a[3].i, d))
        convertError("Invalid argument to date encode");
    a[0].d = d;
}

void fnEncodeTime(VM &, Cell *a)
{
    // Each part is checked against its clock range, so 24:00 or 60 seconds are conversion errors.
    if (a[1].i < 0 || a[1].i > 23 || a[2].i < 0 || a[2].i > 59 || a[3].i < 0 || a[3].i > 59 || a[4].i < 0 || a[4].i > 999)
        convertError("Invalid argument to time encode");
    // EncodeTime(12, 30, 0, 0) gives 45000000 ms of 86400000, about 0.520833.
    a[0].d = double(a[1].i * 3600000 + a[2].i * 60000 + a[3].i * 1000 + a[4].i) / 86400000.0;
}

// Days from 0001-01-01 to 9999-12-31; anything else, NaN and infinities too, has no calendar
// date to show.
void checkDate(double dt)
{
    // The negated comparison also rejects NaN, which fails every comparison.
    if (!(dt >= -693593.0 && dt < 2958466.0))
        convertError(formatReal(dt) + " is not a valid date");
}

void fnDecodeDate(VM &, Cell *a)
{
    int64_t y, m, d;
    // The date is validated here before any var parameter is written, so a bad date leaves all
    // three untouched.
    checkDate(a[1].d);
    decodeDate(a[1].d, y, m, d);
    a[2].ref->i = y;
    a[3].ref->i = m;
    a[4].ref->i = d;
}

void fnDecodeTime(VM &, Cell *a)
{
    int64_t h, mi, s, ms;
    checkDate(a[1].d);
    decodeTime(a[1].d, h, mi, s, ms);
    a[2].ref->i = h;
    a[3].ref->i = mi;
    a[4].ref->i = s;
    a[5].ref->i = ms;
}

double nowDateTime()
{
    // The date and clock fields come from local time via localtime_r, while the milliseconds come
    // from the same instant's epoch count.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    double d = 0;
    // If encoding failed the date part stays 0 and only the time of day is returned.
    encodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, d);
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return d + double(tm.tm_hour * 3600000 + tm.tm_min * 60000 + tm.tm_sec * 1000 + ms) / 86400000.0;
}

void fnNow(VM &, Cell *a) { a[0].d = nowDateTime(); }
void fnDate(VM &, Cell *a) { a[0].d = std::floor(nowDateTime()); }
void fnTime(VM &, Cell *a)
{
    const double n = nowDateTime();
    a[0].d = n - std::floor(n);
}

// what is 0 for date, 1 for time, 2 for both; the text is always ISO order, and milliseconds are
// dropped rather than rounded.
std::string defaultDateText(double dt, int what)
{
    int64_t y, m, d, h, mi, s, ms;
    decodeDate(dt, y, m, d);
    decodeTime(dt, h, mi, s, ms);
    char buf[64];
    // In combined mode a time of exactly 00:00:00 is left out, so midnight shows only the date.
    if (what == 0)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", (long long)y, (long long)m, (long long)d);
    else if (what == 1)
        std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (long long)h, (long long)mi, (long long)s);
    else if (h == 0 && mi == 0 && s == 0)
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", (long long)y, (long long)m, (long long)d);
    else
        std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", (long long)y, (long long)m, (long long)d,
                      (long long)h, (long long)mi, (long long)s);
    return buf;
}

bool defaultDateParse(std::string_view text, int what, double &out)
{
    // Blanks around the text are ignored. For time only, H:M or H:M:S is accepted with seconds
    // defaulting to 0; a bare hour is rejected.
    std::string t(trimR(trimL(text)));
    int y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    double date = 0;
    if (what == 1) {
        int n = std::sscanf(t.c_str(), "%d:%d:%d", &h, &mi, &s);
        if (n < 2 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
            return false;
        out = double(h * 3600 + mi * 60 + s) / 86400.0;
        return true;
    }
    int consumed = 0;
    // The date must be Y-M-D and a real calendar day; %n records how far it went so any following
    // text can be examined.
    if (std::sscanf(t.c_str(), "%d-%d-%d%n", &y, &m, &d, &consumed) != 3 || !encodeDate(y, m, d, date))
        return false;
    std::string rest(trimL(std::string_view(t).substr(size_t(consumed))));
    if (!rest.empty()) {
        // Text after a date is rejected when only a date was asked for; otherwise it must be a
        // valid H:M[:S] time.
        if (what == 0)
            return false;
        int n = std::sscanf(rest.c_str(), "%d:%d:%d", &h, &mi, &s);
        if (n < 2 || h > 23 || mi > 59 || s > 59)
            return false;
    }
    out = date + double(h * 3600 + mi * 60 + s) / 86400.0;
    return true;
}

std::string formatDateTime(VM &vm, std::string_view f, double dt);

std::string dateText(VM &vm, double dt, int what)
{
    // Out-of-range dates fail here before any formatter or host callback sees them.
    checkDate(dt);
    // A script-set format takes priority: the short date and long time settings go through
    // formatDateTime, and a combined value with no time part shows only the date.
    if (scriptDateFormatSet(vm, what)) {
        const std::string date = formatSetting(vm, FS_SHORTDATE), time = formatSetting(vm, FS_LONGTIME);
        if (what == 0)
            return formatDateTime(vm, date, dt);
        if (what == 1)
            return formatDateTime(vm, time, dt);
        return formatDateTime(vm, dt == std::floor(dt) ? date : date + " " + time, dt);
    }
    // Without script formats the host's date callback is used if present, else the ISO default.
    return vm.impl->dateFormat ? vm.impl->dateFormat(dt, what) : defaultDateText(dt, what);
}

// A date in the order of ShortDateFormat (y, m and d in any order, any separators between the
// numbers); a two-digit year falls within 1950..2049; a time may follow.
bool parseScriptDate(VM &vm, std::string_view text, int what, double &out)
{
    // Time-only input always uses the fixed H:M[:S] parser, whatever the date settings say.
    std::string t(trimR(trimL(text)));
    if (what == 1)
        return defaultDateParse(t, 1, out);
    const std::string fmt = lower(formatSetting(vm, FS_SHORTDATE));
    std::string order;
    // The order is the first appearance of each of y, m and d in the lowercased ShortDateFormat;
    // 'dd/mm/yyyy' gives 'dmy', and anything that lacks one of them falls back to 'ymd'.
    for (char c : fmt)
        if ((c == 'y' || c == 'm' || c == 'd') && order.find(c) == std::string::npos)
            order += c;
    if (order.size() != 3)
        order = "ymd";
    int64_t v[3] = {0, 0, 0};
    size_t i = 0;
    for (int k = 0; k < 3; ++k) {
        // Between the numbers exactly one separator is required, which may be any character except
        // a digit or space.
        if (k > 0) {
            if (i >= t.size() || std::isdigit(static_cast<unsigned char>(t[i])) || t[i] == ' ')
                return false;
            ++i;
        }
        const size_t start = i;
        // Each number stops after five digits.
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < 5)
            v[k] = v[k] * 10 + (t[i++] - '0');
        if (i == start)
            return false;
    }
    const size_t yi = order.find('y'), mi = order.find('m'), di = order.find('d');
    if (yi > 2 || mi > 2 || di > 2)
        return false;
    int64_t y = v[yi], m = v[mi], d = v[di];
    // Under 'dmy', '31/12/99' gives 1999-12-31 and '05.03.20' gives 2020-03-05.
    if (y < 100)
        y += y < 50 ? 2000 : 1900;
    double date;
    if (!encodeDate(y, m, d, date))
        return false;
    std::string rest(trimL(std::string_view(t).substr(i)));
    double time = 0;
    // Text left after the date is allowed only when a time may follow, and must then parse as
    // H:M[:S].
    if (!rest.empty() && (what == 0 || !defaultDateParse(rest, 1, time)))
        return false;
    out = date + time;
    return true;
}

bool dateParse(VM &vm, std::string_view text, int what, double &out)
{
    // The time setting decides for time-only input and the date setting for the other two forms.
    if (scriptDateFormatSet(vm, what == 1 ? 1 : 0))
        return parseScriptDate(vm, text, what, out);
    return vm.impl->dateParse ? vm.impl->dateParse(text, what, out) : defaultDateParse(text, what, out);
}

void fnDateToStr(VM &vm, Cell *a) { setStr(a[0], dateText(vm, a[1].d, 0)); }
void fnTimeToStr(VM &vm, Cell *a) { setStr(a[0], dateText(vm, a[1].d, 1)); }
void fnDateTimeToStr(VM &vm, Cell *a) { setStr(a[0], dateText(vm, a[1].d, 2)); }

template<int What>
void fnStrToDT(VM &vm, Cell *a)
{
    double d;
    // What is 0, 1 or 2 for date, time or both, choosing both the parser mode and the wording of
    // the error.
    if (!dateParse(vm, sv(a[1]), What, d))
        convertError(quoted(sv(a[1])) + " is not a valid " + (What == 0 ? "date" : What == 1 ? "time" : "date and time"));
    a[0].d = d;
}

template<int What>
void fnStrToDTDef(VM &vm, Cell *a)
{
    double d;
    // Any parse failure, including an invalid calendar day, returns the default instead of
    // raising.
    a[0].d = dateParse(vm, sv(a[1]), What, d) ? d : a[2].d;
}

// Delphi's FormatDateTime with English names; "/" is the date separator of the ISO form the
// other date routines default to.
std::string formatDateTime(VM &vm, std::string_view f, double dt)
{
    // Month and day names are fixed English, independent of the VM's format settings.
    static const char *const months[] = {"January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December"};
    static const char *const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    int64_t y, mo, d, h, mi, s, ms;
    checkDate(dt);
    decodeDate(dt, y, mo, d);
    decodeTime(dt, h, mi, s, ms);
    // Day 0 is a Saturday, so shifting by one and taking a non-negative remainder indexes days[]
    // from Sunday: day 0 gives 6.
    const int64_t dow = ((int64_t(std::floor(dt)) - 1) % 7 + 7) % 7;
    std::string lowerFmt = lower(f);
    // Any AM/PM marker anywhere in the format switches every hour field to the 12-hour clock.
    const bool twelve = lowerFmt.find("am/pm") != std::string::npos || lowerFmt.find("a/p") != std::string::npos
        || lowerFmt.find("ampm") != std::string::npos;
    std::string r;
    bool afterHour = false;
    auto num = [&](int64_t v, int width) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
        r += buf;
    };
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        const char lc = char(std::tolower(static_cast<unsigned char>(c)));
        size_t n = 1;
        // n counts the run of the same letter, ignoring case, so 'MMMM' and 'mmmm' both form one
        // run of 4.
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == lc)
            ++n;
        // Quoted text is copied without its quotes; an unclosed quote copies the rest of the
        // format.
        if (c == '"' || c == '\'') {
            const size_t q = f.find(c, i + 1);
            const size_t end = q == std::string_view::npos ? f.size() : q;
            r.append(f.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (lowerFmt.compare(i, 5, "am/pm") == 0) {
            // The marker keeps the case written in the format: 'am/pm' gives 'am' or 'pm', 'AM/PM'
            // gives 'AM' or 'PM'.
            r += h < 12 ? f.substr(i, 2) : f.substr(i + 3, 2);
            i += 5;
            continue;
        }
        if (lowerFmt.compare(i, 3, "a/p") == 0) {
            r += h < 12 ? f[i] : f[i + 2];
            i += 3;
            continue;
        }
        if (lowerFmt.compare(i, 4, "ampm") == 0) {
            r += h < 12 ? "AM" : "PM";
            i += 4;
            continue;
        }
        switch (lc) {
        case 'y':
            if (n <= 2)
                num(y % 100, 2);
            else
                num(y, 4);
            break;
        case 'm':
            // A run of one or two m right after an hour means minutes, so 'hh:mm' shows minutes
            // while 'dd/mm' shows the month; three or more m are always month names.
            if (afterHour && n <= 2)
                num(mi, int(n));
            else if (n <= 2)
                num(mo, int(n));
            else
                r += n == 3 ? std::string(months[mo - 1], 3) : std::string(months[mo - 1]);
            break;
        case 'd':
            if (n <= 2)
                num(d, int(n));
            else if (n == 3)
                r += std::string(days[dow], 3);
            else if (n == 4)
                r += days[dow];
            else
                r += dateText(vm, std::floor(dt), 0);
            break;
        case 'h': {
            int64_t hh = h;
            // In 12-hour mode hour 0 shows as 12 and hour 13 as 1.
            if (twelve)
                hh = h % 12 == 0 ? 12 : h % 12;
            num(hh, n >= 2 ? 2 : 1);
            break;
        }
        case 'n': num(mi, n >= 2 ? 2 : 1); break;
        case 's': num(s, n >= 2 ? 2 : 1); break;
        case 'z': num(ms, n >= 3 ? 3 : 1); break;
        case 'c':
            r += dateText(vm, dt, 2);
            // The run length is reset so each 'c' is handled separately: 'cc' writes the full
            // date-time text twice.
            n = 1;
            break;
        case 't':
            if (n >= 2)
                r += dateText(vm, dt - std::floor(dt), 1);
            else
                num(h, 2), r += ':', num(mi, 2);
            break;
        // Each '/' or ':' in the run is replaced by the first character of the VM's separator
        // setting.
        case '/': r.append(n, char(formatSetting(vm, FS_DATESEP)[0])); break;
        case ':': r.append(n, char(formatSetting(vm, FS_TIMESEP)[0])); break;
        default: r.append(f.substr(i, n)); break;
        }
        // The hour flag survives only ':' and spaces, so in 'hh:ss:mm' the final mm is a month.
        if (lc == 'h')
            afterHour = true;
        else if (lc != ':' && lc != ' ' && lc != 'm')
            afterHour = false;
        else if (lc == 'm')
            afterHour = false;
        i += n;
    }
    return r;
}

void fnFormatDateTime(VM &vm, Cell *a) { setStr(a[0], formatDateTime(vm, sv(a[1]), a[2].d)); }

void fnDayOfWeek(VM &, Cell *a)
{
    // Invalid dates raise before the weekday is computed; the result runs from 1 for Sunday to 7
    // for Saturday.
    checkDate(a[1].d);
    const int64_t n = int64_t(std::floor(a[1].d));
    a[0].i = ((n - 1) % 7 + 7) % 7 + 1; // 1899-12-30 was a Saturday; Sunday is 1
}

void fnIsLeapYear(VM &, Cell *a) { a[0].i = isLeap(a[1].i); }

// ---- the dialect's exception routines

std::string scriptErrorText(int64_t er, std::string_view param)
{
    static const char *const texts[] = {
        "", "Cannot import", "Invalid type", "Internal error", "Invalid header", "Invalid opcode",
        "Invalid opcode parameter", "No main procedure", "Out of global variables range", "Out of procedure range",
        "Out of range", "Out of stack range", "Type mismatch", "Unexpected end of file", "Version error",
        "Division by zero", "Math error", "Could not call procedure", "Out of record fields range", "Out of memory",
        "Exception", "Null pointer exception", "Null variant error", "Interface not supported", "",
    };
    // A custom error's text is exactly its parameter, with no prefix.
    if (er == erCustomError)
        return std::string(param);
    // Codes outside the table read as Unknown error; the parameter follows after ': ', so code 15
    // with 'x' gives Division by zero: x.
    std::string t = er >= 0 && er < int64_t(std::size(texts)) ? texts[er] : "Unknown error";
    if (!param.empty())
        t += (t.empty() ? "" : ": ") + std::string(param);
    return t;
}

ObjRec *currentException(VM &vm)
{
    // The innermost exception being handled is the last handle on excStack; with none, null is
    // returned.
    return vm.excStack.empty() ? nullptr : vm.object(vm.excStack.back());
}

void fnRaiseException(VM &vm, Cell *a)
{
    // The code and parameter are stored on the exception object, so ExceptionType and
    // ExceptionParam can report them later instead of deriving them from the class.
    const int64_t h = vm.makeException("Exception", scriptErrorText(a[1].i, sv(a[2])));
    ObjRec *o = vm.object(h);
    o->scriptError = int(a[1].i);
    o->scriptParam = std::string(sv(a[2]));
    throw ScriptThrow{h};
}

void fnRaiseLastException(VM &vm, Cell *)
{
    // With no exception being handled this does nothing.
    if (vm.excStack.empty())
        return;
    const int64_t h = vm.excStack.back();
    // The handle is popped before the throw, so it is no longer on excStack when it propagates.
    vm.excStack.pop_back();
    throw ScriptThrow{h};
}

void fnExceptionType(VM &vm, Cell *a) { a[0].i = scriptErrorOf(currentException(vm)); }

void fnExceptionParam(VM &vm, Cell *a)
{
    const ObjRec *o = currentException(vm);
    // Script-raised exceptions report their stored parameter, others their message, and with no
    // current exception the result is empty.
    setStr(a[0], !o ? std::string_view() : o->scriptError >= 0 ? std::string_view(o->scriptParam) : std::string_view(o->message));
}

void fnExceptionToString(VM &, Cell *a) { setStr(a[0], scriptErrorText(a[1].i, sv(a[2]))); }

} // namespace

static bool isClassOrBase(const ObjRec *o, std::initializer_list<const char *> names)
{
    // The class and each of its ancestors are compared by upper-case name, so a descendant of a
    // listed class also matches.
    for (const ClassInfo *k = o->cls; k; k = k->base)
        for (const char *n : names)
            if (k->upper == n)
                return true;
    return false;
}

int scriptErrorOf(const ObjRec *o)
{
    // With no exception the result is erNoError.
    if (!o)
        return erNoError;
    // A code set by RaiseException wins over anything derived from the class.
    if (o->scriptError >= 0)
        return o->scriptError;
    // The checks run in this order and the first group matched anywhere in the class chain
    // decides; unmatched classes are plain erException.
    if (isClassOrBase(o, {"EDIVBYZERO", "EZERODIVIDE"}))
        return erDivideByZero;
    if (isClassOrBase(o, {"ERANGEERROR"}))
        return erOutOfRange;
    if (isClassOrBase(o, {"EACCESSVIOLATION"}))
        return erNullPointerException;
    if (isClassOrBase(o, {"EOUTOFMEMORY"}))
        return erOutOfMemory;
    if (isClassOrBase(o, {"EMATHERROR"}))
        return erMathError;
    return erException;
}

int runErrorOf(const ObjRec *o)
{
    if (!o)
        return ErrException;
    // Script-raised codes map to runtime error codes; codes without a counterpart become
    // ErrException.
    if (o->scriptError >= 0) {
        switch (o->scriptError) {
        case erCustomError: return ErrCustom;
        case erDivideByZero: return ErrDivByZero;
        case erOutOfRange: return ErrRange;
        case erTypeMismatch: return ErrTypeMismatch;
        case erNullPointerException: return ErrNilAccess;
        case erOutOfMemory: return ErrOutOfMemory;
        case erCouldNotCallProc: return ErrCouldNotCall;
        case erMathError: return ErrInvalidOp;
        default: return ErrException;
        }
    }
    static const std::pair<const char *, int> map[] = {
        {"EDIVBYZERO", ErrDivByZero}, {"EZERODIVIDE", ErrDivByZero}, {"ERANGEERROR", ErrRange},
        {"ECONVERTERROR", ErrConvert}, {"EACCESSVIOLATION", ErrNilAccess}, {"ESTACKOVERFLOW", ErrStackOverflow},
        {"EOUTOFMEMORY", ErrOutOfMemory}, {"EINVALIDOP", ErrInvalidOp}, {"EINVALIDCAST", ErrInvalidOp},
        {"EOVERFLOW", ErrInvalidOp}, {"EUNDERFLOW", ErrInvalidOp}, {"EMATHERROR", ErrInvalidOp},
        {"EVARIANTERROR", ErrConvert}, {"EVARIANTTYPECASTERROR", ErrConvert},
    };
    // Unlike scriptErrorOf, only the object's own class name is compared here, not its ancestors.
    for (auto &[n, c] : map)
        if (o->cls->upper == n)
            return c;
    return ErrException;
}

// The functions below give the rest of the program access to the date and Format helpers of this
// file.
std::string scriptDateText(VM &vm, double dt, int what)
{
    return dateText(vm, dt, what);
}

bool scriptEncodeDate(int64_t y, int64_t m, int64_t d, double &out) { return encodeDate(y, m, d, out); }
void scriptDecodeDate(double dt, int64_t &y, int64_t &m, int64_t &d) { decodeDate(dt, y, m, d); }
void scriptDecodeTime(double dt, int64_t &h, int64_t &mi, int64_t &s, int64_t &ms) { decodeTime(dt, h, mi, s, ms); }
bool scriptDateParse(VM &vm, std::string_view text, int what, double &out) { return dateParse(vm, text, what, out); }
std::string scriptFormat(const VM &vm, std::string_view fmt, const ArrRep *args) { return doFormat(fmt, args, &vm); }

void registerStdlib(Compiler &c)
{
    // Each declaration is bound to the routine that implements it. For functions a[0] receives the
    // result and parameters start at a[1] in declared order; procedures also start at a[1]. Var
    // parameters arrive as reference cells, so a routine's indexes must follow its declaration, as
    // StrSet's var S at a[3] shows. Overloads are told apart by their declarations, which is how
    // an Integer IntToHex gets 32-bit output.
    static const NativeDecl table[] = {
        {"function IntToStr(Value: Int64): string", fnIntToStr},
        {"function StrToInt(S: string): Integer", fnStrToInt},
        {"function StrToInt(S: string; Default: Integer): Integer", fnStrToIntDef},
        {"function StrToIntDef(S: string; Default: Integer): Integer", fnStrToIntDef},
        {"function StrToInt64(S: string): Int64", fnStrToInt64},
        {"function StrToInt64Def(S: string; Default: Int64): Int64", fnStrToInt64Def},
        {"function IntToHex(Value: Integer; Digits: Integer): string", fnIntToHex32},
        {"function IntToHex(Value: Int64; Digits: Integer): string", fnIntToHex},
        {"function FloatToStr(Value: Extended): string", fnFloatToStr},
        {"function StrToFloat(S: string): Extended", fnStrToFloat},
        {"function StrToFloatDef(S: string; Default: Extended): Extended", fnStrToFloatDef},
        {"function Pos(SubStr, S: string): Integer", fnPos},
        {"function Pos(SubStr, S: string; Offset: Integer): Integer", fnPos3},
        {"function PosEx(SubStr, S: string; Offset: Integer = 1): Integer", fnPos3},
        {"function AnsiPos(SubStr, S: string): Integer", fnPos},
        {"function _CopyStr(S: string; Index, Count: Integer): string", fnCopyStr},
        {"function Left(S: string; Count: Integer): string", fnLeft},
        {"function LeftStr(S: string; Count: Integer): string", fnLeft},
        {"function RightStr(S: string; Count: Integer): string", fnRight},
        {"procedure Delete(var S: string; Index, Count: Integer)", fnDelete},
        {"procedure Insert(Source: string; var S: string; Index: Integer)", fnInsert},
        {"function UpperCase(S: string): string", fnUpper},
        {"function LowerCase(S: string): string", fnLower},
        {"function UpCase(C: Char): Char", fnUpCase},
        {"function Trim(S: string): string", fnTrim},
        {"function TrimLeft(S: string): string", fnTrimLeft},
        {"function TrimRight(S: string): string", fnTrimRight},
        {"function StringOfChar(C: Char; Count: Integer): string", fnStringOfChar},
        {"function Replicate(C: Char; Count: Integer): string", fnStringOfChar},
        {"function StrGet(S: string; Index: Integer): Char", fnStrGet},
        {"procedure StrSet(C: Char; Index: Integer; var S: string)", fnStrSet},
        {"procedure _SetLenStr(var S: string; N: Int64)", fnSetLenStr},
        {"function _CopyArr(A, From, Count: Int64): Int64", fnCopyArr},
        {"function Version: string", fnVersion},
        {"function CompareText(S1, S2: string): Integer", fnCompareText},
        {"function CompareStr(S1, S2: string): Integer", fnCompareStr},
        {"function SameText(S1, S2: string): Boolean", fnSameText},
        {"function QuotedStr(S: string): string", fnQuotedStr},
        {"function Format(Fmt: string; Args: array of const): string", fnFormat},
        {"function Int(X: Extended): Extended", fnInt},
        {"function Frac(X: Extended): Extended", fnFrac},
        {"function Sqrt(X: Extended): Extended", fnSqrt},
        {"function Sin(X: Extended): Extended", fnSin},
        {"function Cos(X: Extended): Extended", fnCos},
        {"function Tan(X: Extended): Extended", fnTan},
        {"function ArcTan(X: Extended): Extended", fnArcTan},
        {"function Exp(X: Extended): Extended", fnExp},
        {"function Ln(X: Extended): Extended", fnLn},
        {"function Power(Base, Exponent: Extended): Extended", fnPower},
        {"function Round(X: Extended): Int64", fnRound},
        {"function Trunc(X: Extended): Int64", fnTrunc},
        {"function Ceil(X: Extended): Int64", fnCeil},
        {"function Floor(X: Extended): Int64", fnFloor},
        {"function _AbsI(X: Int64): Int64", fnAbsI},
        {"function _AbsF(X: Extended): Extended", fnAbsF},
        {"function _MaxI(A, B: Int64): Int64", fnMaxI},
        {"function _MinI(A, B: Int64): Int64", fnMinI},
        {"function _MaxF(A, B: Extended): Extended", fnMaxF},
        {"function _MinF(A, B: Extended): Extended", fnMinF},
        {"function _RandomI(N: Int64): Int64", fnRandomI},
        {"function _RandomF: Extended", fnRandomF},
        {"procedure Randomize", fnRandomize},
        {"procedure _WriteI(V: Int64; W, P: Integer)", fnWriteI},
        {"procedure _WriteS(V: string; W, P: Integer)", fnWriteS},
        {"procedure _WriteC(V: Char; W, P: Integer)", fnWriteC},
        {"procedure _WriteB(V: Boolean; W, P: Integer)", fnWriteB},
        {"procedure _WriteF(V: Extended; W, P: Integer)", fnWriteF},
        {"procedure _WriteLn", fnWriteLn},
        {"procedure _ReadS(var S: string)", fnReadS},
        {"procedure _ReadI(var I: Int64)", fnReadI},
        {"procedure _ReadF(var F: Extended)", fnReadF},
        {"function EncodeDate(Year, Month, Day: Word): TDateTime", fnEncodeDate},
        {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", fnEncodeTime},
        {"procedure DecodeDate(DateTime: TDateTime; var Year, Month, Day: Word)", fnDecodeDate},
        {"procedure DecodeTime(DateTime: TDateTime; var Hour, Min, Sec, MSec: Word)", fnDecodeTime},
        {"function Now: TDateTime", fnNow},
        {"function Date: TDateTime", fnDate},
        {"function Time: TDateTime", fnTime},
        {"function DateToStr(D: TDateTime): string", fnDateToStr},
        {"function TimeToStr(D: TDateTime): string", fnTimeToStr},
        {"function DateTimeToStr(D: TDateTime): string", fnDateTimeToStr},
        {"function StrToDate(S: string): TDateTime", fnStrToDT<0>},
        {"function StrToDateDef(S: string; Default: TDateTime): TDateTime", fnStrToDTDef<0>},
        {"function StrToTime(S: string): TDateTime", fnStrToDT<1>},
        {"function StrToTimeDef(S: string; Default: TDateTime): TDateTime", fnStrToDTDef<1>},
        {"function StrToDateTime(S: string): TDateTime", fnStrToDT<2>},
        {"function StrToDateTimeDef(S: string; Default: TDateTime): TDateTime", fnStrToDTDef<2>},
        {"function DayOfWeek(D: TDateTime): Integer", fnDayOfWeek},
        {"function FormatDateTime(Format: string; DateTime: TDateTime): string", fnFormatDateTime},
        {"function IsLeapYear(Year: Integer): Boolean", fnIsLeapYear},
        {"procedure RaiseException(Ex: TIFException; Param: string)", fnRaiseException},
        {"procedure RaiseLastException", fnRaiseLastException},
        {"function ExceptionType: TIFException", fnExceptionType},
        {"function ExceptionParam: string", fnExceptionParam},
        {"function ExceptionToString(Ex: TIFException; Param: string): string", fnExceptionToString},
    };
    // The standard table is added first, then the variant and text routines.
    addNatives(c, table);
    registerVariantRoutines(c);
    registerTextRoutines(c);
}

std::string version()
{
    return "1.0.0";
}

} // namespace vgc::pascal
