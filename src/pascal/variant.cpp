// Variant values and the routines the compiler calls for Variant conversions and operators.
// The error classes and texts are those Free Pascal's Variants unit raises, so scripts that
// catch them behave alike.

#include "pascal/variant.h"

#include "pascal/vm.h"

#include <cmath>

namespace vgc::pascal {

std::string scriptDateText(VM &vm, double dt, int what);

namespace {

// Allocates a heap variant of kind HK_VAR holding one reference for the caller. The payload is
// zeroed through its integer member, and the make functions below then fill v.i, v.d or v.s.
VarRep *varAlloc(uint16_t vt)
{
    auto *v = static_cast<VarRep *>(heapAlloc(sizeof(VarRep)));
    v->rc = 1;
    v->kind = HK_VAR;
    v->vt = vt;
    v->v.i = 0;
    return v;
}

// Gives the type name shown in cast error texts; any code not listed here shows as "Unknown".
const char *codeName(uint16_t vt)
{
    switch (vt) {
    case vcEmpty: return "Empty";
    case vcNull: return "Null";
    case vcSmallint: return "SmallInt";
    case vcInteger: return "Integer";
    case vcSingle: return "Single";
    case vcDouble: return "Double";
    case vcCurrency: return "Currency";
    case vcDate: return "Date";
    case vcBoolean: return "Boolean";
    case vcShortInt: return "ShortInt";
    case vcByte: return "Byte";
    case vcWord: return "Word";
    case vcLongWord: return "LongWord";
    case vcInt64: return "Int64";
    case vcString: return "String";
    default: return "Unknown";
    }
}

[[noreturn]] void castError(uint16_t from, const char *to)
{
    rtFail(ErrConvert, "EVariantTypeCastError",
           std::string("Could not convert variant of type (") + codeName(from) + ") into type (" + to + ")");
}

// Raised when a value cannot take part as a number, such as text that parses as neither integer
// nor real, or a Null or unlisted code reaching toNum.
[[noreturn]] void invalidCast() { rtFail(ErrConvert, "EVariantError", "Invalid variant type cast"); }

std::string_view text(const VarRep *v) { return strView(v->v.s); }

// An ASCII case-insensitive match: lengths are compared first, then each byte is lowered as
// unsigned char so bytes above 127 are not passed to tolower as negative values.
bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A number read from a string variant: whole numbers stay integers.
struct Num
{
    // isReal selects which of i or d holds the value; real() reads either one as a double.
    bool isReal = false;
    int64_t i = 0;
    double d = 0;
    double real() const { return isReal ? d : double(i); }
};

// The integer parse is tried first, so "12" gives the integer 12 and "1.5" falls through to
// parseReal. The function returns false when neither parser accepts the text.
bool numFromText(std::string_view s, Num &n)
{
    if (parseInt(s, n.i)) {
        n.isReal = false;
        return true;
    }
    if (parseReal(s, n.d)) {
        n.isReal = true;
        return true;
    }
    return false;
}

// Empty yields the default Num, the integer 0, and a Boolean True yields -1.
Num toNum(const VarRep *v)
{
    Num n;
    const uint16_t vt = varCode(v);
    if (vt == vcEmpty)
        return n;
    if (isIntCode(vt))
        n.i = v->v.i;
    else if (isRealCode(vt)) {
        n.isReal = true;
        n.d = v->v.d;
    } else if (vt == vcBoolean)
        n.i = v->v.i ? -1 : 0;
    else if (vt == vcString) {
        // Text takes part in arithmetic as a Double, as in Delphi.
        if (!numFromText(text(v), n))
            invalidCast();
        // Text always ends up real: "7" parses as the integer 7 and is turned into 7.0. So '7' + 1
        // takes the real path in arith and gives the Double 8.
        n.d = n.real();
        n.isReal = true;
    } else
        invalidCast();
    return n;
}

int64_t realToInt(double d)
{
    // nearbyint rounds in the current rounding mode. The range test is written so that NaN also
    // fails, and its upper bound is exclusive because 2^63 itself does not fit in int64.
    const double r = std::nearbyint(d);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        rtFail(ErrRange, "EVariantError", "Variant overflow");
    return int64_t(r);
}

// Integers of 32 bits or less give an Integer result while it fits, as Delphi widens on overflow.
VarRep *intResult(int64_t r, uint16_t a, uint16_t b)
{
    // Example: Integer 2000000000 + Integer 2000000000 = 4000000000 does not fit 32 bits, so the
    // result is Int64. An Int64 or LongWord operand always gives Int64.
    const bool small = a != vcInt64 && a != vcLongWord && b != vcInt64 && b != vcLongWord;
    return varMakeInt(r, small && r >= INT32_MIN && r <= INT32_MAX ? vcInteger : vcInt64);
}

// Takes over the reference held by v and drops the reference the cell held before; a null v leaves
// the cell Empty.
void setVar(Cell &c, VarRep *v)
{
    void *old = c.p;
    c.p = v;
    release(old);
}

// Reads a cell as a variant without changing its reference count.
const VarRep *arg(const Cell &c) { return static_cast<const VarRep *>(c.p); }

// The cases are tried in order: Null, then Empty with Empty, then text concatenation, then Boolean
// logic, then numbers.
VarRep *arith(const VarRep *a, const VarRep *b, Tok op)
{
    const uint16_t ta = varCode(a), tb = varCode(b);
    if (ta == vcNull || tb == vcNull)
        return varMakeNull();
    // Two Empties give a null pointer, the same value Unassigned stores.
    if (ta == vcEmpty && tb == vcEmpty)
        return nullptr;
    // Only text and Empty concatenate, with Empty taken as ''. So '1' + '2' gives '12', while '1'
    // + 2 goes on to the numeric path and gives the Double 3.
    if (op == Tok::Plus && (ta == vcString || ta == vcEmpty) && (tb == vcString || tb == vcEmpty)) {
        const std::string_view x = ta == vcString ? text(a) : std::string_view(), y = tb == vcString ? text(b) : std::string_view();
        VarRep *r = varAlloc(vcString);
        r->v.s = strConcat(x, y);
        return r;
    }
    // When either side is Boolean, and, or and xor are logical, and the other side goes through
    // varToBool; for example, the text 'TRUE' counts as true.
    if ((op == Tok::KwAnd || op == Tok::KwOr || op == Tok::KwXor) && (ta == vcBoolean || tb == vcBoolean)) {
        const bool x = varToBool(a), y = varToBool(b);
        return varMakeBool(op == Tok::KwAnd ? (x && y) : op == Tok::KwOr ? (x || y) : (x != y));
    }
    const Num x = toNum(a), y = toNum(b);
    // Division with / is always real, and a zero divisor fails before dividing, even for 0 / 0.
    if (op == Tok::Slash) {
        if (y.real() == 0)
            rtFail(ErrDivByZero, "EZeroDivide", "Division by zero");
        return varMakeReal(x.real() / y.real());
    }
    // These operators work on integers only; any real operand is rounded by realToInt below.
    const bool intOnly = op == Tok::KwDiv || op == Tok::KwMod || op == Tok::KwAnd || op == Tok::KwOr || op == Tok::KwXor
        || op == Tok::KwShl || op == Tok::KwShr;
    if (!intOnly && (x.isReal || y.isReal)) {
        const double p = x.real(), q = y.real();
        const double r = op == Tok::Plus ? p + q : op == Tok::Minus ? p - q : p * q;
        // A date moved by a number stays a date; the distance of two dates is a number.
        const bool date = (ta == vcDate) != (tb == vcDate) && op != Tok::Star;
        return varMakeReal(r, date ? vcDate : vcDouble);
    }
    // Example: 7.6 div 2 rounds 7.6 to 8 and gives 4.
    const int64_t p = x.isReal ? realToInt(x.d) : x.i, q = y.isReal ? realToInt(y.d) : y.i;
    int64_t r = 0;
    switch (op) {
    case Tok::Plus:
        // Overflow of +, - or * gives a Double instead of failing.
        if (__builtin_add_overflow(p, q, &r))
            return varMakeReal(double(p) + double(q));
        break;
    case Tok::Minus:
        if (__builtin_sub_overflow(p, q, &r))
            return varMakeReal(double(p) - double(q));
        break;
    case Tok::Star:
        if (__builtin_mul_overflow(p, q, &r))
            return varMakeReal(double(p) * double(q));
        break;
    case Tok::KwDiv:
    case Tok::KwMod:
        if (q == 0)
            rtFail(ErrDivByZero, "EDivByZero", "Division by zero");
        // A divisor of -1 is handled apart because INT64_MIN / -1 overflows in C++. The negation
        // goes through uint64_t and wraps, so INT64_MIN div -1 gives INT64_MIN, and any value mod
        // -1 gives 0.
        r = q == -1 ? (op == Tok::KwDiv ? int64_t(0 - uint64_t(p)) : 0) : (op == Tok::KwDiv ? p / q : p % q);
        break;
    case Tok::KwAnd: r = p & q; break;
    case Tok::KwOr: r = p | q; break;
    case Tok::KwXor: r = p ^ q; break;
    // The shift count keeps only its low six bits, so shl 64 leaves p unchanged. Shifts are done
    // unsigned, so shr fills with zeros: -1 shr 60 gives 15.
    case Tok::KwShl: r = int64_t(uint64_t(p) << (q & 63)); break;
    case Tok::KwShr: r = int64_t(uint64_t(p) >> (q & 63)); break;
    default: rtFail(ErrInvalidOp, "EVariantError", "Invalid variant operation");
    }
    // Text has already become real in toNum, so it reaches this line only through the integer-only
    // operators; it is sized as Integer here.
    return intResult(r, ta == vcString ? uint16_t(vcInteger) : ta, tb == vcString ? uint16_t(vcInteger) : tb);
}

// Returns -1, 0 or 1.
int compare(const VarRep *a, const VarRep *b)
{
    const uint16_t ta = varCode(a), tb = varCode(b);
    // Text is compared only when at least one side is a String and the other side is a String or
    // Empty. The comparison is byte-wise and case-sensitive, with Empty as ''.
    if ((ta == vcString || tb == vcString) && (ta == vcString || ta == vcEmpty) && (tb == vcString || tb == vcEmpty)) {
        const std::string_view x = ta == vcString ? text(a) : std::string_view(), y = tb == vcString ? text(b) : std::string_view();
        const int c = x.compare(y);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == vcBoolean && tb == vcBoolean)
        return a->v.i == b->v.i ? 0 : (a->v.i ? 1 : -1);
    const Num x = toNum(a), y = toNum(b);
    // Two integers compare as int64, so values above 2^53 that a double would round together stay
    // distinct.
    if (!x.isReal && !y.isReal)
        return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
    const double p = x.real(), q = y.real();
    return p < q ? -1 : (p > q ? 1 : 0);
}

// ---- natives: a[0] is the result, the arguments follow

void fnFromInt(VM &, Cell *a) { setVar(a[0], varMakeInt(a[1].i, uint16_t(a[2].i))); }
// The second argument gives the variant code to store, so one routine serves every real code.
void fnFromReal(VM &, Cell *a) { setVar(a[0], varMakeReal(a[1].d, uint16_t(a[2].i))); }
void fnFromBool(VM &, Cell *a) { setVar(a[0], varMakeBool(a[1].i != 0)); }
void fnFromStr(VM &, Cell *a) { setVar(a[0], varMakeStr(strView(a[1].s))); }
void fnToInt(VM &, Cell *a) { a[0].i = varToInt(arg(a[1])); }
void fnToReal(VM &, Cell *a) { a[0].d = varToReal(arg(a[1])); }
void fnToBool(VM &, Cell *a) { a[0].i = varToBool(arg(a[1])); }

void fnToStr(VM &vm, Cell *a) { setStr(a[0], varToStr(vm, arg(a[1]))); }

void fnToChar(VM &vm, Cell *a)
{
    const std::string s = varToStr(vm, arg(a[1]));
    // Takes the first byte of the text, or 0 when the text is empty.
    a[0].i = s.empty() ? 0 : static_cast<unsigned char>(s[0]);
}

void fnOp(VM &, Cell *a) { setVar(a[0], arith(arg(a[1]), arg(a[2]), Tok(a[3].i))); }

void fnCmp(VM &, Cell *a)
{
    const VarRep *x = arg(a[1]), *y = arg(a[2]);
    const Tok op = Tok(a[3].i);
    if (varCode(x) == vcNull || varCode(y) == vcNull) {
        // Null equals only Null and orders with nothing.
        const bool same = varCode(x) == varCode(y);
        // With a Null operand, = holds only when both sides are Null, <> holds otherwise, and
        // every ordering test is false.
        a[0].i = op == Tok::Eq ? same : op == Tok::Ne ? !same : false;
        return;
    }
    a[0].i = compareResult(op, compare(x, y));
}

void fnNeg(VM &, Cell *a)
{
    const VarRep *v = arg(a[1]);
    const uint16_t vt = varCode(v);
    if (vt == vcNull || vt == vcEmpty) {
        setVar(a[0], vt == vcNull ? varMakeNull() : nullptr);
        return;
    }
    const Num n = toNum(v);
    // A real keeps its own code, and a real that came from text becomes a Double. INT64_MIN is
    // negated as a real because its negation does not fit in int64.
    if (n.isReal)
        setVar(a[0], varMakeReal(-n.d, isRealCode(vt) ? vt : uint16_t(vcDouble)));
    else if (n.i == INT64_MIN)
        setVar(a[0], varMakeReal(-double(n.i)));
    else
        setVar(a[0], varMakeInt(-n.i, isIntCode(vt) ? vt : uint16_t(vcInteger)));
}

void fnNot(VM &, Cell *a)
{
    const VarRep *v = arg(a[1]);
    const uint16_t vt = varCode(v);
    if (vt == vcNull)
        setVar(a[0], varMakeNull());
    else if (vt == vcBoolean)
        setVar(a[0], varMakeBool(!v->v.i));
    else if (vt == vcString && (equalsNoCase(text(v), "true") || equalsNoCase(text(v), "false")))
        setVar(a[0], varMakeBool(!varToBool(v)));
    else
        setVar(a[0], intResult(~toNum(v).i, isIntCode(vt) ? vt : uint16_t(vcInteger), vcInteger));
}

void fnNull(VM &, Cell *a) { setVar(a[0], varMakeNull()); }
void fnUnassigned(VM &, Cell *a) { setVar(a[0], nullptr); }
void fnVarType(VM &, Cell *a) { a[0].i = varCode(arg(a[1])); }
void fnVarIsNull(VM &, Cell *a) { a[0].i = varCode(arg(a[1])) == vcNull; }
void fnVarIsEmpty(VM &, Cell *a) { a[0].i = varCode(arg(a[1])) == vcEmpty; }
void fnVarIsNumeric(VM &, Cell *a) { a[0].i = isIntCode(varCode(arg(a[1]))) || isRealCode(varCode(arg(a[1]))); }
void fnVarIsStr(VM &, Cell *a) { a[0].i = varCode(arg(a[1])) == vcString; }

void fnVarToStrDef(VM &vm, Cell *a)
{
    const VarRep *v = arg(a[1]);
    // For Null, the default text is returned, with an added reference because a[0] will own it.
    // Otherwise a new string is made; the old result is released only after the new one is stored.
    StrRep *s = varCode(v) == vcNull ? (retain(a[2].p), a[2].s) : strMake(varToStr(vm, v));
    void *old = a[0].p;
    a[0].s = s;
    release(old);
}

void fnVarToStr(VM &vm, Cell *a)
{
    const VarRep *v = arg(a[1]);
    // Null gives '' here instead of the cast error that varToStr raises.
    setStr(a[0], varCode(v) == vcNull ? std::string() : varToStr(vm, v));
}

} // namespace

VarRep *varMakeInt(int64_t v, uint16_t vt)
{
    VarRep *r = varAlloc(vt);
    r->v.i = v;
    return r;
}

VarRep *varMakeReal(double v, uint16_t vt)
{
    VarRep *r = varAlloc(vt);
    r->v.d = v;
    return r;
}

VarRep *varMakeBool(bool v)
{
    VarRep *r = varAlloc(vcBoolean);
    r->v.i = v;
    return r;
}

VarRep *varMakeStr(std::string_view v)
{
    VarRep *r = varAlloc(vcString);
    r->v.s = strMake(v);
    return r;
}

VarRep *varMakeNull() { return varAlloc(vcNull); }

int64_t varToInt(const VarRep *v)
{
    const uint16_t vt = varCode(v);
    // Null cannot become a number and raises the cast error with target Int64.
    if (vt == vcNull)
        castError(vt, "Int64");
    int64_t i;
    // Integer text is parsed directly, so '9007199254740993' stays exact instead of passing
    // through the double that toNum would make of it.
    if (vt == vcString && parseInt(text(v), i))
        return i;
    const Num n = toNum(v);
    return n.isReal ? realToInt(n.d) : n.i;
}

double varToReal(const VarRep *v)
{
    const uint16_t vt = varCode(v);
    if (vt == vcNull)
        castError(vt, "Double");
    return toNum(v).real();
}

bool varToBool(const VarRep *v)
{
    const uint16_t vt = varCode(v);
    if (vt == vcNull)
        castError(vt, "Boolean");
    // The texts 'true' and 'false' match in any case; any other value is true when it is non-zero,
    // so Empty and '0' are false, and non-numeric text fails in toNum.
    if (vt == vcString) {
        if (equalsNoCase(text(v), "true"))
            return true;
        if (equalsNoCase(text(v), "false"))
            return false;
    }
    return toNum(v).real() != 0;
}

// Returns false for Null and for unlisted codes. A Date comes out here as its plain number through
// formatReal, whereas varToStr formats Dates itself before reaching this function.
bool varTryText(const VarRep *v, std::string &out)
{
    const uint16_t vt = varCode(v);
    if (vt == vcEmpty)
        out.clear();
    else if (vt == vcString)
        out = std::string(text(v));
    else if (isIntCode(vt))
        out = std::to_string(v->v.i);
    else if (isRealCode(vt))
        out = formatReal(v->v.d);
    else if (vt == vcBoolean)
        out = v->v.i ? "True" : "False";
    else
        return false;
    return true;
}

// Unlike toNum, this reports failure through its result: Null, unlisted codes and non-numeric text
// return false instead of raising. True gives -1.
bool varTryReal(const VarRep *v, double &out)
{
    const uint16_t vt = varCode(v);
    Num n;
    if (vt == vcEmpty)
        out = 0;
    else if (isIntCode(vt) || vt == vcBoolean)
        out = vt == vcBoolean ? (v->v.i ? -1 : 0) : double(v->v.i);
    else if (isRealCode(vt))
        out = v->v.d;
    else if (vt == vcString && numFromText(text(v), n))
        out = n.real();
    else
        return false;
    return true;
}

std::string varToStr(VM &vm, const VarRep *v)
{
    const uint16_t vt = varCode(v);
    // Dates are handed to scriptDateText before the generic text conversion.
    if (vt == vcDate)
        return scriptDateText(vm, v->v.d, 2);
    std::string s;
    if (!varTryText(v, s))
        castError(vt, "String");
    return s;
}

void registerVariantRoutines(Compiler &c)
{
    // Each entry pairs a script-level signature with its native routine; VarIsClear and VarIsEmpty
    // share fnVarIsEmpty.
    static const NativeDecl table[] = {
        {"function _VarFromInt(V: Int64; T: Integer): Variant", fnFromInt},
        {"function _VarFromReal(V: Double; T: Integer): Variant", fnFromReal},
        {"function _VarFromBool(V: Boolean): Variant", fnFromBool},
        {"function _VarFromStr(V: string): Variant", fnFromStr},
        {"function _VarToInt(V: Variant): Int64", fnToInt},
        {"function _VarToReal(V: Variant): Double", fnToReal},
        {"function _VarToBool(V: Variant): Boolean", fnToBool},
        {"function _VarToStr(V: Variant): string", fnToStr},
        {"function _VarToChar(V: Variant): Char", fnToChar},
        {"function _VarOp(A, B: Variant; Op: Integer): Variant", fnOp},
        {"function _VarCmp(A, B: Variant; Op: Integer): Boolean", fnCmp},
        {"function _VarNeg(V: Variant): Variant", fnNeg},
        {"function _VarNot(V: Variant): Variant", fnNot},
        {"function Null: Variant", fnNull},
        {"function Unassigned: Variant", fnUnassigned},
        {"function VarType(V: Variant): Integer", fnVarType},
        {"function VarIsNull(V: Variant): Boolean", fnVarIsNull},
        {"function VarIsEmpty(V: Variant): Boolean", fnVarIsEmpty},
        {"function VarIsClear(V: Variant): Boolean", fnVarIsEmpty},
        {"function VarIsNumeric(V: Variant): Boolean", fnVarIsNumeric},
        {"function VarIsStr(V: Variant): Boolean", fnVarIsStr},
        {"function VarToStr(V: Variant): string", fnVarToStr},
        {"function VarToStrDef(V: Variant; Default: string): string", fnVarToStrDef},
    };
    addNatives(c, table);
}

} // namespace vgc::pascal
