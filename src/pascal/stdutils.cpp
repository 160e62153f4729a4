// Routines of SysUtils, Math, StrUtils and DateUtils beyond the basic ones: Try conversions,
// file name text, date steps, rounding and statistics, choosing and quoting, and the
// FormatSettings record the formatting routines read.

#include "pascal/vm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vgc::pascal {

// ---- FormatSettings

void resetFormatSettings(Cell &c, const TypeDesc *desc)
{
    // Any earlier settings block is released before the defaults replace it.
    release(c.p);
    // Cells below FS_SHORTDATE hold one character each, as a code in .i; those from FS_SHORTDATE
    // on hold strings (see formatSetting).
    ArrRep *b = blockNew(desc);
    b->data[FS_DECIMAL].i = '.';
    b->data[FS_THOUSAND].i = ',';
    b->data[FS_DATESEP].i = '-';
    b->data[FS_TIMESEP].i = ':';
    b->data[FS_SHORTDATE].s = strMake("yyyy-mm-dd");
    b->data[FS_LONGDATE].s = strMake("dddd, d mmmm yyyy");
    b->data[FS_SHORTTIME].s = strMake("hh:nn");
    b->data[FS_LONGTIME].s = strMake("hh:nn:ss");
    c.a = b;
}

// Null when there is no impl or the record is shorter than FS_COUNT cells; each reader below then
// uses the built-in default.
static const ArrRep *settings(const VM &vm)
{
    const ArrRep *b = vm.impl ? vm.impl->formatSettings.a : nullptr;
    return b && b->len >= FS_COUNT ? b : nullptr;
}

char decimalSeparator(const VM &vm)
{
    const ArrRep *b = settings(vm);
    return b ? char(b->data[FS_DECIMAL].i) : '.';
}

char thousandSeparator(const VM &vm)
{
    const ArrRep *b = settings(vm);
    return b ? char(b->data[FS_THOUSAND].i) : ',';
}

// Turns '.' and ',' of number text written in the default form into the separators of
// FormatSettings. Each character is mapped only once, so swapped separators (decimal ',' and
// thousands '.') turn "1,234.5" into "1.234,5".
std::string localNumber(const VM &vm, std::string s)
{
    const char dec = decimalSeparator(vm), thou = thousandSeparator(vm);
    // With the default separators the text needs no change.
    if (dec == '.' && thou == ',')
        return s;
    for (char &c : s) {
        if (c == '.')
            c = dec;
        else if (c == ',')
            c = thou;
    }
    return s;
}

// Returns an empty string when there is no settings record; the separator cells come back as a
// text of one character.
std::string formatSetting(const VM &vm, int cell)
{
    const ArrRep *b = settings(vm);
    if (!b)
        return {};
    if (cell < FS_SHORTDATE)
        return std::string(1, char(b->data[cell].i));
    return strStd(b->data[cell].s);
}

// The user's date texts stay in force until the script sets a format of its own.
bool scriptDateFormatSet(const VM &vm, int what)
{
    // A set format is recognised by comparison with the defaults of resetFormatSettings; only the
    // date separator and short date count for dates, and only the time separator and long time for
    // times.
    const ArrRep *b = settings(vm);
    if (!b)
        return false;
    const bool date = b->data[FS_DATESEP].i != '-' || strView(b->data[FS_SHORTDATE].s) != "yyyy-mm-dd";
    const bool time = b->data[FS_TIMESEP].i != ':' || strView(b->data[FS_LONGTIME].s) != "hh:nn:ss";
    // what 0 asks about the date, 1 about the time, and any other value about either.
    return what == 0 ? date : what == 1 ? time : date || time;
}

namespace {

void convertError(const std::string &msg) { rtFail(ErrConvert, "EConvertError", msg); }

// ---- Try conversions, Val and Str

void fnTryStrToInt(VM &, Cell *a)
{
    // A number that parses but is outside the range of a 32-bit Integer counts as a failure; Value
    // is written only on success and otherwise keeps its old content.
    int64_t v;
    a[0].i = parseInt(sv(a[1]), v) && v >= INT32_MIN && v <= INT32_MAX;
    if (a[0].i)
        a[2].ref->i = v;
}

void fnTryStrToInt64(VM &, Cell *a)
{
    int64_t v;
    a[0].i = parseInt(sv(a[1]), v);
    if (a[0].i)
        a[2].ref->i = v;
}

void fnTryStrToFloat(VM &vm, Cell *a)
{
    double d;
    // Reads the number with the decimal separator of FormatSettings, unlike Val, which only takes
    // '.'.
    a[0].i = parseReal(sv(a[1]), d, decimalSeparator(vm));
    if (a[0].i)
        a[2].ref->d = d;
}

// What is passed on to scriptDateParse: 0 for a date, 1 for a time, 2 for both (see the table
// below).
template<int What>
void fnTryStrToDT(VM &vm, Cell *a)
{
    double d;
    // As with the other Try routines, Value is left alone on failure.
    a[0].i = scriptDateParse(vm, sv(a[1]), What, d);
    if (a[0].i)
        a[2].ref->d = d;
}

// Val: Code is 0, or the position of the first character that does not belong.
int64_t valInt(std::string_view s, int64_t &out)
{
    // Leading blanks and tabs are skipped, then an optional sign and an optional '$' for
    // hexadecimal digits.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    size_t end = i;
    if (end < s.size() && (s[end] == '+' || s[end] == '-'))
        ++end;
    const bool hex = end < s.size() && s[end] == '$';
    if (hex)
        ++end;
    const size_t digits = end;
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || (hex && std::isxdigit(static_cast<unsigned char>(s[end])))))
        ++end;
    // No digits at all: Code is the position just after what was read, so "" gives 1 and "  -"
    // gives 4.
    if (end == digits)
        return int64_t(std::min(end, s.size())) + 1;
    // Anything after the digits, trailing blanks included, is an error at that character: "12x"
    // gives 3.
    if (end < s.size())
        return int64_t(end) + 1;
    // The text from the sign on is handed over; a failure here means the digits were well formed
    // but the value did not fit.
    if (!parseInt(s.substr(i), out))
        return int64_t(end); // too large: the last digit is where it overflowed
    return 0;
}

int64_t valReal(std::string_view s, double &out)
{
    // Reads optional blanks, sign, digits, an optional '.' with more digits, and an exponent only
    // after at least one digit.
    size_t end = 0;
    while (end < s.size() && (s[end] == ' ' || s[end] == '\t'))
        ++end;
    const size_t start = end;
    if (end < s.size() && (s[end] == '+' || s[end] == '-'))
        ++end;
    bool any = false;
    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
        ++end, any = true;
    if (end < s.size() && s[end] == '.') {
        ++end;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
            ++end, any = true;
    }
    // An 'e' or 'E' with no digits after it (and an optional sign) ends the read with an error
    // just past it: "1.5e" gives 5.
    if (any && end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        size_t e = end + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-'))
            ++e;
        const size_t ed = e;
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e])))
            ++e;
        end = e == ed ? e : e;
        if (e == ed)
            return int64_t(e) + 1;
    }
    // No digit on either side of the point is an error: "." gives 2 and "-" gives 2.
    if (!any)
        return int64_t(end) + 1;
    if (end < s.size())
        return int64_t(end) + 1;
    // Blanks are left out of what parseReal sees; a failure there points past the whole number.
    if (!parseReal(s.substr(start), out))
        return int64_t(end) + 1;
    return 0;
}

void fnValI(VM &, Cell *a)
{
    int64_t v = 0;
    const int64_t code = valInt(sv(a[1]), v);
    // On any error V is set to 0, and Code holds the position.
    a[2].ref->i = code ? 0 : v;
    a[3].ref->i = code;
}

void fnValI32(VM &, Cell *a)
{
    int64_t v = 0;
    int64_t code = valInt(sv(a[1]), v);
    // The Integer overload treats a value outside 32 bits as an error at the text's length, so
    // "3000000000" gives Code 10.
    if (!code && (v < INT32_MIN || v > INT32_MAX))
        code = int64_t(sv(a[1]).size());
    a[2].ref->i = code ? 0 : v;
    a[3].ref->i = code;
}

void fnValF(VM &, Cell *a)
{
    double v = 0;
    const int64_t code = valReal(sv(a[1]), v);
    a[2].ref->d = code ? 0 : v;
    a[3].ref->i = code;
}

// a[2] is the width W; shorter text is padded on the left with blanks, and W is clamped to 0–4096.
// The result goes to the var S in a[4].
void fnStrI(VM &, Cell *a)
{
    std::string s = std::to_string(a[1].i);
    const int64_t w = std::clamp<int64_t>(a[2].i, 0, 4096);
    if (w > int64_t(s.size()))
        s.insert(0, size_t(w) - s.size(), ' ');
    setStr(*a[4].ref, s);
}

void fnStrF(VM &, Cell *a)
{
    // Width is clamped to 0–255 and decimals to -1–64 before formatRealWrite writes the text.
    setStr(*a[4].ref, formatRealWrite(a[1].d, int(std::clamp<int64_t>(a[2].i, 0, 255)), int(std::clamp<int64_t>(a[3].i, -1, 64))));
}

// ---- file names: text only, '/' and '\' both separate folders

bool isPathDelim(char c) { return c == '/' || c == '\\'; }

// The file name starts after the last '/', '\' or ':', so "C:\dir\a.txt" gives the index of 'a',
// and "C:a.txt" the index after the ':'.
size_t nameStart(std::string_view s)
{
    size_t i = s.size();
    while (i > 0 && !isPathDelim(s[i - 1]) && s[i - 1] != ':')
        --i;
    return i;
}

// Position of the extension's dot, or npos.
size_t extDot(std::string_view s)
{
    // Only a '.' within the file name counts, so "dir.d/file" has no extension, while ".bashrc"
    // has ".bashrc" as its extension.
    const size_t start = nameStart(s);
    const size_t dot = s.rfind('.');
    return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

void fnExtractFileName(VM &, Cell *a) { setStr(a[0], sv(a[1]).substr(nameStart(sv(a[1])))); }
void fnExtractFilePath(VM &, Cell *a) { setStr(a[0], sv(a[1]).substr(0, nameStart(sv(a[1])))); }

void fnExtractFileDir(VM &, Cell *a)
{
    // One trailing delimiter is removed, except when it is all that is left: "/a/b.txt" gives
    // "/a", but "/x" keeps "/".
    std::string_view s = sv(a[1]).substr(0, nameStart(sv(a[1])));
    if (s.size() > 1 && isPathDelim(s.back()))
        s.remove_suffix(1);
    setStr(a[0], s);
}

void fnExtractFileExt(VM &, Cell *a)
{
    const size_t dot = extDot(sv(a[1]));
    setStr(a[0], dot == std::string_view::npos ? std::string_view() : sv(a[1]).substr(dot));
}

void fnChangeFileExt(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    const size_t dot = extDot(s);
    // Without an extension the new one is appended: ChangeFileExt("a/b", ".txt") gives "a/b.txt";
    // an empty Extension removes the old one.
    std::string r(s.substr(0, dot == std::string_view::npos ? s.size() : dot));
    r += sv(a[2]);
    setStr(a[0], r);
}

void fnIncludeTrailingDelim(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    // A missing delimiter is always added as '/', even to an empty string, which becomes "/".
    if (!s.empty() && isPathDelim(s.back()))
        setStr(a[0], s);
    else
        setStr(a[0], std::string(s) + "/");
}

void fnExcludeTrailingDelim(VM &, Cell *a)
{
    // Removes only one delimiter, so "a//" becomes "a/".
    std::string_view s = sv(a[1]);
    if (!s.empty() && isPathDelim(s.back()))
        s.remove_suffix(1);
    setStr(a[0], s);
}

// ---- dates

int daysInMonth(int64_t y, int64_t m)
{
    // Gregorian leap years: divisible by 4 and not by 100, or divisible by 400. A month outside
    // 1–12 gives 0, which callers treat as an error.
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12)
        return 0;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return days[m - 1] + (m == 2 && leap);
}

// The time part as a positive fraction, also for negative date values: -1.25 gives 0.25.
double timeOf(double dt) { return std::fabs(dt - std::trunc(dt)); }

// The same day of another month, moved back to the month's last day when it has fewer.
double addMonths(double dt, int64_t months)
{
    int64_t y, m, d;
    scriptDecodeDate(dt, y, m, d);
    // Counts months from year 0 so that the year can carry. January 31 of 2024 plus 1 gives total
    // 2024 * 12 + 1, so February 2024, and the day is cut to 29.
    int64_t total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    d = std::min<int64_t>(d, daysInMonth(y, m));
    double out;
    if (!scriptEncodeDate(y, m, d, out))
        convertError("Invalid argument to date encode");
    // The time of day of dt is added back with the sign of dt, the same way fnEncodeDateTime adds
    // it.
    return out + (dt < 0 ? -timeOf(dt) : timeOf(dt));
}

// A day is 1.0 in a date value, so hours, minutes and seconds below are steps of 1/24, 1/1440 and
// 1/86400.
void fnIncDay(VM &, Cell *a) { a[0].d = a[1].d + double(a[2].i); }
void fnIncWeek(VM &, Cell *a) { a[0].d = a[1].d + 7.0 * double(a[2].i); }
void fnIncMonth(VM &, Cell *a) { a[0].d = addMonths(a[1].d, a[2].i); }
// A year is 12 months, so February 29 plus one year gives February 28.
void fnIncYear(VM &, Cell *a) { a[0].d = addMonths(a[1].d, a[2].i * 12); }
void fnIncHour(VM &, Cell *a) { a[0].d = a[1].d + double(a[2].i) / 24.0; }
void fnIncMinute(VM &, Cell *a) { a[0].d = a[1].d + double(a[2].i) / 1440.0; }
void fnIncSecond(VM &, Cell *a) { a[0].d = a[1].d + double(a[2].i) / 86400.0; }

template<int Part>
void fnDatePart(VM &, Cell *a)
{
    // Indexes: 0 year, 1 month, 2 day (see the table).
    int64_t v[3];
    scriptDecodeDate(a[1].d, v[0], v[1], v[2]);
    a[0].i = v[Part];
}

template<int Part>
void fnTimePart(VM &, Cell *a)
{
    // Indexes: 0 hour, 1 minute, 2 second; the millisecond in v[3] is read but not returned.
    int64_t v[4];
    scriptDecodeTime(a[1].d, v[0], v[1], v[2], v[3]);
    a[0].i = v[Part];
}

void fnDaysBetween(VM &, Cell *a)
{
    // Whole days only, with half a millisecond of slack for times that do not add up exactly.
    const double days = std::fabs(a[1].d - a[2].d);
    // The negated test also catches NaN, which compares false with everything.
    if (!(days < 4e6)) // more than lies between year 1 and year 9999, or not a number
        convertError("Invalid argument to date encode");
    // 2.9999999999 days is counted as 3, but 2.9 days as 2.
    a[0].i = int64_t(std::trunc(days + 0.5 / 86400000.0));
}

void fnDaysInAMonth(VM &, Cell *a)
{
    // Takes year and month as numbers and raises EConvertError for a month outside 1–12.
    const int n = daysInMonth(a[1].i, a[2].i);
    if (!n)
        convertError("Invalid argument to date encode");
    a[0].i = n;
}

void fnDaysInMonth(VM &, Cell *a)
{
    int64_t y, m, d;
    scriptDecodeDate(a[1].d, y, m, d);
    a[0].i = daysInMonth(y, m);
}

void fnEncodeDateTime(VM &, Cell *a)
{
    double d;
    // The date part is checked by scriptEncodeDate; the time parts must be within 0–23, 0–59, 0–59
    // and 0–999.
    if (!scriptEncodeDate(a[1].i, a[2].i, a[3].i, d) || a[4].i < 0 || a[4].i > 23 || a[5].i < 0 || a[5].i > 59 || a[6].i < 0
        || a[6].i > 59 || a[7].i < 0 || a[7].i > 999)
        convertError("Invalid argument to date encode");
    // The time as milliseconds over a day of 86,400,000: 12:00:00.000 gives 0.5.
    const double t = double(a[4].i * 3600000 + a[5].i * 60000 + a[6].i * 1000 + a[7].i) / 86400000.0;
    // For a negative date the time is subtracted, so its distance from the day stays the same.
    a[0].d = d < 0 ? d - t : d + t;
}

// ---- Math

void checkFinite(double v)
{
    // NaN raises EInvalidOp and infinity EOverflow, both with the ErrInvalidOp code.
    if (std::isnan(v))
        rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
    if (std::isinf(v))
        rtFail(ErrInvalidOp, "EOverflow", "Floating point overflow");
}

// Squares and multiplies: 3^5 with n = 5 (binary 101) takes r = 3, then b = 81, then r = 243. A
// negative exponent gives the reciprocal.
double intPower(double base, int64_t exp)
{
    if (exp == 0)
        return 1;
    // Negating in unsigned arithmetic also works for the smallest Int64, whose negation does not
    // fit in a signed value.
    uint64_t n = exp < 0 ? uint64_t(0) - uint64_t(exp) : uint64_t(exp);
    double r = 1, b = base;
    while (n) {
        if (n & 1)
            r *= b;
        b *= b;
        n >>= 1;
    }
    return exp < 0 ? 1 / r : r;
}

void fnIntPower(VM &, Cell *a)
{
    // Zero to a negative power is stopped here before intPower divides 1 by 0.
    if (a[1].d == 0 && a[2].i < 0)
        rtFail(ErrDivByZero, "EZeroDivide", "Floating point division by zero");
    a[0].d = intPower(a[1].d, a[2].i);
}

// RoundTo rounds halves to even, as Round does; SimpleRoundTo rounds them away from zero.
void fnRoundTo(VM &, Cell *a)
{
    // ADigit is the power of ten to round to: -2 keeps 2 decimals, 2 rounds to hundreds. nearbyint
    // uses the current rounding mode, ties to even by default, so RoundTo(250, 2) gives 2.5 → 2 →
    // 200.
    const int64_t digit = std::clamp<int64_t>(a[2].i, -37, 37);
    const double f = intPower(10, digit);
    a[0].d = std::nearbyint(a[1].d / f) * f;
}

void fnSimpleRoundTo(VM &, Cell *a)
{
    const int64_t digit = std::clamp<int64_t>(a[2].i, -37, 37);
    // The value is scaled by 10^-ADigit, then halves go away from zero: with ADigit 0, 2.5 gives 3
    // and -2.5 gives -3.
    const double f = intPower(10, -digit), v = a[1].d * f;
    a[0].d = (v < 0 ? std::trunc(v - 0.5) : std::trunc(v + 0.5)) / f;
}

void logArgument(double x)
{
    // Written as a negated test so that NaN is also rejected, along with zero and negative values.
    if (!(x > 0))
        rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
}

void fnLog10(VM &, Cell *a)
{
    logArgument(a[1].d);
    a[0].d = std::log10(a[1].d);
}

void fnLog2(VM &, Cell *a)
{
    logArgument(a[1].d);
    a[0].d = std::log2(a[1].d);
}

void fnLogN(VM &, Cell *a)
{
    logArgument(a[1].d);
    logArgument(a[2].d);
    // A base of 1 has log 0, so the division gives infinity or NaN, which checkFinite then raises:
    // LogN(1, 5) raises EOverflow.
    a[0].d = std::log(a[2].d) / std::log(a[1].d);
    checkFinite(a[0].d);
}

void fnHypot(VM &, Cell *a) { a[0].d = std::hypot(a[1].d, a[2].d); }
void fnArcSin(VM &, Cell *a)
{
    // An argument outside -1…1 gives NaN, which checkFinite raises as EInvalidOp.
    a[0].d = std::asin(a[1].d);
    checkFinite(a[0].d);
}
void fnArcCos(VM &, Cell *a)
{
    a[0].d = std::acos(a[1].d);
    checkFinite(a[0].d);
}
void fnArcTan2(VM &, Cell *a) { a[0].d = std::atan2(a[1].d, a[2].d); }

void fnInRangeI(VM &, Cell *a) { a[0].i = a[1].i >= a[2].i && a[1].i <= a[3].i; }
void fnInRangeF(VM &, Cell *a) { a[0].i = a[1].d >= a[2].d && a[1].d <= a[3].d; }
// AMin is tested first, so with AMin > AMax every value below AMin comes back as AMin.
void fnEnsureRangeI(VM &, Cell *a) { a[0].i = a[1].i < a[2].i ? a[2].i : a[1].i > a[3].i ? a[3].i : a[1].i; }
void fnEnsureRangeF(VM &, Cell *a) { a[0].d = a[1].d < a[2].d ? a[2].d : a[1].d > a[3].d ? a[3].d : a[1].d; }
void fnSignI(VM &, Cell *a) { a[0].i = (a[1].i > 0) - (a[1].i < 0); }
// NaN compares false both ways and gives 0.
void fnSignF(VM &, Cell *a) { a[0].i = (a[1].d > 0) - (a[1].d < 0); }

constexpr double kResolution = 1e-12; // what Delphi's Math takes for Double when no epsilon is given

// Epsilon 0 means kResolution. IsZero(1e-13) is true, IsZero(1e-11) false.
void fnIsZero(VM &, Cell *a) { a[0].i = std::fabs(a[1].d) <= (a[2].d == 0 ? kResolution : a[2].d); }

void fnSameValue(VM &, Cell *a)
{
    const double x = a[1].d, y = a[2].d;
    double eps = a[3].d;
    // Without an epsilon the tolerance scales with the smaller magnitude and is at least
    // kResolution: for 1e6 and 1e6 + 1e-7 it is 1e-6, so the two are the same value.
    if (eps == 0)
        eps = std::max(std::min(std::fabs(x), std::fabs(y)) * kResolution, kResolution);
    a[0].i = (x > y ? x - y : y - x) <= eps;
}

void fnIsNan(VM &, Cell *a) { a[0].i = std::isnan(a[1].d); }
void fnIsInfinite(VM &, Cell *a) { a[0].i = std::isinf(a[1].d); }

// A nil or empty array raises EArgumentException, with the routine's name in the message.
const ArrRep *nonEmpty(const Cell &c, const char *what)
{
    if (!arrLen(c.a))
        rtFail(ErrInvalidOp, "EArgumentException", std::string(what) + " of an empty array");
    return c.a;
}

void fnSum(VM &, Cell *a)
{
    // Unlike Mean, an empty or nil array is allowed and gives 0.
    double s = 0;
    for (int32_t k = 0; k < arrLen(a[1].a); ++k)
        s += a[1].a->data[k].d;
    a[0].d = s;
}

void fnMean(VM &, Cell *a)
{
    const ArrRep *v = nonEmpty(a[1], "Mean");
    double s = 0;
    for (int32_t k = 0; k < v->len; ++k)
        s += v->data[k].d;
    a[0].d = s / v->len;
}

template<bool Max>
void fnExtremeValue(VM &, Cell *a)
{
    const ArrRep *v = nonEmpty(a[1], Max ? "MaxValue" : "MinValue");
    // The first element starts the search, which nonEmpty makes sure exists.
    double r = v->data[0].d;
    for (int32_t k = 1; k < v->len; ++k)
        r = Max ? std::max(r, v->data[k].d) : std::min(r, v->data[k].d);
    a[0].d = r;
}

void fnSumInt(VM &, Cell *a)
{
    int64_t s = 0;
    for (int32_t k = 0; k < arrLen(a[1].a); ++k)
        s += a[1].a->data[k].i;
    a[0].i = s;
}

// ---- choosing, matching, quoting

void fnIfThenS(VM &, Cell *a) { setStr(a[0], sv(a[1].i ? a[2] : a[3])); }
// Both values are arguments, so both are worked out before the choice is made.
void fnIfThenI(VM &, Cell *a) { a[0].i = a[1].i ? a[2].i : a[3].i; }
void fnIfThenF(VM &, Cell *a) { a[0].d = a[1].i ? a[2].d : a[3].d; }

// Case is ignored by comparing the upper() forms, not with the locale rules of changeCase.
bool sameText(std::string_view x, std::string_view y) { return upper(x) == upper(y); }

// Returns the 0-based index of the first equal entry, or -1; a nil array has no entries.
int64_t indexIn(const Cell &text, const Cell &values, bool ignoreCase)
{
    const std::string_view t = sv(text);
    for (int32_t k = 0; k < arrLen(values.a); ++k) {
        const std::string_view v = strView(values.a->data[k].s);
        if (ignoreCase ? sameText(t, v) : t == v)
            return k;
    }
    return -1;
}

void fnIndexStr(VM &, Cell *a) { a[0].i = indexIn(a[1], a[2], false); }
void fnIndexText(VM &, Cell *a) { a[0].i = indexIn(a[1], a[2], true); }
void fnMatchStr(VM &, Cell *a) { a[0].i = indexIn(a[1], a[2], false) >= 0; }
void fnMatchText(VM &, Cell *a) { a[0].i = indexIn(a[1], a[2], true) >= 0; }

// Doubles each quote inside and adds one at both ends: "it's" with ' gives "'it''s'".
void fnAnsiQuotedStr(VM &, Cell *a)
{
    const char q = char(a[2].i);
    std::string r(1, q);
    for (char c : sv(a[1])) {
        r += c;
        if (c == q)
            r += q;
    }
    r += q;
    setStr(a[0], r);
}

// The text between the quotes with doubled quotes made single; text that does not start
// with the quote comes back as it is.
void fnAnsiDequotedStr(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    const char q = char(a[2].i);
    // Both when the text does not start with the quote and when it is never closed, the text comes
    // back unchanged.
    if (s.empty() || s[0] != q) {
        setStr(a[0], s);
        return;
    }
    std::string r;
    size_t i = 1;
    bool closed = false;
    while (i < s.size()) {
        // A doubled quote is one quote of the text; a single one closes it, and anything after
        // that is left out: "'it''s' x" gives "it's".
        if (s[i] == q) {
            if (i + 1 < s.size() && s[i + 1] == q) {
                r += q;
                i += 2;
                continue;
            }
            closed = true;
            break;
        }
        r += s[i++];
    }
    if (!closed) {
        setStr(a[0], s);
        return;
    }
    setStr(a[0], r);
}

void fnStuffString(VM &, Cell *a)
{
    const std::string_view s = sv(a[1]);
    // AStart is clamped to 1…length + 1 and ALength to at least 0. ("Hello", 2, 3, "XY") keeps
    // "H", inserts "XY" and goes on after index 4, giving "HXYo".
    const int64_t start = std::clamp<int64_t>(a[2].i, 1, int64_t(s.size()) + 1), len = std::max<int64_t>(a[3].i, 0);
    std::string r(s.substr(0, size_t(start - 1)));
    r += sv(a[4]);
    const int64_t after = start - 1 + len;
    // When the range reaches past the end, nothing of the old tail remains.
    if (after < int64_t(s.size()))
        r += s.substr(size_t(after));
    setStr(a[0], r);
}

void fnSameStr(VM &, Cell *a) { a[0].i = sv(a[1]) == sv(a[2]); }

// Lists the members of a TSysCharSet in byte order, with the bit layout that fnCharInSet reads; a
// nil set gives an empty string.
std::string charsOf(const ArrRep *set)
{
    std::string r;
    for (unsigned v = 0; set && v < 256; ++v)
        if ((set->data[v >> 6].i >> (v & 63)) & 1)
            r += char(v);
    return r;
}

// Breaks after the last break character that keeps a line within MaxCol (a longer word
// stays whole); a line break already in the text starts a new line; quoted text is never split.
std::string wrapText(std::string_view line, std::string_view brk, std::string_view breakChars, int64_t maxCol)
{
    const auto inCharSet = [](std::string_view set, char c) { return set.find(c) != std::string_view::npos; };
    constexpr size_t none = std::string_view::npos;
    std::string out;
    // linePos is where the current output line starts, and breakPos is the last character after
    // which it may break.
    size_t pos = 0, linePos = 0, breakPos = none;
    char quote = 0;
    while (pos < line.size()) {
        const char c = line[pos];
        bool existing = false;
        // BreakStr that is already in the text forces a line to end just after it, with no
        // BreakStr added, but only outside quotes.
        if (!quote && !brk.empty() && line.substr(pos, brk.size()) == brk) {
            existing = true;
            // pos is left on the last character of BreakStr, and the shared ++pos below steps past
            // it.
            pos += brk.size() - 1;
            breakPos = pos;
        } else if (inCharSet(breakChars, c)) {
            // A break character inside quotes is still passed over but never becomes a break
            // point.
            if (!quote)
                breakPos = pos;
        } else if (c == '\'' || c == '"') {
            if (c == quote)
                quote = 0;
            else if (!quote)
                quote = c;
        }
        ++pos;
        // The line goes on while inside quotes, while it fits in MaxCol, or while there is no
        // break point yet; a long word therefore runs past MaxCol until the next break character.
        if (quote || (!existing && (int64_t(pos - linePos) <= maxCol || breakPos == none)))
            continue;
        // The line ends with its break character: "aaa bbb ccc" with MaxCol 5 and " " becomes "aaa
        // \nbbb \nccc".
        out.append(line.substr(linePos, breakPos - linePos + 1));
        linePos = breakPos + 1;
        if (!existing) {
            // Break characters at the start of the next line are skipped, and BreakStr is added
            // only when text follows.
            while (linePos < line.size() && inCharSet(breakChars, line[linePos]))
                ++linePos;
            if (linePos < line.size())
                out.append(brk);
        }
        // The scan goes back to the new line's start, so the characters after the break are read
        // again for the next line.
        pos = linePos;
        breakPos = none;
    }
    out.append(line.substr(std::min(linePos, line.size())));
    return out;
}

void fnWrapText(VM &, Cell *a) { setStr(a[0], wrapText(sv(a[1]), sv(a[2]), charsOf(a[3].a), a[4].i)); }

// The short overload breaks with "\n" at blanks, hyphens and tabs.
void fnWrapText2(VM &, Cell *a) { setStr(a[0], wrapText(sv(a[1]), "\n", " -\t", a[2].i)); }

void fnSetString(VM &, Cell *a)
{
    const std::string_view s = sv(a[2]);
    // Len is clamped to 0…the Buffer length, so a longer Len copies only the whole Buffer.
    setStr(*a[1].ref, s.substr(0, size_t(std::clamp<int64_t>(a[3].i, 0, int64_t(s.size())))));
}

// FillChar over a string or a block of simple cells; Count is in bytes of the elements.
void fnFillChar(VM &, Cell *a)
{
    Cell &c = *a[1].ref;
    // Size is the byte size of one element, and 0 stands for a string; Count 10 with Size 4 fills
    // 2 cells.
    const int64_t count = a[2].i, value = a[3].i & 255, size = a[4].i;
    if (count <= 0)
        return;
    if (size == 0) { // a string
        // Only bytes that already exist are filled; the string never grows.
        const int64_t n = std::min<int64_t>(count, strLen(c.s));
        if (n > 0)
            std::memset(strUnique(c)->data, int(value), size_t(n));
        return;
    }
    ArrRep *b = c.a;
    if (!b)
        return;
    // Repeats the byte in each of the Size low bytes of a cell: value 0xAB with Size 2 gives
    // 0xABAB.
    int64_t cellValue = 0;
    for (int64_t k = 0; k < size; ++k)
        cellValue |= value << (8 * k);
    // For 8-byte cells the byte is spread by multiplying it by 0x0101010101010101.
    if (size == 8 && value)
        cellValue = value * 0x0101010101010101LL;
    const int64_t n = std::min<int64_t>(b->len, count / size);
    for (int64_t k = 0; k < n; ++k)
        b->data[k].i = cellValue;
}

void fnAbort(VM &, Cell *) { rtFail(ErrException, "EAbort", "Operation aborted"); }

void fnAssert(VM &, Cell *a)
{
    // An empty Msg is replaced by "Assertion failed".
    if (!a[1].i)
        rtFail(ErrException, "EAssertionFailed", strLen(a[2].s) ? strStd(a[2].s) : std::string("Assertion failed"));
}

// The exception now being handled is the top of excStack, with 0 (nil) outside any handler.
void fnExceptObject(VM &vm, Cell *a) { a[0].i = vm.excStack.empty() ? 0 : vm.excStack.back(); }

void fnStringReplace(VM &, Cell *a)
{
    const ArrRep *flags = a[4].a;
    // TReplaceFlags as a bit set: bit 0 replaces every match and bit 1 ignores case. Without bit 0
    // only the first match is replaced; a nil set means the first match, with case.
    const bool all = flags && (flags->data[0].i & 1), ignoreCase = flags && (flags->data[0].i & 2);
    setStr(a[0], replaceText(sv(a[1]), sv(a[2]), sv(a[3]), ignoreCase, all));
}

} // namespace

void registerUtilRoutines(Compiler &c)
{
    // Val has three overloads, chosen by the type of V. _FillChar takes the element size as Size,
    // with 0 for a string (see fnFillChar).
    static const NativeDecl table[] = {
        {"function TryStrToInt(S: string; var Value: Integer): Boolean", fnTryStrToInt},
        {"function TryStrToInt64(S: string; var Value: Int64): Boolean", fnTryStrToInt64},
        {"function TryStrToFloat(S: string; var Value: Double): Boolean", fnTryStrToFloat},
        {"function TryStrToDate(S: string; var Value: TDateTime): Boolean", fnTryStrToDT<0>},
        {"function TryStrToTime(S: string; var Value: TDateTime): Boolean", fnTryStrToDT<1>},
        {"function TryStrToDateTime(S: string; var Value: TDateTime): Boolean", fnTryStrToDT<2>},
        {"procedure Val(S: string; var V: Integer; var Code: Integer)", fnValI32},
        {"procedure Val(S: string; var V: Int64; var Code: Integer)", fnValI},
        {"procedure Val(S: string; var V: Double; var Code: Integer)", fnValF},
        {"procedure _StrI(V: Int64; W, P: Integer; var S: string)", fnStrI},
        {"procedure _StrF(V: Extended; W, P: Integer; var S: string)", fnStrF},
        {"function ExtractFileName(FileName: string): string", fnExtractFileName},
        {"function ExtractFilePath(FileName: string): string", fnExtractFilePath},
        {"function ExtractFileDir(FileName: string): string", fnExtractFileDir},
        {"function ExtractFileExt(FileName: string): string", fnExtractFileExt},
        {"function ChangeFileExt(FileName, Extension: string): string", fnChangeFileExt},
        {"function IncludeTrailingPathDelimiter(S: string): string", fnIncludeTrailingDelim},
        {"function IncludeTrailingBackslash(S: string): string", fnIncludeTrailingDelim},
        {"function ExcludeTrailingPathDelimiter(S: string): string", fnExcludeTrailingDelim},
        {"function ExcludeTrailingBackslash(S: string): string", fnExcludeTrailingDelim},
        {"function IncDay(D: TDateTime; N: Integer = 1): TDateTime", fnIncDay},
        {"function IncWeek(D: TDateTime; N: Integer = 1): TDateTime", fnIncWeek},
        {"function IncMonth(D: TDateTime; N: Integer = 1): TDateTime", fnIncMonth},
        {"function IncYear(D: TDateTime; N: Integer = 1): TDateTime", fnIncYear},
        {"function IncHour(D: TDateTime; N: Int64 = 1): TDateTime", fnIncHour},
        {"function IncMinute(D: TDateTime; N: Int64 = 1): TDateTime", fnIncMinute},
        {"function IncSecond(D: TDateTime; N: Int64 = 1): TDateTime", fnIncSecond},
        {"function YearOf(D: TDateTime): Word", fnDatePart<0>},
        {"function MonthOf(D: TDateTime): Word", fnDatePart<1>},
        {"function DayOf(D: TDateTime): Word", fnDatePart<2>},
        {"function HourOf(D: TDateTime): Word", fnTimePart<0>},
        {"function MinuteOf(D: TDateTime): Word", fnTimePart<1>},
        {"function SecondOf(D: TDateTime): Word", fnTimePart<2>},
        {"function DaysBetween(ANow, AThen: TDateTime): Integer", fnDaysBetween},
        {"function DaysInAMonth(AYear, AMonth: Word): Word", fnDaysInAMonth},
        {"function DaysInMonth(D: TDateTime): Word", fnDaysInMonth},
        {"function EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond: Word): TDateTime", fnEncodeDateTime},
        {"function RoundTo(AValue: Double; ADigit: Integer): Double", fnRoundTo},
        {"function SimpleRoundTo(AValue: Double; ADigit: Integer = -2): Double", fnSimpleRoundTo},
        {"function IntPower(Base: Double; Exponent: Integer): Double", fnIntPower},
        {"function Log10(X: Double): Double", fnLog10},
        {"function Log2(X: Double): Double", fnLog2},
        {"function LogN(Base, X: Double): Double", fnLogN},
        {"function Hypot(X, Y: Double): Double", fnHypot},
        {"function ArcSin(X: Double): Double", fnArcSin},
        {"function ArcCos(X: Double): Double", fnArcCos},
        {"function ArcTan2(Y, X: Double): Double", fnArcTan2},
        {"function InRange(AValue, AMin, AMax: Int64): Boolean", fnInRangeI},
        {"function InRange(AValue, AMin, AMax: Double): Boolean", fnInRangeF},
        {"function EnsureRange(AValue, AMin, AMax: Int64): Int64", fnEnsureRangeI},
        {"function EnsureRange(AValue, AMin, AMax: Double): Double", fnEnsureRangeF},
        {"function Sign(AValue: Int64): Integer", fnSignI},
        {"function Sign(AValue: Double): Integer", fnSignF},
        {"function IsZero(A: Double; Epsilon: Double = 0): Boolean", fnIsZero},
        {"function SameValue(A, B: Double; Epsilon: Double = 0): Boolean", fnSameValue},
        {"function IsNan(A: Double): Boolean", fnIsNan},
        {"function IsInfinite(A: Double): Boolean", fnIsInfinite},
        {"function Sum(Data: array of Double): Double", fnSum},
        {"function SumInt(Data: array of Integer): Integer", fnSumInt},
        {"function Mean(Data: array of Double): Double", fnMean},
        {"function MaxValue(Data: array of Double): Double", fnExtremeValue<true>},
        {"function MinValue(Data: array of Double): Double", fnExtremeValue<false>},
        {"function IfThen(AValue: Boolean; ATrue: string; AFalse: string = ''): string", fnIfThenS},
        {"function IfThen(AValue: Boolean; ATrue: Int64; AFalse: Int64 = 0): Int64", fnIfThenI},
        {"function IfThen(AValue: Boolean; ATrue: Double; AFalse: Double = 0): Double", fnIfThenF},
        {"function AnsiIndexStr(AText: string; AValues: array of string): Integer", fnIndexStr},
        {"function AnsiIndexText(AText: string; AValues: array of string): Integer", fnIndexText},
        {"function IndexStr(AText: string; AValues: array of string): Integer", fnIndexStr},
        {"function IndexText(AText: string; AValues: array of string): Integer", fnIndexText},
        {"function AnsiMatchStr(AText: string; AValues: array of string): Boolean", fnMatchStr},
        {"function AnsiMatchText(AText: string; AValues: array of string): Boolean", fnMatchText},
        {"function MatchStr(AText: string; AValues: array of string): Boolean", fnMatchStr},
        {"function MatchText(AText: string; AValues: array of string): Boolean", fnMatchText},
        {"function AnsiQuotedStr(S: string; Quote: Char): string", fnAnsiQuotedStr},
        {"function AnsiDequotedStr(S: string; AQuote: Char): string", fnAnsiDequotedStr},
        {"function StuffString(AText: string; AStart, ALength: Integer; ASubText: string): string", fnStuffString},
        {"function SameStr(S1, S2: string): Boolean", fnSameStr},
        {"function WrapText(Line, BreakStr: string; BreakChars: TSysCharSet; MaxCol: Integer): string", fnWrapText},
        {"function WrapText(Line: string; MaxCol: Integer = 45): string", fnWrapText2},
        {"procedure SetString(var S: string; Buffer: string; Len: Integer)", fnSetString},
        {"procedure _FillChar(var X: Int64; Count, Value, Size: Integer)", fnFillChar},
        {"procedure Abort", fnAbort},
        {"procedure Assert(Condition: Boolean; Msg: string = '')", fnAssert},
        {"function ExceptObject: TObject", fnExceptObject},
        {"function StringReplace(S, OldPattern, NewPattern: string; Flags: TReplaceFlags): string", fnStringReplace},
    };
    addNatives(c, table);
}

} // namespace vgc::pascal
