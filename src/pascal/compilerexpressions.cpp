// Expressions: parsed into typed trees, checked, converted and folded.

#include "pascal/compilerimpl.h"

namespace vgc::pascal {

// ================================================================ expressions

int64_t Compiler::constOrdinal(Expr *e)
{
    // Only an integer literal node counts as an ordinal constant here, so a constant Char, Boolean
    // or enum value passes only if its node is an IntK literal; any expression still unfolded at
    // this point is rejected.
    if (e->k != EK::IntK)
        fail(ErrCompile, e->pos, "Ordinal constant expected");
    return e->i;
}

static bool isNumT(const Type *t) { return t->kind == TK::Int || t->kind == TK::Real; }

// Real dominates, then 64-bit width, and everything else widens to Integer. For example, Byte with
// Int64 gives Int64, Word with Byte gives Integer, and Integer with Double gives the real type.
Type *Compiler::commonNumeric(Type *a, Type *b)
{
    if (a->kind == TK::Real || b->kind == TK::Real)
        return tReal;
    if (is64(a) || is64(b))
        return tInt64;
    return tInt;
}

// Decides implicit assignment compatibility, looking both at the source type and, for
// constructors, nil and routine references, at the node kind of the expression. Variant and the
// untyped pointer type accept anything; every other target checks its own rule below.
bool Compiler::assignable(Type *to, Expr *e)
{
    Type *from = e->t;
    if (to == from)
        return true;
    if (to->kind == TK::Variant || to == tPointer)
        return true;
    switch (to->kind) {
    case TK::Int:
        return from->kind == TK::Int || from->kind == TK::Variant;
    case TK::Real:
        return isNumT(from) || from->kind == TK::Variant;
    case TK::Char:
        return from->kind == TK::Char || from->kind == TK::Variant;
    case TK::Bool:
        return from->kind == TK::Bool || from->kind == TK::Variant;
    case TK::Enum:
        // Two enum types match when they share the same name list, or when one is the base of the
        // other, as with a subrange of an enum.
        return from->kind == TK::Enum && (from->enumNames == to->enumNames || from->base == to || to->base == from);
    case TK::Str:
        return from->kind == TK::Str || from->kind == TK::Char || from->kind == TK::Variant;
    case TK::Set:
        // A bracket constructor is accepted before its set type is known; coerce later gives it
        // the target type.
        return from->kind == TK::Set || e->k == EK::SetCons;
    case TK::Record:
        return from == to || (from->kind == TK::Record && from->desc == to->desc);
    case TK::Array:
        // Static arrays need the same element type and the same element count, not the same
        // bounds. For example, array[0..4] and array[1..5] of one base are compatible.
        return from->kind == TK::Array && from->base == to->base && from->hi - from->lo == to->hi - to->lo;
    case TK::DynArray:
        // A bracket constructor may stand for a dynamic-array literal, so it is accepted here as
        // well.
        return from->kind == TK::Nil || (from->kind == TK::DynArray && from->base == to->base) || (e->k == EK::SetCons);
    case TK::OpenArray:
        return ((from->kind == TK::DynArray || from->kind == TK::Array || from->kind == TK::OpenArray) && from->base == to->base)
            || e->k == EK::SetCons;
    case TK::ConstArray:
        return e->k == EK::SetCons || from->kind == TK::ConstArray;
    case TK::Class:
        return from->kind == TK::Nil || (from->kind == TK::Class && from->cls->derivesFrom(to->cls));
    case TK::Proc:
        // Procedural targets accept nil, a direct routine reference or the very same type. Beyond
        // that, only the parameter count and whether both are functions are compared here.
        return from->kind == TK::Nil || (from->kind == TK::Proc && (e->k == EK::FuncRef || from == to)
                                         && from->sig->params.size() == to->sig->params.size()
                                         && (from->sig->result == nullptr) == (to->sig->result == nullptr));
    default:
        return false;
    }
}

// Returns e unchanged, or wraps it in conversion nodes that are folded when the operand is
// constant. Unless explicitCast is set, incompatible types fail with a message naming both types,
// '?' standing for an unnamed one. Variant conversions become run-time calls. Fixed-length strings
// are shortened.
Expr *Compiler::coerce(Expr *e, Type *to, int pos, bool explicitCast)
{
    if (!to || e->t == to)
        return e;
    if (!explicitCast && !assignable(to, e))
        fail(ErrTypeMismatch, pos, "Incompatible types: got '" + (e->t->name.empty() ? std::string("?") : e->t->name) + "' expected '"
                                       + (to->name.empty() ? std::string("?") : to->name) + "'");
    // A string type with hi > 0 has a fixed maximum length. A source already fixed and no longer
    // passes as is. Anything else first becomes a plain string and is then cut, so 'Hello world'
    // into a string[5] becomes 'Hello'.
    if (to->kind == TK::Str && to->hi > 0) {
        if (e->t->kind == TK::Str && e->t->hi > 0 && e->t->hi <= to->hi)
            return e;
        return shortened(coerce(e, tStr, pos, explicitCast), to, pos);
    }
    if (to->kind == TK::Variant && e->t->kind != TK::Variant)
        return toVariant(e, pos);
    if (e->t->kind == TK::Variant && to->kind != TK::Variant)
        return fromVariant(e, to, pos);
    Expr *c = nullptr;
    // Builds a conversion of the current e with the given opcode and folds it, so constant
    // operands come back as literals.
    auto conv = [&](int op) {
        c = newExpr(EK::Conv, to, e->pos);
        c->op = op;
        c->a = e;
        return fold(c);
    };
    switch (to->kind) {
    case TK::Real:
        // Integers always go to real first; other ordinals only under an explicit cast. The later
        // checks then see a real-typed node.
        if (e->t->kind == TK::Int || (explicitCast && e->t->isOrdinal()))
            e = conv(OP_I2F);
        if (to->rk == RealK::Single && e->t->kind == TK::Real)
            return conv(OP_F2S);
        if (to->rk == RealK::Currency && e->t->kind == TK::Real)
            return conv(OP_F2C);
        // Any real-to-real change not already expressed as a conversion gets a no-op Conv node, so
        // the tree records the new type without changing the operand node.
        if (e->t != to && e->k != EK::Conv) {
            Expr *x = newExpr(EK::Conv, to, e->pos);
            x->op = OP_NOP;
            x->a = e;
            return x;
        }
        e->t = to;
        return e;
    case TK::Str:
        if (e->t->kind == TK::Char)
            return conv(OP_C2S);
        return e;
    // Picks a truncating opcode by the target width so the run-time value wraps like the target
    // type. Converting to Int64 or between 32-bit-or-smaller integers into Integer needs no code.
    case TK::Int: {
        // Real to integer is refused as an explicit cast; the implicit case was already refused by
        // assignable.
        if (e->t->kind == TK::Real && explicitCast)
            fail(ErrTypeMismatch, pos, "Invalid type cast");
        int op = OP_NOP;
        switch (to->ik) {
        case IntK::Byte: op = OP_TR8U; break;
        case IntK::ShortInt: op = OP_TR8S; break;
        case IntK::Word: op = OP_TR16U; break;
        case IntK::SmallInt: op = OP_TR16S; break;
        case IntK::Cardinal: op = OP_TR32U; break;
        case IntK::Integer: op = (e->t->kind == TK::Int && !is64(e->t)) ? OP_NOP : OP_TR32S; break;
        case IntK::Int64: op = OP_NOP; break;
        }
        // A 0..255 subrange that is not declared Byte still truncates to an unsigned byte.
        if (to->lo == 0 && to->hi == 255 && to->ik != IntK::Byte)
            op = OP_TR8U;
        if (op == OP_NOP) {
            // When no code is needed, an integer literal is simply retyped as a new literal rather
            // than wrapped.
            if (e->k == EK::IntK) {
                Expr *x = intLit(e->i, to, e->pos);
                return x;
            }
            Expr *x = newExpr(EK::Conv, to, e->pos);
            x->op = OP_NOP;
            x->a = e;
            return x;
        }
        return conv(op);
    }
    case TK::Char:
    case TK::Bool:
    case TK::Enum: {
        // A cross-kind cast such as Char(65) or Boolean(1) adds a truncation only for Char;
        // Boolean and enum casts keep the value and just change the type.
        if (explicitCast && e->t->kind != to->kind) {
            const int op = to->kind == TK::Char ? OP_TR8U : OP_NOP;
            return conv(op);
        }
        Expr *x = newExpr(EK::Conv, to, e->pos);
        x->op = OP_NOP;
        x->a = e;
        return fold(x);
    }
    default:
        break;
    }
    // Constructors, nil and routine references have no value of their own yet, so they take the
    // target type directly.
    if (e->k == EK::SetCons || e->k == EK::NilK) {
        e->t = to;
        return e;
    }
    // A static array passed as an open array is cloned into a block by OP_BLKCLONE.
    if (to->kind == TK::OpenArray && e->t->kind == TK::Array) {
        Expr *x = newExpr(EK::Conv, to, e->pos);
        x->op = OP_BLKCLONE;
        x->a = e;
        return x;
    }
    if (e->k == EK::FuncRef) {
        e->t = to;
        return e;
    }
    Expr *x = newExpr(EK::Conv, to, e->pos);
    x->op = OP_NOP;
    x->a = e;
    return x;
}

// Cuts a string to the fixed maximum length of to. A literal is cut at compile time; any other
// string becomes a call of _COPYSTR(e, 1, hi) whose result is typed to.
Expr *Compiler::shortened(Expr *e, Type *to, int pos)
{
    if (e->k == EK::StrK) {
        Expr *r = newExpr(EK::StrK, to, e->pos);
        r->s = e->s.substr(0, size_t(to->hi));
        return r;
    }
    Expr *c = sysCall("_COPYSTR", {e, intLit(1, tInt, pos), intLit(to->hi, tInt, pos)}, pos);
    c->t = to;
    return c;
}

// A call of a standard routine by name, found in the system scope so no script name hides it.
Expr *Compiler::sysCall(const char *upperName, std::vector<Expr *> args, int pos)
{
    // Searching only the outermost scope means a script symbol with the same name cannot shadow
    // the helper; a missing or non-routine entry is a compile error.
    auto it = scopes.front().syms.find(upperName);
    if (it == scopes.front().syms.end() || it->second->kind != SK::Func)
        fail(ErrCompile, pos, std::string("Missing standard routine ") + upperName);
    // A routine still marked pending is parsed before use, then the call goes through normal
    // overload resolution, which also coerces the arguments.
    return resolveOverload(it->second->pending ? parsePending(it->second) : it->second, args, pos);
}

// Variants are built and read by run-time routines: the value carries its own type code.
Expr *Compiler::toVariant(Expr *e, int pos)
{
    Type *t = e->t;
    switch (t->kind) {
    case TK::Int:
    case TK::Enum: {
        // Every integer kind is widened to Int64 for the call, and the second argument records the
        // original kind as a type code; enums and any kind not listed keep the varInteger code.
        int vt = 3; // varInteger
        if (t->kind == TK::Int)
            switch (t->ik) {
            case IntK::Int64: vt = 20; break;
            case IntK::Cardinal: vt = 19; break;
            case IntK::Byte: vt = 17; break;
            case IntK::Word: vt = 18; break;
            case IntK::ShortInt: vt = 16; break;
            case IntK::SmallInt: vt = 2; break;
            default: break;
            }
        return sysCall("_VARFROMINT", {coerce(e, tInt64, pos, true), intLit(vt, tInt, pos)}, pos);
    }
    case TK::Real: {
        // The real type code separates the DateTime type, Single, Currency and all other reals.
        const int vt = t == tDateTime ? 7 : t->rk == RealK::Single ? 4 : t->rk == RealK::Currency ? 6 : 5;
        return sysCall("_VARFROMREAL", {e, intLit(vt, tInt, pos)}, pos);
    }
    case TK::Bool:
        return sysCall("_VARFROMBOOL", {e}, pos);
    case TK::Str:
    case TK::Char:
        return sysCall("_VARFROMSTR", {e}, pos);
    // Any other kind cannot be boxed, and the message names the source type or '?' when it has no
    // name.
    default:
        fail(ErrTypeMismatch, pos, "Incompatible types: got '" + (t->name.empty() ? std::string("?") : t->name) + "' expected 'Variant'");
    }
}

Expr *Compiler::fromVariant(Expr *e, Type *to, int pos)
{
    switch (to->kind) {
    case TK::Str:
        return sysCall("_VARTOSTR", {e}, pos);
    case TK::Char:
        return sysCall("_VARTOCHAR", {e}, pos);
    case TK::Bool:
        return sysCall("_VARTOBOOL", {e}, pos);
    case TK::Int:
    case TK::Enum:
        // The run-time helper returns a wide integer; the explicit cast then narrows it to the
        // target integer or enum type.
        return coerce(sysCall("_VARTOINT", {e}, pos), to, pos, true);
    case TK::Real:
        // The helper returns a plain real; the implicit coerce then adds a Single or Currency
        // conversion when the target needs one.
        return coerce(sysCall("_VARTOREAL", {e}, pos), to, pos);
    default:
        fail(ErrTypeMismatch, pos, "Incompatible types: got 'Variant' expected '" + (to->name.empty() ? std::string("?") : to->name) + "'");
    }
}

// Reduces a 64-bit value to the range of t's integer kind by keeping its low bits and
// sign-extending where signed. For example, Byte 300 gives 44, ShortInt 200 gives -56, and Integer
// 2147483648 gives -2147483648. Int64 and non-integer types keep v.
static int64_t wrapInt(const Type *t, int64_t v)
{
    if (t->kind != TK::Int)
        return v;
    switch (t->ik) {
    case IntK::Integer: return int32_t(uint32_t(uint64_t(v)));
    case IntK::Cardinal: return int64_t(uint32_t(uint64_t(v)));
    case IntK::Byte: return uint8_t(v);
    case IntK::ShortInt: return int8_t(uint8_t(v));
    case IntK::Word: return uint16_t(v);
    case IntK::SmallInt: return int16_t(uint16_t(v));
    default: return v;
    }
}

// Folds a conversion whose operand is constant into a new literal of the target type; every other
// node, and every conversion not handled below, is returned unchanged.
Expr *Compiler::fold(Expr *e)
{
    if (e->k == EK::Conv && isConst(e->a)) {
        Expr *a = e->a;
        switch (e->op) {
        case OP_I2F: {
            Expr *r = newExpr(EK::RealK, e->t, e->pos);
            r->d = double(a->i);
            return r;
        }
        case OP_C2S: {
            Expr *r = newExpr(EK::StrK, tStr, e->pos);
            r->s = std::string(1, char(a->i));
            return r;
        }
        case OP_F2S: {
            Expr *r = newExpr(EK::RealK, e->t, e->pos);
            // Rounding through float yields the value a Single would hold, e.g. 0.1 becomes
            // 0.100000001490116.
            r->d = double(float(a->d));
            return r;
        }
        case OP_F2C: {
            Expr *r = newExpr(EK::RealK, e->t, e->pos);
            // Currency keeps four decimals, so 1.23456 folds to 1.2346.
            r->d = std::round(a->d * 10000.0) / 10000.0;
            return r;
        }
        case OP_NOP:
            if (a->k == EK::IntK && e->t->isOrdinal())
                return intLit(a->i, e->t, e->pos);
            if (a->k == EK::RealK && e->t->kind == TK::Real) {
                Expr *r = newExpr(EK::RealK, e->t, e->pos);
                r->d = a->d;
                return r;
            }
            return e;
        default:
            // The truncation opcodes fold by wrapping the literal to the target width, so
            // Byte(300) becomes 44.
            if (a->k == EK::IntK)
                return intLit(wrapInt(e->t, a->i), e->t, e->pos);
            return e;
        }
    }
    return e;
}

// Variants go to run-time helpers, except for unary plus, which returns its operand for every
// type. Constant operands fold; otherwise a Unary node is built, with negation of Cardinal typed
// Int64 so that negative results fit.
Expr *Compiler::unary(int op, Expr *a, int pos)
{
    if (a->t->kind == TK::Variant && op != int(Tok::Plus))
        return sysCall(op == int(Tok::Minus) ? "_VARNEG" : "_VARNOT", {a}, pos);
    if (op == int(Tok::Minus)) {
        if (a->k == EK::IntK)
            return intLit(is64(a->t) ? -a->i : wrapInt(tInt, -a->i), a->t == tCard ? tInt64 : a->t, pos);
        if (a->k == EK::RealK) {
            Expr *r = newExpr(EK::RealK, a->t, pos);
            r->d = -a->d;
            return r;
        }
        if (!isNumT(a->t))
            fail(ErrTypeMismatch, pos, "Operator not applicable to this operand type");
    } else if (op == int(Tok::KwNot)) {
        if (a->t->kind == TK::Bool) {
            // Boolean literals are IntK nodes holding 0 or 1, so not folds to the opposite value.
            if (a->k == EK::IntK)
                return intLit(!a->i, tBool, pos);
        } else if (a->t->kind == TK::Int) {
            if (a->k == EK::IntK)
                return intLit(wrapInt(a->t, ~a->i), a->t, pos);
        } else {
            fail(ErrTypeMismatch, pos, "Operator not applicable to this operand type");
        }
    } else if (op == int(Tok::Plus)) {
        return a;
    }
    Expr *e = newExpr(EK::Unary, a->t == tCard && op == int(Tok::Minus) ? tInt64 : a->t, pos);
    e->op = op;
    e->a = a;
    return e;
}

static bool cmpResult(int op, int c) { return compareResult(Tok(op), c); }

// Types and folds a binary operator. Checks run in a fixed order: membership, Variant, set,
// string, logical, comparison and arithmetic. Each group either returns a node or literal, or
// fails with a mismatch, so a pair reaches a later group only if no earlier one applied. The
// operands' types decide the result type.
Expr *Compiler::binary(int op, Expr *a, Expr *b, int pos)
{
    const Tok t = Tok(op);
    auto mk = [&](Type *rt, Expr *x, Expr *y) {
        Expr *e = newExpr(EK::Binary, rt, pos);
        e->op = op;
        e->a = x;
        e->b = y;
        return e;
    };
    auto mismatch = [&]() -> Expr * { fail(ErrTypeMismatch, pos, "Operator is not overloaded for these operand types"); };
    // set operators
    if (t == Tok::KwIn) {
        if (!a->t->isOrdinal())
            return mismatch();
        // An untyped constructor on the right of in takes a set type of the left operand's type.
        if (b->k == EK::SetCons)
            b->t = setType(a->t);
        if (b->t->kind != TK::Set)
            return mismatch();
        // A constant element tested against a constant set folds to a Boolean. Bit v sits in word
        // v >> 6 at bit v & 63, so 70 is word 1, bit 6; values outside 0..kSetMax give false.
        if (a->k == EK::IntK && b->k == EK::SetK) {
            const int64_t v = a->i;
            return intLit(v >= 0 && v <= kSetMax && ((b->setv->data[v >> 6].i >> (v & 63)) & 1), tBool, pos);
        }
        return mk(tBool, a, b);
    }
    if (a->t->kind == TK::Variant || b->t->kind == TK::Variant) {
        if (a->t->kind == TK::Set || b->t->kind == TK::Set)
            return mismatch();
        if (isCmp(op))
            return sysCall("_VARCMP", {a, b, intLit(op, tInt, pos)}, pos);
        return sysCall("_VAROP", {a, b, intLit(op, tInt, pos)}, pos);
    }
    // Two bracket constructors with no typed set between them default to a set of Integer's set
    // type.
    if (a->t->kind == TK::Set || b->t->kind == TK::Set || (a->k == EK::SetCons && b->k == EK::SetCons)) {
        Type *st = a->t->kind == TK::Set ? a->t : (b->t->kind == TK::Set ? b->t : setType(tInt));
        if (a->k == EK::SetCons)
            a->t = st;
        if (b->k == EK::SetCons)
            b->t = st;
        if (a->t->kind != TK::Set || b->t->kind != TK::Set)
            return mismatch();
        // Plus, minus and star are union, difference and intersection; equality and the two
        // inclusion comparisons give Booleans; any other operator is rejected.
        if (t == Tok::Plus || t == Tok::Minus || t == Tok::Star)
            return mk(st, a, b);
        if (t == Tok::Eq || t == Tok::Ne || t == Tok::Le || t == Tok::Ge)
            return mk(tBool, a, b);
        return mismatch();
    }
    // strings
    const bool aStr = a->t->kind == TK::Str || a->t->kind == TK::Char;
    const bool bStr = b->t->kind == TK::Str || b->t->kind == TK::Char;
    // Plus concatenates any mix of strings and chars; a comparison takes this path only when at
    // least one side is a string, so Char against Char is compared later as an ordinal.
    if (aStr && bStr && (t == Tok::Plus || ((a->t->kind == TK::Str || b->t->kind == TK::Str) && isCmp(op)))) {
        a = coerce(a, tStr, pos);
        b = coerce(b, tStr, pos);
        if (a->k == EK::StrK && b->k == EK::StrK) {
            if (t == Tok::Plus) {
                Expr *r = newExpr(EK::StrK, tStr, pos);
                r->s = a->s + b->s;
                return r;
            }
            // Literal strings fold by byte-wise comparison, and the compare sign is mapped to the
            // operator's truth value.
            return intLit(cmpResult(op, a->s.compare(b->s)), tBool, pos);
        }
        return mk(t == Tok::Plus ? tStr : tBool, a, b);
    }
    if (t == Tok::KwAnd || t == Tok::KwOr || t == Tok::KwXor) {
        if (a->t->kind == TK::Bool && b->t->kind == TK::Bool) {
            if (a->k == EK::IntK && b->k == EK::IntK)
                return intLit(t == Tok::KwAnd ? (a->i && b->i) : t == Tok::KwOr ? (a->i || b->i) : (a->i != b->i), tBool, pos);
            return mk(tBool, a, b);
        }
        if (isIntT(a->t) && isIntT(b->t)) {
            Type *rt = commonNumeric(a->t, b->t);
            if (a->k == EK::IntK && b->k == EK::IntK)
                return intLit(t == Tok::KwAnd ? (a->i & b->i) : t == Tok::KwOr ? (a->i | b->i) : (a->i ^ b->i), rt, pos);
            return mk(rt, a, b);
        }
        return mismatch();
    }
    if (isCmp(op)) {
        if (isNumT(a->t) && isNumT(b->t)) {
            // A comparison involving a real converts both sides to the real type first, so 1 = 1.0
            // is true.
            if (a->t->kind == TK::Real || b->t->kind == TK::Real) {
                a = coerce(a, tReal, pos);
                b = coerce(b, tReal, pos);
                if (a->k == EK::RealK && b->k == EK::RealK)
                    return intLit(cmpResult(op, a->d < b->d ? -1 : (a->d > b->d ? 1 : 0)), tBool, pos);
                return mk(tBool, a, b);
            }
            if (a->k == EK::IntK && b->k == EK::IntK)
                return intLit(cmpResult(op, a->i < b->i ? -1 : (a->i > b->i ? 1 : 0)), tBool, pos);
            return mk(tBool, a, b);
        }
        // Other ordinals compare only within one kind, such as Char with Char or enum with enum.
        if (a->t->isOrdinal() && b->t->isOrdinal() && a->t->kind == b->t->kind) {
            if (a->k == EK::IntK && b->k == EK::IntK)
                return intLit(cmpResult(op, a->i < b->i ? -1 : (a->i > b->i ? 1 : 0)), tBool, pos);
            return mk(tBool, a, b);
        }
        // References of any of these kinds can be tested for equality, each combination included,
        // such as a class instance against nil.
        const bool refA = a->t->kind == TK::Class || a->t->kind == TK::Nil || a->t->kind == TK::Proc || a->t->kind == TK::DynArray || a->t->kind == TK::Pointer;
        const bool refB = b->t->kind == TK::Class || b->t->kind == TK::Nil || b->t->kind == TK::Proc || b->t->kind == TK::DynArray || b->t->kind == TK::Pointer;
        if (refA && refB && (t == Tok::Eq || t == Tok::Ne)) {
            Expr *e = mk(tBool, a, b);
            e->i = 1; // compare raw cells
            return e;
        }
        return mismatch();
    }
    // arithmetic
    if (!isNumT(a->t) || !isNumT(b->t))
        return mismatch();
    // Slash always produces a real, even for two integers. A constant divisor of zero is not
    // folded, so division by zero is left to run time.
    if (t == Tok::Slash) {
        a = coerce(a, tReal, pos);
        b = coerce(b, tReal, pos);
        if (a->k == EK::RealK && b->k == EK::RealK && b->d != 0) {
            Expr *r = newExpr(EK::RealK, tReal, pos);
            r->d = a->d / b->d;
            return r;
        }
        return mk(tReal, a, b);
    }
    // These four operators need integers. Shifts take their width from the left operand alone, so
    // 1 shl n on Integer stays 32-bit even for an Int64 count.
    if (t == Tok::KwDiv || t == Tok::KwMod || t == Tok::KwShl || t == Tok::KwShr) {
        if (!isIntT(a->t) || !isIntT(b->t))
            return mismatch();
        Type *rt = commonNumeric(a->t, b->t);
        if (t == Tok::KwShl || t == Tok::KwShr)
            rt = is64(a->t) ? tInt64 : tInt;
        // Constant div or mod by zero stays unfolded for run time. A divisor of -1 is handled
        // separately, because INT64_MIN / -1 overflows in C++.
        if (a->k == EK::IntK && b->k == EK::IntK && !((t == Tok::KwDiv || t == Tok::KwMod) && b->i == 0)) {
            int64_t v;
            if (t == Tok::KwDiv)
                v = (b->i == -1) ? -a->i : a->i / b->i;
            else if (t == Tok::KwMod)
                v = (b->i == -1) ? 0 : a->i % b->i;
            else if (t == Tok::KwShl)
                v = rt == tInt64 ? int64_t(uint64_t(a->i) << (b->i & 63)) : int64_t(int32_t(uint32_t(a->i) << (b->i & 31)));
            else
                v = rt == tInt64 ? int64_t(uint64_t(a->i) >> (b->i & 63)) : int64_t(uint32_t(a->i) >> (b->i & 31));
            return intLit(wrapInt(rt, v), rt, pos);
        }
        return mk(rt, a, b);
    }
    Type *rt = commonNumeric(a->t, b->t);
    if (rt->kind == TK::Real) {
        a = coerce(a, tReal, pos);
        b = coerce(b, tReal, pos);
        if (a->k == EK::RealK && b->k == EK::RealK) {
            Expr *r = newExpr(EK::RealK, tReal, pos);
            r->d = t == Tok::Plus ? a->d + b->d : t == Tok::Minus ? a->d - b->d : a->d * b->d;
            return r;
        }
        return mk(tReal, a, b);
    }
    // Integer folding uses unsigned 64-bit arithmetic, which wraps instead of overflowing, then
    // wrapInt narrows. For example, Integer 2147483647 + 1 folds to -2147483648.
    if (a->k == EK::IntK && b->k == EK::IntK) {
        const uint64_t x = uint64_t(a->i), y = uint64_t(b->i);
        const uint64_t v = t == Tok::Plus ? x + y : t == Tok::Minus ? x - y : x * y;
        return intLit(wrapInt(rt, int64_t(v)), rt, pos);
    }
    return mk(rt, a, b);
}

// Expr = Simple {("=" | "<>" | "<" | "<=" | ">" | ">=" | "in") Simple | "is" TypeRef}
Expr *Compiler::parseExpr()
{
    // depth limits recursion through nested parentheses and calls. exprLevel marks the outermost
    // expression, where the node counter starts again at zero.
    if (++depth > kMaxNesting)
        fail(ErrCompile, tok.pos, "Expression too complex");
    if (exprLevel++ == 0)
        exprNodes = 0;
    Expr *a = parseSimple();
    for (;;) {
        const Tok k = tok.kind;
        // Relational operators bind loosest and chain left to right, each result becoming the left
        // operand of the next.
        if (k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le || k == Tok::Gt || k == Tok::Ge || k == Tok::KwIn) {
            const int pos = tok.pos;
            advance();
            Expr *b = parseSimple();
            a = binary(int(k), a, b, pos);
        } else if (k == Tok::KwIs) {
            const int pos = tok.pos;
            advance();
            // An is test needs a class type on both sides; its node records only the class to test
            // against.
            Type *ct = parseTypeRef();
            if (ct->kind != TK::Class || a->t->kind != TK::Class)
                fail(ErrTypeMismatch, pos, "Class type expected");
            Expr *e = newExpr(EK::IsE, tBool, pos);
            e->a = a;
            e->cls = ct->cls;
            a = e;
        } else {
            break;
        }
    }
    --exprLevel;
    --depth;
    return a;
}

// Simple = Term {("+" | "-" | "or" | "xor") Term}
Expr *Compiler::parseSimple()
{
    // Additive operators, including or and xor, combine terms left to right, so a - b - c means (a
    // - b) - c.
    Expr *a = parseTerm();
    for (;;) {
        const Tok k = tok.kind;
        if (k != Tok::Plus && k != Tok::Minus && k != Tok::KwOr && k != Tok::KwXor)
            return a;
        const int pos = tok.pos;
        advance();
        Expr *b = parseTerm();
        a = binary(int(k), a, b, pos);
    }
}

// Term = Factor {("*" | "/" | "div" | "mod" | "and" | "shl" | "shr") Factor | "as" TypeRef Designator}
Expr *Compiler::parseTerm()
{
    Expr *a = parseFactor();
    for (;;) {
        const Tok k = tok.kind;
        // After an as cast, the designator loop runs at once, so members or indexes can follow the
        // cast directly; the loop then looks for further multiplying operators.
        if (k == Tok::KwAs) {
            const int pos = tok.pos;
            advance();
            Type *ct = parseTypeRef();
            if (ct->kind != TK::Class || a->t->kind != TK::Class)
                fail(ErrTypeMismatch, pos, "Class type expected");
            Expr *e = newExpr(EK::AsE, ct, pos);
            e->a = a;
            e->cls = ct->cls;
            a = parseDesignator(e);
            continue;
        }
        if (k != Tok::Star && k != Tok::Slash && k != Tok::KwDiv && k != Tok::KwMod && k != Tok::KwAnd && k != Tok::KwShl
            && k != Tok::KwShr)
            return a;
        const int pos = tok.pos;
        advance();
        Expr *b = parseFactor();
        a = binary(int(k), a, b, pos);
    }
}

// Factor = Integer | Real | String Designator | "(" Expr ")" Designator | SetCons | "not" Factor | "-" Factor
//        | "+" Factor | "nil" | "@" (RoutineName | Factor) | "string" "(" Expr ")" | PrimaryIdent Designator
Expr *Compiler::parseFactor()
{
    const int pos = tok.pos;
    switch (tok.kind) {
    case Tok::Int: {
        const int64_t v = tok.ival;
        advance();
        // A literal that fits in 32 bits is an Integer, and a larger one an Int64, so 3000000000
        // becomes Int64.
        return intLit(v, (v >= INT32_MIN && v <= INT32_MAX) ? tInt : tInt64, pos);
    }
    case Tok::Real: {
        Expr *e = newExpr(EK::RealK, tReal, pos);
        e->d = tok.dval;
        advance();
        return e;
    }
    case Tok::Str: {
        std::string s = tok.text;
        advance();
        // A one-character literal becomes a Char constant holding the byte value, which lets it
        // work as an ordinal; longer and empty literals stay strings.
        if (s.size() == 1)
            return parseDesignator(intLit(static_cast<unsigned char>(s[0]), tChar, pos));
        Expr *e = newExpr(EK::StrK, tStr, pos);
        e->s = std::move(s);
        return parseDesignator(e);
    }
    case Tok::LParen: {
        advance();
        Expr *e = parseExpr();
        expect(Tok::RParen);
        return parseDesignator(e);
    }
    case Tok::LBrack:
        return parseSetCons();
    case Tok::KwNot: {
        advance();
        // Chains of prefix operators recurse without passing through parseExpr, so each one takes
        // a nesting guard of its own.
        const Nested guard = nest(pos, "Expression too complex");
        return unary(int(Tok::KwNot), parseFactor(), pos);
    }
    case Tok::Minus: {
        advance();
        const Nested guard = nest(pos, "Expression too complex");
        return unary(int(Tok::Minus), parseFactor(), pos);
    }
    case Tok::Plus: {
        advance();
        const Nested guard = nest(pos, "Expression too complex");
        return unary(int(Tok::Plus), parseFactor(), pos);
    }
    case Tok::KwNil:
        advance();
        return newExpr(EK::NilK, tNil, pos);
    case Tok::At: {
        advance();
        Sym *s = tok.kind == Tok::Ident ? lookup(tok.upper) : nullptr;
        // The address of a routine becomes a procedural value that uses the first overload's
        // signature; the compiler's underscore-prefixed native helpers are reported as unknown.
        if (s && s->kind == SK::Func) {
            if (s->funcs[0]->native && s->funcs[0]->name.rfind('_', 0) == 0)
                fail(ErrUnknownIdentifier, tok.pos, "Unknown identifier '" + tok.text + "'");
            advance();
            Expr *e = newExpr(EK::FuncRef, newType(TK::Proc), pos);
            e->t->sig = s->funcs[0]->sig;
            e->fn = s->funcs[0];
            return e;
        }
        const Nested guard = nest(pos, "Expression too complex");
        // For anything else, the operand is parsed as a factor and returned as is, with no pointer
        // node.
        Expr *e = parseFactor();
        return e; // @variable: the variable itself (untyped pointers are not supported)
    }
    case Tok::KwString: {
        advance();
        expect(Tok::LParen);
        Expr *e = parseExpr();
        expect(Tok::RParen);
        // string(...) is an explicit cast to the plain string type.
        return coerce(e, tStr, pos, true);
    }
    case Tok::Ident:
        return parseDesignator(parsePrimaryIdent());
    default:
        fail("Illegal expression: " + describe(tok) + " found");
    }
}

// SetCons = "[" [Expr [".." Expr] {"," Expr [".." Expr]}] "]"   (a set, or an array constructor)
Expr *Compiler::parseSetCons()
{
    // Each element, or range a..b, becomes a child pair node typed by its first bound. The result
    // is typed void until coerce, binary or setTypeOf gives it a set or array type from context.
    const int pos = tok.pos;
    expect(Tok::LBrack);
    Expr *e = newExpr(EK::SetCons, tVoid, pos);
    bool allConst = true;
    if (!accept(Tok::RBrack)) {
        do {
            Expr *a = parseExpr();
            Expr *b = nullptr;
            if (accept(Tok::DotDot)) {
                b = parseExpr();
                if (!a->t->isOrdinal() || !b->t->isOrdinal())
                    fail(ErrTypeMismatch, pos, "Ordinal type expected");
            }
            // Only literal ordinal elements within 0..kSetMax keep the constructor constant; a
            // negative or larger bound marks it as an array constructor instead of a set.
            if (!(a->k == EK::IntK && (!b || b->k == EK::IntK)) || !a->t->isOrdinal())
                allConst = false;
            else if (a->i < 0 || (b ? b->i : a->i) > kSetMax)
                allConst = false; // not a set: an array constructor
            Expr *pair = newExpr(EK::SetCons, a->t, a->pos);
            pair->a = a;
            pair->b = b;
            e->args.push_back(pair);
        } while (accept(Tok::Comma));
        expect(Tok::RBrack);
    }
    // A constant set is built here into a block kept in m_constBlocks; its bits use the same word
    // and bit layout that in reads when folding.
    if (allConst) {
        // A constant set is built now and shared by every evaluation.
        ArrRep *blk = blockNew(findSetDesc());
        blk->rc = -1;
        for (Expr *p : e->args) {
            const int64_t lo = p->a->i, hi = p->b ? p->b->i : p->a->i;
            if (lo < 0 || hi > kSetMax)
                fail(ErrRange, p->pos, "Set element out of range 0..255");
            for (int64_t v = lo; v <= hi; ++v)
                blk->data[v >> 6].i |= int64_t(1) << (v & 63);
        }
        m_constBlocks.push_back(blk);
        e->setv = blk;
        e->k = EK::SetCons;
        // A nonzero i on a constructor tells later stages that setv holds a ready constant block.
        e->i = 1; // has a constant block
    }
    return e;
}

// The set type of a set constructor that no context has typed yet: a set of its elements' type.
Type *Compiler::setTypeOf(Expr *e)
{
    if (e->t->kind == TK::Set)
        return e->t;
    // The first element's type decides the set type. Integer elements give a set of Byte, and an
    // empty constructor is also a set of Byte.
    Type *elem = e->args.empty() ? tByte : e->args[0]->t;
    if (elem->kind == TK::Int)
        elem = tByte;
    return setType(elem);
}

// Args = ["(" [Expr {"," Expr}] ")"]
std::vector<Expr *> Compiler::parseArgs()
{
    // With no parenthesis, or with empty (), the list is empty, so callers cannot tell the two
    // forms apart.
    std::vector<Expr *> args;
    if (!accept(Tok::LParen))
        return args;
    if (accept(Tok::RParen))
        return args;
    do
        args.push_back(parseExpr());
    while (accept(Tok::Comma));
    expect(Tok::RParen);
    return args;
}

// Chooses among s's overloads, then builds the call. By-value arguments are coerced to the chosen
// parameter types. Var and out arguments are passed unchanged but must be assignable places. If
// nothing matches, the call fails with a diagnostic message.
Expr *Compiler::resolveOverload(Sym *s, std::vector<Expr *> &args, int pos)
{
    Func *best = nullptr;
    int bestScore = 0;
    for (Func *f : s->funcs) {
        const auto &ps = f->sig->params;
        // A candidate is skipped if it has fewer parameters than there are arguments; parameters
        // past the arguments must all have defaults.
        if (args.size() > ps.size())
            continue;
        bool ok = true;
        for (size_t i = 0; i < ps.size() && ok; ++i) {
            if (i >= args.size()) {
                ok = ps[i].hasDefault;
                continue;
            }
            Expr *a = args[i];
            if (ps[i].mode == PMode::Var || ps[i].mode == PMode::Out) {
                // Var and out parameters need a near-exact match: the same type, the same ordinal
                // kind (and the same width for integers), the same real kind, any string, a
                // compatible open array or a derived class. The untyped pointer parameter type
                // accepts anything.
                ok = ps[i].type == tPointer || a->t == ps[i].type
                    || (a->t->kind == ps[i].type->kind && a->t->isOrdinal() && (a->t->ik == ps[i].type->ik || a->t->kind != TK::Int))
                    || (a->t->kind == TK::Real && ps[i].type->kind == TK::Real && a->t->rk == ps[i].type->rk)
                    || (a->t->kind == TK::Str && ps[i].type->kind == TK::Str)
                    || (ps[i].type->kind == TK::OpenArray && assignable(ps[i].type, a))
                    || (a->t->kind == TK::Class && ps[i].type->kind == TK::Class && a->t->cls->derivesFrom(ps[i].type->cls));
            } else {
                ok = assignable(ps[i].type, a);
            }
        }
        if (ok) {
            // Among overloads the closest wins: integer/real kind on every argument first,
            // then the integer width (an Integer to the Integer form rather than the Int64 one).
            int score = 0;
            // A candidate is exact when no parameter is left to its default and no argument
            // crosses between real and non-real. For example, an Integer argument scores 1002
            // against an Integer form but only 1000 against an Int64 form, so the Integer form
            // wins.
            bool exact = args.size() == ps.size();
            for (size_t i = 0; i < args.size(); ++i) {
                Type *at = args[i]->t, *pt = ps[i].type;
                if ((at->kind == TK::Real) != (pt->kind == TK::Real))
                    exact = false;
                if (at == pt)
                    score += 2;
                else if (isIntT(at) && isIntT(pt) && is64(at) == is64(pt))
                    score += 1;
            }
            score += exact ? 1000 : 0;
            // On equal scores, a later exact candidate replaces the earlier one; an inexact one
            // does not.
            if (!best || score > bestScore || (score == bestScore && exact)) {
                best = f;
                bestScore = score;
            }
        }
    }
    if (!best) {
        Func *f = s->funcs[0];
        // With only one overload, the arguments are checked again one by one, so the failure names
        // the wrong count or the exact argument whose coerce fails. Only if all of them pass does
        // the generic message follow.
        if (s->funcs.size() == 1) {
            const auto &ps = f->sig->params;
            size_t required = 0;
            for (auto &p : ps)
                if (!p.hasDefault)
                    ++required;
            if (args.size() < required || args.size() > ps.size())
                fail(ErrCompile, pos, "Wrong number of parameters specified for call to '" + s->name + "'");
            for (size_t i = 0; i < args.size(); ++i) {
                if (ps[i].mode == PMode::Var || ps[i].mode == PMode::Out)
                    fail(ErrTypeMismatch, args[i]->pos, "Call by var for arg no. " + std::to_string(i + 1) + " has to match exactly");
                coerce(args[i], ps[i].type, args[i]->pos);
            }
        }
        fail(ErrTypeMismatch, pos, "No matching overload for '" + s->name + "'");
    }
    Expr *e = newExpr(EK::Call, best->sig->result ? best->sig->result : tVoid, pos);
    e->fn = best;
    for (size_t i = 0; i < args.size(); ++i) {
        const Param &p = best->sig->params[i];
        if (p.mode == PMode::Var || p.mode == PMode::Out) {
            // Literals, calls and operator results cannot be bound to var or out parameters.
            if (args[i]->k == EK::IntK || args[i]->k == EK::StrK || args[i]->k == EK::Call || args[i]->k == EK::Binary)
                fail(ErrCompile, args[i]->pos, "Variable identifier expected");
            e->args.push_back(args[i]);
        } else {
            e->args.push_back(coerce(args[i], p.type, args[i]->pos));
        }
    }
    return e;
}

Expr *Compiler::callRoutine(Sym *s, int pos, bool hasArgs)
{
    std::vector<Expr *> args;
    if (hasArgs)
        args = parseArgs();
    return resolveOverload(s, args, pos);
}

// PrimaryIdent = [UnitName "."] Ident [Args]: a constant, variable, routine call or value, type (cast or
// class reference), intrinsic, or a member of a `with` object
Expr *Compiler::parsePrimaryIdent()
{
    // The name is looked up before the token is consumed, so the error points at the identifier,
    // and the written spelling is kept for messages.
    const int pos = tok.pos;
    const std::string u = tok.upper;
    const std::string name = tok.text;
    Sym *s = lookup(u);
    if (!s)
        fail(ErrUnknownIdentifier, pos, "Unknown identifier '" + name + "'");
    advance();
    switch (s->kind) {
    case SK::Const: {
        // Constants become fresh literals for each use; a set constant reuses the stored block and
        // is flagged as ready like a constant constructor.
        if (s->type->kind == TK::Str) {
            Expr *e = newExpr(EK::StrK, tStr, pos);
            e->s = s->sval;
            return e;
        }
        if (s->type->kind == TK::Real) {
            Expr *e = newExpr(EK::RealK, s->type, pos);
            e->d = s->cval.d;
            return e;
        }
        if (s->type->kind == TK::Set) {
            Expr *e = newExpr(EK::SetCons, s->type, pos);
            e->setv = s->cval.a;
            e->i = 1;
            return e;
        }
        return intLit(s->cval.i, s->type, pos);
    }
    case SK::Var: {
        Expr *e = newExpr(EK::Var, s->type, pos);
        e->sym = s;
        return e;
    }
    case SK::Prop: {
        // A member of the object of a `with`: the object sits in a register of this routine.
        Sym *holder = newSym(SK::Var, std::string()); // unnamed: messages cannot name the object
        holder->type = s->type;
        holder->level = fs->level;
        holder->slot = s->withReg;
        holder->mod = M;
        Expr *obj = newExpr(EK::Var, s->type, pos);
        obj->sym = holder;
        return memberAccess(obj, u, name, pos);
    }
    case SK::Type: {
        // A type name followed by a parenthesis is a cast; without one it is a reference to the
        // class or type itself, which is marked typeOnly for intrinsics such as Low and High.
        if (tok.kind == Tok::LParen)
            return typeCastOrCall(s->type, pos);
        Expr *e = newExpr(EK::ClassRef, s->type, pos);
        e->typeOnly = true;
        e->cls = s->type->cls;
        return e;
    }
    case SK::Func: {
        // Assignment to the function's own name sets its result.
        if (tok.kind == Tok::Assign) {
            // Only a routine whose body encloses this point, at any nesting depth, and that has a
            // result variable is matched; otherwise the assignment is parsed as a call.
            for (FuncState *st = fs; st; st = st->outer)
                if (st->f && std::find(s->funcs.begin(), s->funcs.end(), st->f) != s->funcs.end() && st->result) {
                    Expr *e = newExpr(EK::Var, st->result->type, pos);
                    e->sym = st->result;
                    return e;
                }
        }
        Func *f = s->funcs[0];
        // The run-time helpers the compiler calls on its own take raw cells: a program never names them.
        if (f->native && f->name.size() > 1 && f->name[0] == '_')
            fail(ErrUnknownIdentifier, pos, "Unknown identifier '" + f->name + "'");
        bool needsArgs = false;
        for (auto &p : f->sig->params)
            if (!p.hasDefault)
                needsArgs = true;
        // A routine whose name has required parameters but no argument list, and which is not
        // overloaded, is taken as a procedural value rather than called.
        if (tok.kind != Tok::LParen && needsArgs && s->funcs.size() == 1) {
            Expr *e = newExpr(EK::FuncRef, newType(TK::Proc), pos);
            e->t->sig = f->sig;
            e->fn = f;
            return e;
        }
        return callRoutine(s, pos, tok.kind == Tok::LParen);
    }
    case SK::Intrinsic:
        return intrinsic(s->intr, pos, s->name);
    case SK::Unit: {
        // A unit qualifier just requires the dot and resolves the next identifier through the same
        // lookup.
        expect(Tok::Dot);
        return parsePrimaryIdent();
    }
    }
    fail(ErrUnknownIdentifier, pos, "Unknown identifier '" + name + "'");
}

// TypeCast = TypeName "(" Expr ")"
Expr *Compiler::typeCastOrCall(Type *t, int pos)
{
    expect(Tok::LParen);
    Expr *a = parseExpr();
    expect(Tok::RParen);
    // The checks run in order: string casts are always explicit; Variants take the implicit path,
    // which calls the run-time helpers; ordinal-to-ordinal and numeric-to-real casts are explicit;
    // class-to-class casts are not checked at run time; a value of the same type passes through
    // unchanged.
    if (t->kind == TK::Str)
        return coerce(a, t, pos, true);
    if (t->kind == TK::Variant || a->t->kind == TK::Variant)
        return coerce(a, t, pos);
    if (t->isOrdinal() && (a->t->isOrdinal()))
        return coerce(a, t, pos, true);
    if (t->kind == TK::Real && isNumT(a->t))
        return coerce(a, t, pos, true);
    if (t->kind == TK::Class && a->t->kind == TK::Class) {
        Expr *e = newExpr(EK::AsE, t, pos);
        e->a = a;
        e->cls = t->cls;
        e->i = 1; // unchecked cast
        return e;
    }
    if (a->t == t)
        return a;
    fail(ErrTypeMismatch, pos, "Invalid type cast");
}

// Designator = {"[" Expr {"," Expr} "]" | "." Ident | "^" | Args}   (Args only after a procedural value)
Expr *Compiler::parseDesignator(Expr *e)
{
    // Loops over postfix selectors, each one wrapping the current node, until a token that is not
    // a selector appears.
    for (;;) {
        const int pos = tok.pos;
        if (tok.kind == Tok::LBrack) {
            advance();
            // A list a[i, j] is applied one index at a time, so it means a[i][j].
            do {
                Expr *idx = parseExpr();
                Type *t = e->t;
                if (t->kind == TK::Str) {
                    if (!isIntT(idx->t))
                        fail(ErrTypeMismatch, idx->pos, "Integer index expected");
                    Expr *x = newExpr(EK::StrIndex, tChar, pos);
                    x->a = e;
                    x->b = idx;
                    e = x;
                } else if (t->kind == TK::Array || t->kind == TK::DynArray || t->kind == TK::OpenArray) {
                    // A static array's index is coerced to its declared index type, and constant
                    // indexes are range-checked here; dynamic and open arrays take any integer and
                    // are not checked at compile time.
                    if (t->kind == TK::Array)
                        idx = coerce(idx, t->index, idx->pos);
                    else if (!isIntT(idx->t))
                        fail(ErrTypeMismatch, idx->pos, "Integer index expected");
                    if (t->kind == TK::Array && idx->k == EK::IntK && (idx->i < t->lo || idx->i > t->hi))
                        fail(ErrRange, idx->pos, "Constant index out of range");
                    Expr *x = newExpr(EK::Index, t->base, pos);
                    x->a = e;
                    x->b = idx;
                    e = x;
                } else if (t->kind == TK::Class) {
                    PropDef *dp = nullptr;
                    // The default property is searched from the object's class up through its
                    // bases, and the nearest class that has one supplies it.
                    for (ClassInfo *c = members(t->cls); c && !dp; c = c->base)
                        for (auto &p : c->props)
                            if (p.isDefault)
                                dp = &p;
                    if (!dp)
                        fail(ErrCompile, pos, "Class has no default property");
                    Expr *x = newExpr(EK::Prop, dp->type, pos);
                    x->a = e;
                    x->prop = dp;
                    x->b = coerce(idx, dp->indexType, idx->pos);
                    e = x;
                } else {
                    fail(ErrTypeMismatch, pos, "Array type required");
                }
            } while (accept(Tok::Comma));
            expect(Tok::RBrack);
        } else if (tok.kind == Tok::Dot) {
            advance();
            const int fpos = tok.pos;
            const std::string fu = tok.upper;
            const std::string fname = tok.text;
            ident();
            if (e->t->kind == TK::Record) {
                const Field *fd = nullptr;
                for (auto &f : e->t->fields)
                    if (f.upper == fu)
                        fd = &f;
                if (!fd)
                    fail(ErrUnknownIdentifier, fpos, "Unknown record field identifier '" + fname + "'");
                Expr *x = newExpr(EK::FieldE, fd->type, fpos);
                x->a = e;
                x->cell = fd->cell;
                e = x;
            } else if (e->t->kind == TK::Class) {
                e = memberAccess(e, fu, fname, fpos);
            } else {
                fail(ErrCompile, fpos, "Illegal qualifier");
            }
        } else if (tok.kind == Tok::Caret) {
            // The dereference caret is accepted and has no effect.
            advance();
        } else if (tok.kind == Tok::LParen && e->t->kind == TK::Proc && e->k != EK::FuncRef) {
            std::vector<Expr *> args = parseArgs();
            Signature *sig = e->t->sig;
            if (args.size() != sig->params.size())
                fail(ErrCompile, pos, e->k == EK::Var ? "Wrong number of parameters specified for call to '" + e->sym->name + "'"
                                                      : std::string("Wrong number of parameters"));
            Expr *x = newExpr(EK::CallV, sig->result ? sig->result : tVoid, pos);
            x->a = e;
            for (size_t i = 0; i < args.size(); ++i)
                x->args.push_back(sig->params[i].mode == PMode::Var ? args[i] : coerce(args[i], sig->params[i].type, args[i]->pos));
            e = x;
        } else {
            return e;
        }
    }
}

// Member = MethodName [Args] | PropertyName ["[" Expr "]"]   (after "Object." or "Class.")
Expr *Compiler::memberAccess(Expr *obj, const std::string &u, const std::string &written, int pos)
{
    // The member chain of obj's class is walked from the most derived level up. At each level,
    // methods are checked before properties, and the first name match wins.
    ClassInfo *cls = members(obj->t->cls);
    const bool isClassRef = obj->k == EK::ClassRef;
    for (ClassInfo *c = cls; c; c = c->base) {
        for (auto &m : c->methods) {
            if (m.upper != u)
                continue;
            if (isClassRef && !m.isConstructor)
                fail(ErrCompile, pos, "Only constructors can be called on a class");
            std::vector<Expr *> args = parseArgs();
            const auto &ps = m.sig->params;
            size_t required = 0;
            for (auto &p : ps)
                if (!p.hasDefault)
                    ++required;
            if (args.size() < required || args.size() > ps.size())
                fail(ErrCompile, pos, "Wrong number of parameters specified for call to '" + m.name + "'");
            // A constructor call is typed as the class that the search started from, not the class
            // that declares the constructor.
            Expr *x = newExpr(EK::Method, m.isConstructor ? cls->type : (m.sig->result ? m.sig->result : tVoid), pos);
            x->a = obj;
            x->method = &m;
            x->cls = cls;
            for (size_t i = 0; i < args.size(); ++i)
                x->args.push_back(ps[i].mode == PMode::Var ? args[i] : coerce(args[i], ps[i].type, args[i]->pos));
            // Omitted trailing arguments are filled from the parameter defaults: a string literal
            // for string parameters, otherwise an integer literal of the parameter type.
            for (size_t i = args.size(); i < ps.size(); ++i) {
                Expr *d = ps[i].type->kind == TK::Str ? newExpr(EK::StrK, tStr, pos) : intLit(ps[i].def.i, ps[i].type, pos);
                d->s = ps[i].defStr;
                x->args.push_back(d);
            }
            return x;
        }
        for (auto &p : c->props) {
            if (p.upper != u)
                continue;
            if (isClassRef)
                fail(ErrCompile, pos, "Only constructors can be called on a class");
            Expr *x = newExpr(EK::Prop, p.type, pos);
            x->a = obj;
            x->prop = &p;
            // An indexed property requires its bracketed index right after the name, and the index
            // is coerced to the property's index type.
            if (p.indexType) {
                expect(Tok::LBrack);
                x->b = coerce(parseExpr(), p.indexType, pos);
                expect(Tok::RBrack);
            }
            return x;
        }
    }
    fail(ErrUnknownIdentifier, pos, "Unknown member '" + written + "' of class " + cls->name);
}

// ================================================================ intrinsics (parsing)

// Bytes of a value as Delphi counts them; references and other values take 8.
static int64_t typeSize(const Type *t)
{
    switch (t->kind) {
    case TK::Int:
        return t->ik == IntK::Int64 ? 8 : (t->ik == IntK::Byte || t->ik == IntK::ShortInt) ? 1 : (t->ik == IntK::Word || t->ik == IntK::SmallInt) ? 2 : 4;
    case TK::Char:
    case TK::Bool: return 1;
    case TK::Enum: return 4;
    case TK::Real: return t->rk == RealK::Single ? 4 : 8;
    // A static array's size is its element count times its element size, so array[1..10] of Word
    // gives 20.
    case TK::Array: return (t->hi - t->lo + 1) * typeSize(t->base);
    default: return 8;
    }
}

// Intrinsic = ("Write" | "WriteLn" | "ReadLn") ["(" Expr [":" Expr [":" Expr]] {"," ...} ")"] | IntrinsicName [Args]
Expr *Compiler::intrinsic(int id, int pos, const std::string &name)
{
    // The intrinsic node stores its id in op and starts as void; each case below checks its
    // arguments and sets the result type or returns a folded literal instead.
    Expr *e = newExpr(EK::Intrinsic, tVoid, pos);
    e->op = id;
    auto needArgs = [&](size_t lo, size_t hi) {
        if (e->args.size() < lo || e->args.size() > hi)
            fail(ErrCompile, pos, "Wrong number of parameters specified for call to '" + name + "'");
    };
    if (id == I_WRITE || id == I_WRITELN || id == I_READLN) {
        if (accept(Tok::LParen) && !accept(Tok::RParen)) {
            do {
                Expr *a = parseExpr();
                Expr *w = nullptr, *p = nullptr;
                if (accept(Tok::Colon)) {
                    w = parseExpr();
                    if (accept(Tok::Colon))
                        p = parseExpr();
                }
                // Each output item keeps the value in a, the width in b and the precision in
                // args[0], with null where no width or precision was given.
                Expr *item = newExpr(EK::Intrinsic, a->t, a->pos);
                item->a = a;
                item->b = w;
                item->args.push_back(p);
                e->args.push_back(item);
            } while (accept(Tok::Comma));
            expect(Tok::RParen);
        }
        // Output forms need the I.write setting, and without it WriteLn is reported as unknown;
        // ReadLn is accepted either way.
        if (id != I_READLN && !I.write)
            fail(ErrUnknownIdentifier, pos, "Unknown identifier 'WriteLn'");
        return e;
    }
    if (id == I_EXIT && tok.kind == Tok::LParen) {
        e->args = parseArgs();
        needArgs(0, 1);
        if (!e->args.empty()) {
            // Exit with a value is allowed only in a routine with a result, and the value is
            // coerced to the result type.
            if (!fs->result)
                fail(ErrCompile, pos, "Procedure cannot return a value");
            e->args[0] = coerce(e->args[0], fs->result->type, pos);
        }
        return e;
    }
    if (id == I_EXIT || id == I_BREAK || id == I_CONTINUE || id == I_HALT) {
        if (tok.kind == Tok::LParen)
            e->args = parseArgs();
        return e;
    }
    if (id == I_STR) {
        // Str(X[:Width[:Decimals]], S): Write's formatting into a string variable.
        expect(Tok::LParen);
        Expr *x = parseExpr();
        Expr *w = nullptr, *d = nullptr;
        if (accept(Tok::Colon)) {
            w = parseExpr();
            if (accept(Tok::Colon))
                d = parseExpr();
        }
        expect(Tok::Comma);
        Expr *s = parseExpr();
        expect(Tok::RParen);
        if (s->t->kind != TK::Str || (s->k != EK::Var && s->k != EK::Index && s->k != EK::FieldE))
            fail(ErrTypeMismatch, s->pos, "String variable expected");
        const bool real = x->t->kind == TK::Real;
        if (!real && !isIntT(x->t))
            fail(ErrTypeMismatch, x->pos, "Number expected");
        // The run-time helper receives the value, the width (0 when omitted), the decimals (-1
        // when omitted) and the target string variable.
        std::vector<Expr *> args = {x, w ? coerce(w, tInt, pos) : intLit(0, tInt, pos), d ? coerce(d, tInt, pos) : intLit(-1, tInt, pos), s};
        return resolveOverload(lookup(real ? "_STRF" : "_STRI"), args, pos);
    }
    if (id == I_RANDOM) {
        e->args = parseArgs();
        needArgs(0, 1);
        // Random without an argument returns a real; with a limit it returns an integer.
        e->t = e->args.empty() ? tReal : tInt;
        return e;
    }
    e->args = parseArgs();
    Expr *a = e->args.empty() ? nullptr : e->args[0];
    switch (id) {
    case I_INC:
    case I_DEC:
        needArgs(1, 2);
        if (!a->t->isOrdinal())
            fail(ErrTypeMismatch, a->pos, "Ordinal type expected");
        // The optional step of Inc or Dec is widened to Int64.
        if (e->args.size() == 2)
            e->args[1] = coerce(e->args[1], tInt64, pos);
        return e;
    case I_ORD:
        needArgs(1, 1);
        if (!a->t->isOrdinal())
            fail(ErrTypeMismatch, a->pos, "Ordinal type expected");
        // An ordinal literal folds to its integer value, typed Int64 only for 64-bit sources.
        if (a->k == EK::IntK)
            return intLit(a->i, is64(a->t) ? tInt64 : tInt, pos);
        return coerce(a, is64(a->t) ? tInt64 : tInt, pos, true);
    case I_CHR:
        needArgs(1, 1);
        if (!isIntT(a->t))
            fail(ErrTypeMismatch, a->pos, "Integer expected");
        return coerce(a, tChar, pos, true);
    case I_SUCC:
    case I_PRED: {
        needArgs(1, 1);
        if (!a->t->isOrdinal())
            fail(ErrTypeMismatch, a->pos, "Ordinal type expected");
        // Succ and Pred add or subtract 1 on the integer value, then cast back to the original
        // type, so a constant enum folds to the next or previous member.
        Expr *r = binary(int(id == I_SUCC ? Tok::Plus : Tok::Minus), coerce(a, is64(a->t) ? tInt64 : tInt, pos, true), intLit(1, tInt, pos), pos);
        return coerce(r, a->t, pos, true);
    }
    case I_LOW:
    case I_HIGH: {
        needArgs(1, 1);
        Type *t = a->t;
        // Static arrays, type names and ordinal values other than variables fold to their declared
        // bounds; an array's bounds are typed by its index type.
        if (t->kind == TK::Array || (a->typeOnly && t->isOrdinal()) || (t->isOrdinal() && a->k != EK::Var))
            return intLit(id == I_LOW ? t->lo : t->hi, t->kind == TK::Array ? t->index : t, pos);
        if (t->isOrdinal())
            return intLit(id == I_LOW ? t->lo : t->hi, t, pos);
        if (t->kind == TK::Str) {
            if (id == I_LOW)
                return intLit(1, tInt, pos);
            // High of a string becomes a run-time Length; High of a dynamic or open array stays a
            // High node typed Integer.
            e->op = I_LENGTH;
            e->t = tInt;
            return e;
        }
        if (t->kind == TK::DynArray || t->kind == TK::OpenArray) {
            if (id == I_LOW)
                return intLit(0, tInt, pos);
            e->t = tInt;
            return e;
        }
        fail(ErrTypeMismatch, pos, "Type has no bounds");
    }
    case I_LENGTH:
        needArgs(1, 1);
        // Static arrays, literal strings and chars have lengths known at compile time, e.g.
        // array[1..10] gives 10.
        if (a->t->kind == TK::Array)
            return intLit(a->t->hi - a->t->lo + 1, tInt, pos);
        if (a->k == EK::StrK)
            return intLit(int64_t(a->s.size()), tInt, pos);
        if (a->t->kind == TK::Char)
            return intLit(1, tInt, pos);
        if (a->t->kind != TK::Str && a->t->kind != TK::DynArray && a->t->kind != TK::OpenArray)
            fail(ErrTypeMismatch, pos, "String or array expected");
        e->t = tInt;
        return e;
    case I_SETLENGTH: {
        needArgs(2, 9);
        if (a->t->kind != TK::Str && a->t->kind != TK::DynArray)
            fail(ErrTypeMismatch, pos, "String or dynamic array expected");
        // SetLength(M, 3, 4) sizes every level of nested dynamic arrays.
        Type *level = a->t;
        for (size_t k = 1; k < e->args.size(); ++k) {
            // For example, for an array of array of Integer, SetLength(M, 3, 4) checks the outer
            // and inner levels; a third size would meet Integer and fail. A string allows exactly
            // one size.
            if (!level || level->kind != (k == 1 && a->t->kind == TK::Str ? TK::Str : TK::DynArray))
                fail(ErrCompile, pos, "Wrong number of parameters specified for call to 'SetLength'");
            e->args[k] = coerce(e->args[k], tInt64, pos);
            level = level->base;
        }
        return e;
    }
    case I_ASSIGNED:
        needArgs(1, 1);
        e->t = tBool;
        return e;
    case I_INCLUDE:
    case I_EXCLUDE:
        needArgs(2, 2);
        if (a->t->kind != TK::Set)
            fail(ErrTypeMismatch, pos, "Set expected");
        return e;
    case I_COPY:
        needArgs(1, 3);
        if (a->t->kind == TK::DynArray || a->t->kind == TK::OpenArray) {
            // Copy of an open array yields a dynamic array of the same element type; a lone
            // argument is given a start of 0.
            e->t = a->t->kind == TK::OpenArray ? dynArrayOf(a->t->base) : a->t;
            if (e->args.size() == 1)
                e->args.push_back(intLit(0, tInt64, pos)); // the whole array
            for (size_t k = 1; k < e->args.size(); ++k)
                e->args[k] = coerce(e->args[k], tInt64, pos);
            return e;
        }
        if (e->args.size() == 1)
            fail(ErrCompile, pos, "Wrong number of parameters specified for call to 'Copy'");
        {
            std::vector<Expr *> args = e->args;
            // The string form calls _COPYSTR, and a missing count becomes INT32_MAX so the rest of
            // the string is copied.
            if (args.size() == 2)
                args.push_back(intLit(INT32_MAX, tInt, pos));
            Sym *cs = lookup("_COPYSTR");
            return resolveOverload(cs, args, pos);
        }
    case I_ABS:
        needArgs(1, 1);
        if (!isNumT(a->t))
            fail(ErrTypeMismatch, pos, "Number expected");
        // An integer literal folds to its absolute value; otherwise reals give the default real
        // type and integers give Integer or Int64.
        if (a->k == EK::IntK)
            return intLit(a->i < 0 ? -a->i : a->i, a->t, pos);
        e->t = a->t->kind == TK::Real ? tReal : commonNumeric(a->t, a->t);
        return e;
    case I_SQR:
        needArgs(1, 1);
        // Sqr reuses the same operand node on both sides of the multiplication.
        return binary(int(Tok::Star), a, a, pos);
    case I_ODD:
        needArgs(1, 1);
        // Odd is built as (a and 1) <> 0, so constant arguments fold through binary.
        return binary(int(Tok::Ne), binary(int(Tok::KwAnd), a, intLit(1, tInt, pos), pos), intLit(0, tInt, pos), pos);
    case I_GETTYPE: {
        needArgs(1, 1);
        int code = 0;
        // Each type kind maps to a fixed code, with 0 for any kind not listed, and the result is a
        // compile-time literal.
        switch (a->t->kind) {
        case TK::Int: code = 1; break;
        case TK::Str: code = 2; break;
        case TK::Real: code = 3; break;
        case TK::Bool: code = 4; break;
        case TK::Char: code = 5; break;
        case TK::Enum: code = 6; break;
        case TK::Record: code = 7; break;
        case TK::Array: case TK::DynArray: case TK::OpenArray: code = 8; break;
        case TK::Class: code = 9; break;
        case TK::Set: code = 10; break;
        case TK::Proc: code = 11; break;
        default: code = 0;
        }
        return intLit(code, tInt, pos);
    }
    case I_MAX:
    case I_MIN: {
        needArgs(2, 2);
        Expr *b = e->args[1];
        if (!isNumT(a->t) || !isNumT(b->t))
            fail(ErrTypeMismatch, pos, "Number expected");
        // Both arguments are coerced to their common numeric type, which is also the result type.
        Type *rt = commonNumeric(a->t, b->t);
        e->args[0] = coerce(a, rt, pos);
        e->args[1] = coerce(b, rt, pos);
        e->t = rt;
        return e;
    }
    case I_SIZEOF: {
        needArgs(1, 1);
        return intLit(typeSize(a->t), tInt, pos);
    }
    case I_FREEANDNIL:
        needArgs(1, 1);
        return e;
    case I_FILLCHAR: {
        // Bytes of a string, or the elements of an array of simple values, set to one value.
        needArgs(3, 3);
        if (a->k != EK::Var && a->k != EK::Index && a->k != EK::FieldE)
            fail(ErrCompile, a->pos, "Variable required");
        // e->i carries the element size for the run-time fill: 0 for a string's bytes, or the byte
        // width of the array's elements.
        if (a->t->kind == TK::Str)
            e->i = 0;
        else if (a->t->kind == TK::Array && (a->t->base->isOrdinal() || a->t->base->kind == TK::Real))
            e->i = typeSize(a->t->base);
        else
            fail(ErrTypeMismatch, a->pos, "FillChar takes a string or an array of ordinal values");
        e->args[1] = coerce(e->args[1], tInt, pos);
        Expr *v = e->args[2];
        if (!v->t->isOrdinal())
            fail(ErrTypeMismatch, v->pos, "Ordinal value expected");
        // The fill value must be ordinal and is cast to Integer, so a Char fill value is accepted.
        e->args[2] = coerce(v, tInt, pos, true);
        return e;
    }
    case I_CONCAT: {
        needArgs(1, 1000);
        if (a->t->kind != TK::Str && a->t->kind != TK::Char)
            fail(ErrTypeMismatch, a->pos, "String expected");
        // Concat is rewritten as a chain of string plus operations, so literal pieces fold into
        // one string.
        Expr *r = coerce(a, tStr, pos);
        for (size_t k = 1; k < e->args.size(); ++k)
            r = binary(int(Tok::Plus), r, coerce(e->args[k], tStr, pos), pos);
        return r;
    }
    default:
        break;
    }
    fail(ErrCompile, pos, "Unsupported intrinsic");
}

} // namespace vgc::pascal
