// Code emission: expression trees into register bytecode.

#include "pascal/compilerimpl.h"

namespace vgc::pascal {

// ================================================================ code generation

void Compiler::freeTo(int mark)
{
    // Walks the registers being released from the top down to mark. Each one that has kind KM, is
    // a temporary and is flagged in fs->dirty is cleared with OP_CLR and unflagged, so the next
    // user of the slot starts from a cleared register. The size test keeps registers past the end
    // of the dirty table from being indexed.
    for (int r = fs->freereg - 1; r >= mark; --r)
        if (kindOf(r) == KM && isTemp(r) && size_t(r) < fs->dirty.size() && fs->dirty[size_t(r)]) {
            emit(OP_CLR, r);
            fs->dirty[size_t(r)] = 0;
        }
    // freereg is lowered only after the clears, so every register at or above mark goes back to
    // the pool and registers below it are untouched. When mark is above freereg the loop does
    // nothing and freereg rises to mark.
    fs->freereg = mark;
}

// Looks up a standard routine by its upper-case name. A missing symbol, or one that is not a
// function, is reported through fail at the current token.
int Compiler::findNative(const char *upperName)
{
    Sym *s = lookup(upperName);
    if (!s || s->kind != SK::Func)
        fail(ErrCompile, tok.pos, std::string("Missing standard routine ") + upperName);
    // Only the first entry of funcs is taken, so a later overload with the same name is never
    // chosen here.
    return funcIndex(s->funcs[0]);
}

// propIndex, methodIndex and classIndex turn a definition into its position in M's matching list
// through indexIn. The emitted instructions carry that position rather than the pointer.
int Compiler::propIndex(PropDef *p)
{
    return indexIn(M->props, p);
}

int Compiler::methodIndex(MethodDef *m)
{
    return indexIn(M->methods, m);
}

int Compiler::classIndex(ClassInfo *c)
{
    return indexIn(M->classes, c);
}

// Every call appends a new constant cell, even for a pointer that is already in the table. With 3
// constants present, the pointer gets index 3.
int Compiler::constPtr(void *p)
{
    Cell c;
    c.p = p;
    M->consts.push_back(c);
    return int(M->consts.size() - 1);
}

// Value of an expression in some register: a variable's own register when it can be read
// directly, else a new temporary the caller frees.
int Compiler::genReg(Expr *e)
{
    // Fast path for a plain variable, meaning no with-field, no external address and not by
    // reference. A global of this module read from the main body, or a local of the routine at the
    // current level, is read straight from its own slot with no code emitted.
    if (e->k == EK::Var) {
        Sym *s = e->sym;
        if (s->withReg < 0 && !s->extAddr && !s->byRef) {
            if (s->level == 0 && fs->isMain && s->mod == M)
                return s->slot;
            if (s->level > 0 && s->level == fs->level)
                return s->slot;
        }
    }
    // genCall ends with freereg at base + 1, so the result register stays allocated until the
    // caller's freeTo releases it.
    if ((e->k == EK::Call || e->k == EK::CallV || e->k == EK::Method) && e->t != tVoid)
        return genCall(e); // the result stays where the call left it
    // A block-typed designator or call is returned as the register holding the container
    // reference, with no copy. A write through that register therefore reaches the original. Set
    // constructors and binary results still go through a temporary.
    if (e->t->isBlock() && e->k != EK::SetCons && e->k != EK::Binary)
        return containerOf(e);
    // mark is taken after t is allocated, so freeTo(mark) releases only the scratch registers
    // genInto used and keeps t.
    const int t = allocTemp(e->t);
    const int mark = fs->freereg;
    genInto(e, t);
    freeTo(mark);
    return t;
}

int Compiler::containerOf(Expr *e)
{
    switch (e->k) {
    case EK::Var:
    case EK::Index:
    case EK::FieldE: {
        Loc l = genLoc(e);
        // A register location already holds the container, so no code is needed.
        if (l.k == Loc::Reg)
            return l.r;
        // Every other location is loaded with the plain, non-M load opcodes into a fresh KU
        // register, which then serves as the container operand.
        const int t = allocKind(KU);
        switch (l.k) {
        case Loc::Glob: emit(OP_GETG, t, l.r); break;
        case Loc::Ptr: emit(OP_LDIND, t, l.r); break;
        case Loc::Elem: emit(OP_GETE, t, l.r, l.idx); noteLow(l.low); break;
        case Loc::FieldL: emit(OP_GETF, t, l.r, l.idx); break;
        // An external variable's address goes into the constant table. It is loaded with LDK and
        // then dereferenced in the same register.
        case Loc::Ext: emit(OP_LDK, t, constPtr(l.ext)); emit(OP_LDIND, t, t); break;
        default: fail(ErrCompile, e->pos, "Invalid container");
        }
        return t;
    }
    default: {
        // Any other block-valued expression, such as a constructor, is built into a new temporary
        // the same way genReg does.
        const int t = allocTemp(e->t);
        const int mark = fs->freereg;
        genInto(e, t);
        freeTo(mark);
        return t;
    }
    }
}

int Compiler::genIndex(Expr *idx, int64_t low)
{
    // genIndex returns a register holding a zero-based index, that is, the source index minus low.
    // Integer conversions that change nothing are stripped first so the constant fold below can
    // see the arithmetic.
    while (idx->k == EK::Conv && idx->op == OP_NOP && isIntT(idx->a->t))
        idx = idx->a;
    // A trailing "+ c" or "- c" with a constant c on a non-64-bit index is folded into the offset.
    // For a[i + 2] with low 1, off is -1 + 2 = 1, and one ADDK t, i, 1 is emitted.
    int64_t off = -low;
    Expr *base = idx;
    if (idx->k == EK::Binary && (idx->op == int(Tok::Plus) || idx->op == int(Tok::Minus)) && idx->b->k == EK::IntK && !is64(idx->t)) {
        base = idx->a;
        off += idx->op == int(Tok::Plus) ? idx->b->i : -idx->b->i;
    }
    if (base->k == EK::Conv && base->op == OP_NOP)
        base = base->a;
    // A zero offset on an integer base needs no instruction; the base's register is the index.
    // This covers a[i] with low 0 and a[i + 1] with low 1.
    if (off == 0 && isIntT(base->t)) {
        return genReg(base);
    }
    // A non-ordinal base undoes the fold. The whole index expression is used again, with offset
    // -low.
    if (!base->t->isOrdinal())
        base = idx, off = -low;
    const int r = genReg(base);
    const int t = allocKind(KU);
    // An offset that does not fit the ADDK immediate is reported as a range error at compile time.
    if (fitsImm(off))
        emit(OP_ADDK, t, r, int(off));
    else
        fail(ErrRange, idx->pos, "Index out of range");
    return t;
}

Loc Compiler::genLoc(Expr *e)
{
    // genLoc describes where a designator lives without reading it; locRead, locWrite and locAddr
    // then act on the Loc. Some cases already emit code, such as an enclosing routine's address or
    // index arithmetic, and they allocate registers that the caller frees.
    Loc l;
    l.type = e->t;
    switch (e->k) {
    case EK::Var: {
        Sym *s = e->sym;
        l.readOnly = s->readOnly;
        // Inside a with statement the symbol is a field. Its record's container sits in withReg,
        // at cell fieldCell.
        if (s->withReg >= 0) {
            l.k = Loc::FieldL;
            l.r = s->withReg;
            l.idx = s->fieldCell;
            return l;
        }
        if (s->extAddr) {
            l.k = Loc::Ext;
            l.ext = s->extAddr;
            return l;
        }
        // A global is a register only when the main body of its own module reads it. Routines and
        // other modules reach it through the global slot.
        if (s->level == 0) {
            if (fs->isMain && s->mod == M) {
                l.k = Loc::Reg;
                l.r = s->slot;
            } else {
                l.k = Loc::Glob;
                l.r = s->slot;
            }
            return l;
        }
        if (s->level == fs->level) {
            // A by-reference parameter's slot holds an address, so it becomes a Ptr location
            // rather than a register.
            l.k = s->byRef ? Loc::Ptr : Loc::Reg;
            l.r = s->slot;
            return l;
        }
        // A local of an enclosing routine, reached through the static links.
        s->upRef = true;
        // The first operand is the level distance: at level 3, a symbol of level 1 gives 2. upRef
        // marks the symbol as captured, and genAppend then treats its target as shared.
        const int t = allocKind(KU);
        emit(OP_UPADDR, t, fs->level - s->level, s->slot);
        // For a by-reference local the fetched slot holds an address, so one more LDIND yields the
        // address of the variable it refers to.
        if (s->byRef)
            emit(OP_LDIND, t, t);
        l.k = Loc::Ptr;
        l.r = t;
        return l;
    }
    case EK::Index: {
        Type *at = e->a->t;
        const int c = containerOf(e->a);
        // A static array subtracts its declared lower bound, and other containers start at 0. The
        // bound is also kept in low so noteLow can record it when the access is emitted.
        const int i = genIndex(e->b, at->kind == TK::Array ? at->lo : 0);
        l.k = Loc::Elem;
        l.r = c;
        l.idx = i;
        l.low = at->kind == TK::Array ? at->lo : 0;
        return l;
    }
    case EK::FieldE: {
        const int c = containerOf(e->a);
        l.k = Loc::FieldL;
        l.r = c;
        l.idx = e->cell;
        return l;
    }
    case EK::StrIndex: {
        // The inner location is kept in locs rather than in a local, so l.inner does not point
        // into this call's frame after it returns.
        Loc *inner = &locs.emplace_back(genLoc(e->a));
        l.k = Loc::StrChar;
        l.inner = inner;
        l.idx = genReg(e->b);
        // When the string lives in a register, that register is also recorded in l.r.
        if (inner->k == Loc::Reg)
            l.r = inner->r;
        return l;
    }
    case EK::Prop: {
        l.k = Loc::Prop;
        l.prop = e->prop;
        l.objName = e->a ? nameOf(e->a) : std::string();
        // Without an object expression, e->i is used as the object register. l.idx of -1 marks a
        // property without an index, which locRead tests with l.idx >= 0.
        l.r = e->a ? genReg(e->a) : int(e->i);
        l.idx = e->b ? genReg(e->b) : -1;
        return l;
    }
    case EK::Conv:
        // A conversion that changes nothing is addressable as its operand. The type is swapped so
        // reads and writes use the converted type's opcodes; other conversions are not
        // designators.
        if (e->op == OP_NOP) {
            Loc in = genLoc(e->a);
            in.type = e->t;
            return in;
        }
        break;
    default:
        break;
    }
    fail(ErrCompile, e->pos, "Variable identifier expected");
}

int Compiler::locRead(const Loc &l, int dst)
{
    Type *t = l.type;
    const bool mr = t->isManagedRef();
    const bool blk = t->isBlock();
    // With dst below zero the caller accepts any register. A register location returns its own
    // register with no code; otherwise a new register is taken, KU for blocks and a typed
    // temporary for the rest.
    if (dst < 0) {
        if (l.k == Loc::Reg)
            return l.r;
        dst = blk ? allocKind(KU) : allocTemp(t);
    }
    // The source is first obtained as a reference through the recursive call with -1. A temporary
    // destination gets BLKCLONE, while an existing variable's block gets BLKCOPY.
    if (blk && kindOf(dst) == KM) {
        // A block value into an owned register: copy the contents.
        const int src = locRead(l, -1);
        emit(isTemp(dst) ? OP_BLKCLONE : OP_BLKCOPY, dst, src);
        return dst;
    }
    switch (l.k) {
    case Loc::Reg:
        // mr selects the M opcode variants for managed-reference types. A move onto the same
        // register is skipped.
        if (dst != l.r)
            emit(mr ? OP_MOVMC : OP_MOV, dst, l.r);
        break;
    case Loc::Glob: emit(mr ? OP_GETGM : OP_GETG, dst, l.r); break;
    case Loc::Ptr: emit(mr ? OP_LDINDM : OP_LDIND, dst, l.r); break;
    case Loc::Ext: {
        const int p = allocKind(KU);
        // The external address is loaded into a scratch register first, because the indirect load
        // needs an address register.
        emit(OP_LDK, p, constPtr(l.ext));
        emit(mr ? OP_LDINDM : OP_LDIND, dst, p);
        break;
    }
    case Loc::Elem:
        emit(mr ? OP_GETEM : OP_GETE, dst, l.r, l.idx);
        noteLow(l.low);
        break;
    case Loc::FieldL: emit(mr ? OP_GETFM : OP_GETF, dst, l.r, l.idx); break;
    case Loc::StrChar: {
        // Reading a character needs the string value itself. A register string is used directly,
        // and any other location is read into a register first.
        const int s = l.inner->k == Loc::Reg ? l.inner->r : locRead(*l.inner, -1);
        emit(OP_SCHAR, dst, s, l.idx);
        break;
    }
    case Loc::Prop:
        emit(OP_GETP, dst, l.r, propIndex(l.prop));
        noteObject(l.objName);
        if (l.idx >= 0) {
            // indexed property: index register travels in the next NOP
            emit(OP_NOP, l.idx);
        } else {
            // A property without an index still gets a NOP, with -1, so every GETP is followed by
            // exactly one NOP.
            emit(OP_NOP, -1);
        }
        break;
    }
    return dst;
}

void Compiler::locWrite(const Loc &l, int v, bool owned)
{
    Type *t = l.type;
    // The read-only check comes before any code is emitted, and the error is placed at the current
    // token.
    if (l.readOnly)
        fail(ErrCompile, tok.pos, "Can't assign to a read-only variable");
    // A block is copied into the block the location already refers to, rather than replacing the
    // reference. locRead with a KU destination returns the container reference without copying it,
    // and BLKCOPY then fills it from v.
    if (t->isBlock()) {
        int dstBlk;
        if (l.k == Loc::Reg)
            dstBlk = l.r;
        else
            dstBlk = locRead(l, allocKind(KU));
        emit(OP_BLKCOPY, dstBlk, v);
        return;
    }
    const bool mr = t->isManagedRef();
    switch (l.k) {
    case Loc::Reg:
        // owned selects the ...MM opcodes, and its absence the ...MC ones. The array constructor
        // passes true only when v is a KM temporary.
        if (v != l.r)
            emit(mr ? (owned ? OP_MOVMM : OP_MOVMC) : OP_MOV, l.r, v);
        break;
    case Loc::Glob: emit(mr ? (owned ? OP_SETGMM : OP_SETGMC) : OP_SETG, l.r, v); break;
    case Loc::Ptr: emit(mr ? (owned ? OP_STINDMM : OP_STINDMC) : OP_STIND, l.r, v); break;
    case Loc::Ext: {
        const int p = allocKind(KU);
        emit(OP_LDK, p, constPtr(l.ext));
        emit(mr ? (owned ? OP_STINDMM : OP_STINDMC) : OP_STIND, p, v);
        break;
    }
    case Loc::Elem:
        emit(mr ? (owned ? OP_SETEMM : OP_SETEMC) : OP_SETE, l.r, l.idx, v);
        noteLow(l.low);
        break;
    case Loc::FieldL: emit(mr ? (owned ? OP_SETFMM : OP_SETFMC) : OP_SETF, l.r, l.idx, v); break;
    case Loc::StrChar:
        // A string in a register is changed in place with SETCH. Elsewhere SETCHI gets the
        // string's address from locAddr, which fails for a property.
        if (l.inner->k == Loc::Reg)
            emit(OP_SETCH, l.inner->r, l.idx, v);
        else
            emit(OP_SETCHI, locAddr(*l.inner), l.idx, v);
        break;
    case Loc::Prop:
        // As with reads, SETP is followed by a NOP carrying the index register, or -1 for a
        // property without an index.
        emit(OP_SETP, l.r, propIndex(l.prop), v);
        noteObject(l.objName);
        emit(OP_NOP, l.idx);
        break;
    }
}

int Compiler::locAddr(const Loc &l)
{
    // A Ptr location already holds an address, so it is returned without code. Every other kind
    // computes its address into a fresh KU register.
    if (l.k == Loc::Ptr)
        return l.r;
    const int t = allocKind(KU);
    switch (l.k) {
    case Loc::Reg: emit(OP_ADDRL, t, l.r); break;
    case Loc::Glob: emit(OP_ADDRG, t, l.r); break;
    case Loc::Ext: emit(OP_LDK, t, constPtr(l.ext)); break;
    case Loc::Elem:
        emit(OP_ADDRE, t, l.r, l.idx);
        noteLow(l.low);
        break;
    case Loc::FieldL: emit(OP_ADDRF, t, l.r, l.idx); break;
    // Properties and string characters have no address, so they cannot be passed by reference or
    // written indirectly.
    default: fail(ErrCompile, tok.pos, "Variable required (a property or character cannot be passed by reference)");
    }
    return t;
}

// A variable, field or property path as the script wrote it ("List", "Rec.Items"), or empty.
std::string Compiler::nameOf(const Expr *e)
{
    switch (e->k) {
    case EK::Var:
        return e->sym->name;
    case EK::FieldE: {
        // The field is found by matching its cell in the outer record type. An empty outer name,
        // or no matching field, gives an empty result. A variable Rec with field Items gives
        // "Rec.Items".
        const std::string outer = nameOf(e->a);
        for (const Field &f : e->a->t->fields)
            if (f.cell == e->cell && !outer.empty())
                return outer + "." + f.name;
        return {};
    }
    case EK::Prop: {
        const std::string outer = e->a ? nameOf(e->a) : std::string();
        // An indexed property, or one without a named object, gives an empty name.
        return outer.empty() || e->b ? std::string() : outer + "." + e->prop->name;
    }
    default:
        return {};
    }
}

static void flattenConcat(Expr *e, std::vector<Expr *> &out)
{
    // Only a string '+' is split; every other node is a leaf. The list keeps source order, so ((a
    // + b) + c) + d becomes [a, b, c, d] and the pieces are evaluated left to right.
    if (e->k == EK::Binary && e->op == int(Tok::Plus) && e->t->kind == TK::Str) {
        flattenConcat(e->a, out);
        flattenConcat(e->b, out);
    } else {
        out.push_back(e);
    }
}

// ---- X := X + e1 + e2 ...: appending to X where it lies
//
// The pieces are joined first and X grows once at the end, so X keeps its old value when a
// piece raises, and X is read after the pieces rather than before them. That is only the same
// as the copy when nothing the pieces run can see or change X; when in doubt, copy.

// The same variable, field or element: indexes that read only variables and constants.
static bool sameDesignator(const Expr *x, const Expr *y)
{
    // A missing operand matches only another missing operand.
    if (!x || !y)
        return x == y;
    // Node kind and op must both agree, and any kind outside the cases below never matches. X :=
    // F() + Y is therefore never an append.
    if (x->k != y->k || x->op != y->op)
        return false;
    switch (x->k) {
    case EK::Var:
        return x->sym == y->sym;
    case EK::IntK:
        return x->i == y->i;
    case EK::FieldE:
        return x->cell == y->cell && sameDesignator(x->a, y->a);
    case EK::Index:
    case EK::Binary:
    case EK::Unary:
    case EK::Conv:
        // Composite nodes also need the same type, and both operands must match recursively, so
        // a[i + 1] matches a[i + 1] but not a[i + 2].
        return x->t == y->t && sameDesignator(x->a, y->a) && sameDesignator(x->b, y->b);
    default:
        return false;
    }
}

// Collects the variables a designator reads; `heap` when it reaches into a dynamic array,
// whose elements other variables can share. False for shapes the append does not address.
static bool plainDesignator(const Expr *e, std::vector<Sym *> &syms, bool &heap, bool index = false)
{
    // index is true while walking inside an index expression. Fields reached through a with
    // statement and read-only symbols are refused. Every variable met is collected, including
    // those used only in an index.
    switch (e->k) {
    case EK::Var:
        if (e->sym->withReg >= 0 || e->sym->readOnly)
            return false;
        syms.push_back(e->sym);
        return true;
    // A constant is accepted only inside an index.
    case EK::IntK:
        return index;
    case EK::Binary:
    case EK::Unary:
    case EK::Conv:
        // Arithmetic and conversions are accepted only inside an index and only on integers, with
        // each operand checked the same way.
        return index && isIntT(e->t) && plainDesignator(e->a, syms, heap, true)
               && (!e->b || plainDesignator(e->b, syms, heap, true));
    case EK::FieldE:
        // Field selection is accepted outside an index and only on records.
        return !index && e->a->t->kind == TK::Record && plainDesignator(e->a, syms, heap);
    case EK::Index:
        // Indexing is accepted only on static or dynamic arrays and not inside another index, so
        // a[b[i]] is refused. Reaching a dynamic array sets heap.
        if (index || (e->a->t->kind != TK::Array && e->a->t->kind != TK::DynArray))
            return false;
        heap = heap || e->a->t->kind == TK::DynArray;
        return plainDesignator(e->b, syms, heap, true) && plainDesignator(e->a, syms, heap);
    default:
        return false;
    }
}

static bool plainArgType(const Type *t)
{
    // Scalars, strings and sets are values. Open and const arrays count when their element type
    // does, or when they have none; records, classes and routine types do not.
    switch (t->kind) {
    case TK::Int: case TK::Bool: case TK::Char: case TK::Enum: case TK::Real: case TK::Str: case TK::Set:
        return true;
    case TK::OpenArray: case TK::ConstArray:
        return !t->base || plainArgType(t->base);
    default:
        return false;
    }
}

// A routine of the standard library given only values (no var parameter, no object, no
// routine): it cannot run script code nor reach a script variable.
static bool selfContained(const Expr *call)
{
    const Func *f = call->fn;
    // Only native standard routines qualify: host routines (hostIndex >= 0) and routines without a
    // signature are refused. Each formal must be a value or const parameter of a plain type, and
    // so must each actual argument, including the elements of a set constructor.
    if (!f || !f->native || f->hostIndex >= 0 || !f->sig)
        return false;
    for (const Param &p : f->sig->params)
        if ((p.mode != PMode::Value && p.mode != PMode::Const) || !plainArgType(p.type))
            return false;
    for (const Expr *x : call->args) {
        if (!plainArgType(x->t))
            return false;
        if (x->k == EK::SetCons)
            for (const Expr *el : x->args)
                if (el->a && !plainArgType(el->a->t))
                    return false;
    }
    return true;
}

// Summary of what the appended pieces can do, filled by scanPiece. genAppend and genConcat decide
// from it whether to copy the target or fall back to plain assignment.
struct PieceReach
{
    bool call = false;    // runs a routine, method or property
    bool foreign = false; // one that could run script code or reach a script variable
    bool mentions = false; // reads one of the target's variables
};

static void scanPiece(const Expr *e, const std::vector<Sym *> &syms, PieceReach &r)
{
    if (!e)
        return;
    // The walk goes through a, b and args of every node, so a call nested anywhere in a piece is
    // found. A variable is a mention when its symbol is one of syms, compared by identity.
    switch (e->k) {
    case EK::Var:
        if (std::find(syms.begin(), syms.end(), e->sym) != syms.end())
            r.mentions = true;
        break;
    case EK::Call:
        r.call = true;
        r.foreign = r.foreign || !selfContained(e);
        break;
    case EK::Prop:
        // Reading a host object's property runs host code that reads host state only.
        r.call = true;
        break;
    case EK::CallV:
    case EK::Method:
        // Calls through a routine value and method calls can run any script code, so they always
        // count as foreign.
        r.call = r.foreign = true;
        break;
    default:
        break;
    }
    scanPiece(e->a, syms, r);
    scanPiece(e->b, syms, r);
    for (const Expr *x : e->args)
        scanPiece(x, syms, r);
}

// acc := parts[from] + parts[from + 1] + ..., read from left to right: a variable followed by
// a call that could change it is copied before the call. acc is a temporary.
void Compiler::genConcat(const std::vector<Expr *> &parts, size_t from, int acc)
{
    // mark is taken before the first piece, and the first two pieces' registers are released after
    // the first CONCAT. acc lies below mark and survives. The caller must give at least two parts
    // from from onward.
    const int mark = fs->freereg;
    int a = genReg(parts[from]);
    // The first piece is a variable read from its own register. If the second piece holds a
    // foreign call, or a call alongside a read of that variable, the variable is copied first, so
    // the join uses its value from before the call. Later pieces run after the first CONCAT, when
    // its value is already in acc.
    if (!isTemp(a) && parts[from]->k == EK::Var) {
        PieceReach r;
        scanPiece(parts[from + 1], {parts[from]->sym}, r);
        if (r.foreign || (r.call && r.mentions)) {
            const int t = allocTemp(tStr);
            emit(OP_MOVMC, t, a);
            a = t;
        }
    }
    const int b = genReg(parts[from + 1]);
    emit(OP_CONCAT, acc, a, b);
    freeTo(mark);
    // The remaining pieces are appended into acc one at a time, and each piece's scratch is freed
    // after its CONCAT. For a + b + c + d this gives CONCAT acc,a,b, then CONCAT acc,acc,c, then
    // CONCAT acc,acc,d.
    for (size_t k = from + 2; k < parts.size(); ++k) {
        const int m2 = fs->freereg;
        emit(OP_CONCAT, acc, acc, genReg(parts[k]));
        freeTo(m2);
    }
}

// Compiles `lhs := rhs` as an append when rhs is lhs + pieces and that is safe; false to leave
// it to the plain assignment.
bool Compiler::genAppend(Expr *lhs, Expr *rhs)
{
    // Only a string target assigned a string '+' tree is a candidate.
    if (lhs->t->kind != TK::Str || rhs->k != EK::Binary || rhs->op != int(Tok::Plus) || rhs->t->kind != TK::Str)
        return false;
    std::vector<Expr *> parts;
    flattenConcat(rhs, parts);
    std::vector<Sym *> syms;
    bool shared = false;
    // There must be at least two parts, the first must be the same designator as lhs, and lhs must
    // be a shape plainDesignator accepts. syms then holds the target's variable and any variables
    // its index reads.
    if (parts.size() < 2 || !sameDesignator(parts[0], lhs) || !plainDesignator(lhs, syms, shared))
        return false;
    // Only this routine's own locals are out of reach of what the pieces call.
    for (const Sym *s : syms)
        if (s->level == 0 || s->level != fs->level || s->byRef || s->upRef || s->extAddr)
            shared = true;
    // Globals, locals of other levels, by-reference parameters, captured locals and externals set
    // shared because callees can reach them.
    PieceReach r;
    for (size_t k = 1; k < parts.size(); ++k)
        scanPiece(parts[k], syms, r);
    // The append is abandoned when a piece calls something and also reads a target variable, or
    // when a foreign call meets a shared target. With local S and T and no calls, S := S + T + 'x'
    // takes the append.
    if ((r.call && r.mentions) || (r.foreign && shared))
        return false;

    const int mark = fs->freereg;
    // The target's address first (an index out of range fails before the pieces run, as the
    // read of X would); what the pieces may run cannot move it.
    Loc l = genLoc(lhs);
    // A register target is appended in place. Any other target's address is computed once here and
    // used by APPENDIND.
    const int at = l.k == Loc::Reg ? l.r : locAddr(l);
    int v;
    // A single piece is appended directly. Several pieces are first joined into temporary v, so X
    // changes in one instruction at the end.
    if (parts.size() == 2) {
        v = genReg(parts[1]);
    } else {
        v = allocTemp(tStr);
        genConcat(parts, 1, v);
    }
    if (l.k == Loc::Reg)
        emit(OP_CONCAT, at, at, v);
    else
        emit(OP_APPENDIND, at, v);
    freeTo(mark);
    return true;
}

void Compiler::genInto(Expr *e, int dst)
{
    // genInto evaluates e into dst. Scratch registers above mark are released at the end, while
    // dst, allocated by the caller, is kept.
    const int mark = fs->freereg;
    switch (e->k) {
    case EK::IntK:
        // Small integers go in the instruction's immediate field; larger ones go through the
        // constant table.
        if (fitsImm(e->i))
            emit(OP_LDI, dst, int(e->i));
        else
            emit(OP_LDK, dst, constInt(e->i));
        break;
    case EK::RealK:
        emit(OP_LDK, dst, constReal(e->d));
        break;
    case EK::StrK:
        // An empty string is a CLR, with no constant-table entry.
        if (e->s.empty())
            emit(OP_CLR, dst);
        else
            emit(OP_LDS, dst, constStr(e->s));
        break;
    case EK::NilK:
        // nil clears a KM register and loads 0 into any other.
        if (kindOf(dst) == KM)
            emit(OP_CLR, dst);
        else
            emit(OP_LDI, dst, 0);
        break;
    case EK::SetCons:
        if (e->t->kind == TK::OpenArray || e->t->kind == TK::DynArray || e->t->kind == TK::ConstArray) {
            // Array constructor: a new array with the elements.
            Type *et = e->t->kind == TK::ConstArray ? nullptr : e->t->base;
            const TypeDesc *td = e->t->kind == TK::ConstArray ? varRecDesc() : e->t->desc;
            const int n = int(e->args.size());
            // An array of const takes two cells per element, a type tag and the value, so n
            // elements allocate 2n cells. Element k sits at cells 2k and 2k + 1.
            emit(OP_BLKNEW, dst, constDesc(td), e->t->kind == TK::ConstArray ? n * 2 : n);
            for (int k = 0; k < n; ++k) {
                Expr *x = e->args[size_t(k)]->a;
                const int m2 = fs->freereg;
                if (et) {
                    // Each element is coerced to the element type and stored at constant index k
                    // through locWrite. It counts as owned only when it was computed into a KM
                    // temporary.
                    x = coerce(x, et, x->pos);
                    const int v = genReg(x);
                    const int ix = allocKind(KU);
                    emit(OP_LDI, ix, k);
                    locWrite(Loc{Loc::Elem, dst, ix, et}, v, isTemp(v) && kindOf(v) == KM);
                } else {
                    // array of const: (type tag, value) pairs
                    int tag = 0;
                    Type *xt = x->t;
                    // Int64 is tested before the general integer case so that it gets its own tag.
                    if (xt->kind == TK::Int && xt->ik == IntK::Int64) tag = 8;
                    else if (xt->kind == TK::Int || xt->kind == TK::Enum) tag = 1;
                    else if (xt->kind == TK::Real) tag = 2;
                    else if (xt->kind == TK::Str) tag = 3;
                    else if (xt->kind == TK::Bool) tag = 4;
                    else if (xt->kind == TK::Char) tag = 5;
                    else if (xt->kind == TK::Class || xt->kind == TK::Nil) tag = 6;
                    else if (xt->kind == TK::Variant) tag = 7;
                    else fail(ErrTypeMismatch, x->pos, "Unsupported type in array of const");
                    const int v = genReg(x);
                    const int ix = allocKind(KU);
                    const int tg = allocKind(KU);
                    emit(OP_LDI, ix, 2 * k);
                    emit(OP_LDI, tg, tag);
                    emit(OP_SETE, dst, ix, tg);
                    emit(OP_LDI, ix, 2 * k + 1);
                    // Strings and variants are stored with SETEMC; other values use plain SETE.
                    emit(tag == 3 || tag == 7 ? OP_SETEMC : OP_SETE, dst, ix, v);
                }
                // Each element's scratch registers are released before the next element is built.
                freeTo(m2);
            }
            break;
        }
        // e->i == 1 marks a constant set held in e->setv: it is copied from the pointer constant.
        // Otherwise a new set of kSetCells cells is built at run time, including each element, or
        // each range when the element has an upper bound in b.
        if (e->i == 1) {
            const int p = allocKind(KU);
            emit(OP_LDK, p, constPtr(e->setv));
            emit(isTemp(dst) ? OP_BLKCLONE : OP_BLKCOPY, dst, p);
        } else {
            emit(OP_BLKNEW, dst, constDesc(findSetDesc()), kSetCells);
            for (Expr *p : e->args) {
                const int lo = genReg(p->a);
                if (p->b)
                    emit(OP_SETRANGE, dst, lo, genReg(p->b));
                else
                    emit(OP_SETINCL, dst, lo);
            }
        }
        break;
    case EK::StrIndex: {
        const int sr = genReg(e->a);
        const int ir = genReg(e->b);
        emit(OP_SCHAR, dst, sr, ir);
        break;
    }
    case EK::Var:
    case EK::Index:
    case EK::FieldE:
    case EK::Prop: {
        Loc l = genLoc(e);
        locRead(l, dst);
        break;
    }
    case EK::Call:
    case EK::CallV:
    case EK::Method: {
        // A managed reference is moved from the call's base with MOVMM. A block goes by MOVMM into
        // a temporary and by BLKCOPY into a variable. A plain value is moved only when the
        // registers differ.
        const int base = genCall(e);
        if (e->t->isManagedRef())
            emit(OP_MOVMM, dst, base);
        else if (e->t->isBlock())
            emit(isTemp(dst) ? OP_MOVMM : OP_BLKCOPY, dst, base);
        else if (dst != base)
            emit(OP_MOV, dst, base);
        break;
    }
    case EK::FuncRef:
        emit(OP_LDFUNC, dst, funcIndex(e->fn));
        break;
    case EK::Conv: {
        // A BLKCLONE conversion copies a block. A conversion that changes nothing evaluates its
        // operand straight into dst. Any other e->op is the conversion opcode itself, applied to
        // one source.
        if (e->op == OP_BLKCLONE) {
            const int a = genReg(e->a);
            emit(OP_BLKCLONE, dst, a);
            break;
        }
        if (e->op == OP_NOP) {
            genInto(e->a, dst);
            break;
        }
        const int a = genReg(e->a);
        emit(Op(e->op), dst, a);
        break;
    }
    case EK::Unary: {
        const int a = genReg(e->a);
        // Minus picks the real, 64-bit or 32-bit negate. not on a Boolean is NOTB, and not on an
        // integer is a bitwise complement of the matching width.
        if (e->op == int(Tok::Minus))
            emit(e->t->kind == TK::Real ? OP_NEGF : (is64(e->t) ? OP_NEG64 : OP_NEG), dst, a);
        else if (e->t->kind == TK::Bool)
            emit(OP_NOTB, dst, a);
        else
            emit(is64(e->t) ? OP_BNOT : OP_BNOT32, dst, a);
        break;
    }
    case EK::IsE: {
        const int a = genReg(e->a);
        emit(OP_OBJIS, dst, a, classIndex(e->cls));
        break;
    }
    case EK::AsE: {
        const int a = genReg(e->a);
        // With e->i == 1 the class check is skipped and the object is only moved. Otherwise OBJAS
        // checks it against the class index.
        if (e->i == 1) {
            if (a != dst)
                emit(OP_MOV, dst, a);
        } else {
            emit(OP_OBJAS, dst, a, classIndex(e->cls));
        }
        break;
    }
    case EK::Intrinsic:
        genIntrinsic(e, dst);
        break;
    case EK::Binary: {
        const Tok op = Tok(e->op);
        Type *at = e->a->t;
        // The left result goes into d. JF for and, or JT for or, jumps over the right operand when
        // the left decides; otherwise the right overwrites d. A non-temporary dst gets a scratch
        // d, so a variable is written only once, after both sides have run.
        if ((op == Tok::KwAnd || op == Tok::KwOr) && e->t->kind == TK::Bool) {
            const int d = isTemp(dst) ? dst : allocKind(KU);
            genInto(e->a, d);
            const int j = emit(op == Tok::KwAnd ? OP_JF : OP_JT, d, 0);
            genInto(e->b, d);
            patchHere(j);
            if (d != dst)
                emit(OP_MOV, dst, d);
            break;
        }
        if (e->t->kind == TK::Str) {
            std::vector<Expr *> parts;
            flattenConcat(e, parts);
            // The join is built in a temporary and moved into a variable dst only at the end, so
            // the variable keeps its old value while the pieces run.
            const int acc = isTemp(dst) ? dst : allocTemp(tStr);
            genConcat(parts, 0, acc);
            if (acc != dst)
                emit(OP_MOVMM, dst, acc);
            break;
        }
        if (e->t->kind == TK::Set) {
            const int a = genSetValue(e->a);
            const int b = genSetValue(e->b);
            // + is union and - is difference; any other operator on sets emits intersection.
            emit(op == Tok::Plus ? OP_SETUNION : op == Tok::Minus ? OP_SETDIFF : OP_SETINTER, dst, a, b);
            break;
        }
        if (op == Tok::KwIn) {
            const int v = genReg(e->a);
            const int s = genSetValue(e->b);
            // INSET takes the set before the value, the reverse of the source order.
            emit(OP_INSET, dst, s, v);
            break;
        }
        if (isCmp(e->op)) {
            if (at->kind == TK::Set) {
                const int a = genSetValue(e->a);
                const int b = genSetValue(e->b);
                // >= is SETLE with the operands swapped, and <> is SETEQ followed by NOTB.
                if (op == Tok::Ge)
                    emit(OP_SETLE, dst, b, a);
                else
                    emit(op == Tok::Le ? OP_SETLE : OP_SETEQ, dst, a, b);
                if (op == Tok::Ne)
                    emit(OP_NOTB, dst, dst);
                break;
            }
            // The compare index runs Eq, Ne, Lt, Le, Gt, Ge as 0 to 5 and is added to a base
            // opcode, so each compare family must be laid out in that order. Le on strings emits
            // OP_SEQ + 3.
            const int ci = op == Tok::Eq ? 0 : op == Tok::Ne ? 1 : op == Tok::Lt ? 2 : op == Tok::Le ? 3 : op == Tok::Gt ? 4 : 5;
            if (at->kind == TK::Str) {
                const int a = genReg(e->a);
                const int b = genReg(e->b);
                emit(Op(OP_SEQ + ci), dst, a, b);
                break;
            }
            if (at->kind == TK::Real) {
                const int a = genReg(e->a);
                const int b = genReg(e->b);
                emit(Op(OP_EQF + ci), dst, a, b);
                break;
            }
            const int a = genReg(e->a);
            // A small constant right operand uses the K form with an immediate. nil is compared
            // against a register loaded with 0.
            if (e->b->k == EK::IntK && fitsImm(e->b->i)) {
                emit(Op(OP_EQK + ci), dst, a, int(e->b->i));
                break;
            }
            const int b = e->b->k == EK::NilK ? [&] { int z = allocKind(KU); emit(OP_LDI, z, 0); return z; }() : genReg(e->b);
            emit(Op(OP_EQ + ci), dst, a, b);
            break;
        }
        if (e->t->kind == TK::Real) {
            const int a = genReg(e->a);
            const int b = genReg(e->b);
            emit(op == Tok::Plus ? OP_ADDF : op == Tok::Minus ? OP_SUBF : op == Tok::Star ? OP_MULF : OP_DIVF, dst, a, b);
            break;
        }
        const bool w = is64(e->t);
        const int a = genReg(e->a);
        // 32-bit div or mod by a small constant uses the immediate forms. The divisors 0 and -1
        // are kept on the register path.
        if (!w && e->b->k == EK::IntK && fitsImm(e->b->i) && e->b->i != 0 && e->b->i != -1
            && (op == Tok::KwDiv || op == Tok::KwMod)) {
            emit(op == Tok::KwDiv ? OP_IDIVK : OP_IMODK, dst, a, int(e->b->i));
            break;
        }
        // + and - take an immediate at either width, and * only at 32 bits. A 64-bit minus becomes
        // ADDK64 with the constant negated, so x - 5 is ADDK64 x, -5.
        if (e->b->k == EK::IntK && fitsImm(e->b->i) && (op == Tok::Plus || op == Tok::Minus || (op == Tok::Star && !w))) {
            if (w)
                emit(OP_ADDK64, dst, a, int(op == Tok::Plus ? e->b->i : -e->b->i));
            else
                emit(op == Tok::Plus ? OP_ADDK : op == Tok::Minus ? OP_SUBK : OP_MULK, dst, a, int(e->b->i));
            break;
        }
        const int b = genReg(e->b);
        Op o = OP_NOP;
        switch (op) {
        case Tok::Plus: o = w ? OP_ADD64 : OP_ADD; break;
        case Tok::Minus: o = w ? OP_SUB64 : OP_SUB; break;
        case Tok::Star: o = w ? OP_MUL64 : OP_MUL; break;
        case Tok::KwDiv: o = w ? OP_DIV64 : OP_IDIV; break;
        case Tok::KwMod: o = w ? OP_MOD64 : OP_IMOD; break;
        // and, or and xor on integers are bitwise and use the same opcode at both widths.
        case Tok::KwAnd: o = OP_BAND; break;
        case Tok::KwOr: o = OP_BOR; break;
        case Tok::KwXor: o = OP_BXOR; break;
        case Tok::KwShl: o = w ? OP_SHL64 : OP_SHL; break;
        case Tok::KwShr: o = w ? OP_SHR64 : OP_SHR; break;
        default: fail(ErrCompile, e->pos, "Unsupported operator");
        }
        emit(o, dst, a, b);
        break;
    }
    case EK::ClassRef:
        fail(ErrCompile, e->pos, "Expression expected, but a type name found");
    default:
        fail(ErrCompile, e->pos, "Unsupported expression");
    }
    // Both branches of the inner expression give mark, so this releases everything above mark.
    freeTo(std::max(mark, fs->freereg > mark ? mark : fs->freereg));
}

int Compiler::genSetValue(Expr *e)
{
    // A constant set is handed over as a pointer to its constant cell, with no copy. Callers use
    // the result only as a read operand.
    if (e->k == EK::SetCons && e->i == 1) {
        const int p = allocKind(KU);
        emit(OP_LDK, p, constPtr(e->setv));
        return p;
    }
    return genReg(e);
}

int Compiler::funcValueReg(Func *f)
{
    const int t = allocKind(KU);
    emit(OP_LDFUNC, t, funcIndex(f));
    return t;
}

void Compiler::genArg(Expr *a, const Param &p, int slot)
{
    const int mark = fs->freereg;
    // var and out parameters, and pointer-typed ones, receive an address. The loop-variable and
    // constant checks apply unless the parameter is const.
    if (p.mode == PMode::Var || p.mode == PMode::Out || p.type == tPointer) {
        if (p.mode != PMode::Const)
            refuseLoopVar(a, a->pos);
        Loc l = genLoc(a);
        if (l.readOnly && p.mode != PMode::Const)
            fail(ErrCompile, a->pos, "Can't pass a constant by reference");
        // A register or global address is built straight into the argument slot. Any other
        // location goes through locAddr and a MOV.
        if (l.k == Loc::Reg)
            emit(OP_ADDRL, slot, l.r);
        else if (l.k == Loc::Glob)
            emit(OP_ADDRG, slot, l.r);
        else
            emit(OP_MOV, slot, locAddr(l));
    } else if (p.type->isBlock()) {
        // A block passed by value gets a BLKCLONE of the caller's block.
        const int r = genReg(a);
        emit(OP_BLKCLONE, slot, r);
    } else {
        genInto(a, slot);
    }
    freeTo(mark);
}

int Compiler::genCall(Expr *e)
{
    Signature *sig;
    Func *f = nullptr;
    MethodDef *m = nullptr;
    if (e->k == EK::Call) {
        f = e->fn;
        sig = f->sig;
    } else if (e->k == EK::CallV) {
        sig = e->a->t->sig;
    } else {
        m = e->method;
        sig = m->sig;
    }
    const bool native = f && (f->native || f->hostIndex >= 0);
    // The frame at base is the result register, then the hidden slot (a static link or the
    // object), then one slot per parameter.
    const int hidden = (f && f->nested) ? 1 : (m ? 1 : 0); // static link, or the object
    const size_t n = sig->params.size();
    auto paramKind = [&](const Param &p) -> uint8_t {
        if (p.mode == PMode::Var || p.mode == PMode::Out || p.type == tPointer)
            return KU;
        return kindFor(p.type);
    };
    Type *rt = m && m->isConstructor ? e->t : sig->result;
    const uint8_t rk = rt ? kindFor(rt) : 0;
    int base = fs->freereg;
    // The search starts at freereg and moves upward until every frame slot either has no kind yet
    // or already has the kind it needs, so a register is never reused with a different kind. If
    // freereg is KM and the result needs KU, the search tries the next register.
    for (;; ++base) {
        bool ok = !rk || !kindOf(base) || kindOf(base) == rk;
        for (int h = 0; h < hidden && ok; ++h)
            ok = !kindOf(base + 1 + h) || kindOf(base + 1 + h) == KU;
        for (size_t i = 0; i < n && ok; ++i) {
            const int s = base + 1 + hidden + int(i);
            ok = !kindOf(s) || kindOf(s) == paramKind(sig->params[i]);
        }
        if (ok)
            break;
    }
    // A KM result is marked dirty so freeTo clears it later. A void call still claims base as KU.
    if (rk)
        setKind(base, rk);
    if (rk == KM)
        markDirty(base);
    else if (!kindOf(base))
        setKind(base, KU);
    for (int h = 0; h < hidden; ++h)
        setKind(base + 1 + h, KU);
    for (size_t i = 0; i < n; ++i)
        setKind(base + 1 + hidden + int(i), paramKind(sig->params[i]));
    // freereg moves past the frame, so argument evaluation uses registers above it.
    fs->freereg = base + 1 + hidden + int(n);
    if (f && f->nested) {
        // The hop count is the caller's level minus the callee's plus one. A routine nested
        // directly in this one gives 0 and LINK; a sibling at the same level gives 1 and LINKUP.
        const int up = fs->level - f->level + 1;
        if (up == 0)
            emit(OP_LINK, base + 1);
        else
            emit(OP_LINKUP, base + 1, up);
    }
    int fnReg = -1;
    if (e->k == EK::CallV) {
        fnReg = genReg(e->a);
    }
    if (m) {
        // A call on a class reference passes 0 as the object and classIndex + 1 as the third CALLM
        // operand. An instance call moves the object in and passes 0.
        if (e->a->k == EK::ClassRef) {
            emit(OP_LDI, base + 1, 0);
        } else {
            const int o = genReg(e->a);
            emit(OP_MOV, base + 1, o);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const int slot = base + 1 + hidden + int(i);
        if (i < e->args.size()) {
            genArg(e->args[i], sig->params[i], slot);
        } else {
            const Param &p = sig->params[i];
            if (p.type->kind == TK::Str) {
                if (p.defStr.empty())
                    emit(OP_CLR, slot);
                else
                    emit(OP_LDS, slot, constStr(p.defStr));
            } else if (p.type->kind == TK::Real) {
                emit(OP_LDK, slot, constReal(p.def.d));
            } else if (fitsImm(p.def.i)) {
                emit(OP_LDI, slot, int(p.def.i));
            } else {
                emit(OP_LDK, slot, constInt(p.def.i));
            }
        }
    }
    if (m) {
        emit(OP_CALLM, base, methodIndex(m), e->a->k == EK::ClassRef ? classIndex(e->cls) + 1 : 0);
        if (e->a->k != EK::ClassRef)
            noteObject(nameOf(e->a));
    }
    else if (e->k == EK::CallV)
        emit(OP_CALLV, base, fnReg);
    else
        emit(native ? OP_CALLN : OP_CALL, base, funcIndex(f));
    // After the call only the result register stays allocated.
    fs->freereg = base + 1;
    return base;
}

void Compiler::genCond(Expr *e, bool jumpIf, std::vector<int> &patches)
{
    // genCond emits jumps taken when e equals jumpIf and adds their positions to patches for the
    // caller to patch. A constant condition gives an unconditional jump or nothing.
    if (e->k == EK::IntK) {
        if (bool(e->i) == jumpIf)
            patches.push_back(emit(OP_JMP, 0));
        return;
    }
    if (e->k == EK::Unary && e->op == int(Tok::KwNot) && e->t->kind == TK::Bool) {
        // not is compiled by flipping the jump sense, with no value computed.
        genCond(e->a, !jumpIf, patches);
        return;
    }
    if (e->k == EK::Binary && e->t->kind == TK::Bool && (e->op == int(Tok::KwAnd) || e->op == int(Tok::KwOr))) {
        const bool isAnd = e->op == int(Tok::KwAnd);
        if (isAnd != jumpIf) {
            // and/false or or/true: either operand decides
            genCond(e->a, jumpIf, patches);
            genCond(e->b, jumpIf, patches);
        } else {
            std::vector<int> skip;
            // When jumpIf matches the operator, for example and with jumpIf true: a false left
            // operand jumps to the local skip list, and the right operand's own jump is reached
            // only when the left holds. The skips are then patched to fall through here.
            genCond(e->a, !jumpIf, skip);
            genCond(e->b, jumpIf, patches);
            for (int j : skip)
                patchHere(j);
        }
        return;
    }
    const int mark = fs->freereg;
    if (e->k == EK::Binary && isCmp(e->op) && e->a->t->isOrdinal() && e->b->t->isOrdinal()) {
        // neg maps each compare to its negation in the same order: Eq and Ne, Lt and Ge, Le and
        // Gt. With jumpIf false, a < b turns index 2 into 5 and emits JGE.
        static const int neg[6] = {1, 0, 5, 4, 3, 2};
        int ci = e->op == int(Tok::Eq) ? 0 : e->op == int(Tok::Ne) ? 1 : e->op == int(Tok::Lt) ? 2 : e->op == int(Tok::Le) ? 3 : e->op == int(Tok::Gt) ? 4 : 5;
        if (!jumpIf)
            ci = neg[ci];
        const int a = genReg(e->a);
        if (e->b->k == EK::IntK && fitsImm(e->b->i)) {
            patches.push_back(emit(Op(OP_JEQK + ci), a, int(e->b->i), 0));
        } else {
            const int b = genReg(e->b);
            patches.push_back(emit(Op(OP_JEQ + ci), a, b, 0));
        }
        freeTo(mark);
        return;
    }
    // Any other condition is computed into a register and tested with JT or JF. The register is
    // freed before the jump, which reads it with no allocation in between.
    const int r = genReg(e);
    freeTo(mark);
    patches.push_back(emit(jumpIf ? OP_JT : OP_JF, r, 0));
}

// Sizes the array the cell at `ref` holds, then every array nested in it, level by level.
void Compiler::genSetLength(int ref, Type *t, const std::vector<int> &dims, size_t k)
{
    // Emits code, level by level, to size the array at ref to dims[k] and then each array nested
    // inside it. For SetLength(a, 3, 4) the outer array gets 3, then a run-time loop over i = 0..2
    // sizes each element to 4.
    emit(OP_BLKINIT, ref, dims[k], constDesc(t->desc));
    if (k + 1 == dims.size())
        return;
    const int arr = allocKind(KU), len = allocKind(KU), i = allocKind(KU), elem = allocKind(KU);
    emit(OP_LDIND, arr, ref);
    emit(OP_ALEN, len, arr);
    emit(OP_LDI, i, 0);
    // top is the loop head. JGE leaves the loop once i reaches len and is patched to the position
    // after the back jump.
    const int top = pc();
    const int done = emit(OP_JGE, i, len, 0);
    emit(OP_ADDRE, elem, arr, i);
    genSetLength(elem, t->base, dims, k + 1);
    emit(OP_ADDK, i, i, 1);
    emit(OP_JMP, top);
    patchHere(done);
}

int Compiler::genIntrinsic(Expr *e, int dst)
{
    // genIntrinsic returns dst for intrinsics that yield a value and -1 for statements.
    const int pos = e->pos;
    auto &args = e->args;
    switch (e->op) {
    case I_INC:
    case I_DEC: {
        // Loop control variables are refused. A constant step is folded, negated for Dec; any
        // other step goes in a register and uses ADD or SUB.
        refuseLoopVar(args[0], args[0]->pos);
        Loc l = genLoc(args[0]);
        int64_t step = 1;
        int stepReg = -1;
        if (args.size() == 2) {
            if (args[1]->k == EK::IntK)
                step = args[1]->i;
            else
                stepReg = genReg(args[1]);
        }
        if (e->op == I_DEC)
            step = -step;
        const bool w = is64(l.type);
        // A register variable is updated in place. Any other location is read into a temporary,
        // updated and written back.
        const int v = locRead(l, l.k == Loc::Reg ? l.r : -1);
        if (stepReg >= 0)
            emit(e->op == I_INC ? (w ? OP_ADD64 : OP_ADD) : (w ? OP_SUB64 : OP_SUB), v, v, stepReg);
        else if (fitsImm(step))
            emit(w ? OP_ADDK64 : OP_ADDK, v, v, int(step));
        else
            fail(ErrRange, pos, "Step out of range");
        // Integers narrower than Integer are truncated after the arithmetic with the TR opcode of
        // their width and signedness, and Char uses TR8U. Any integer kind not listed maps to
        // TR32U.
        if (l.type->kind == TK::Int && l.type->ik != IntK::Integer && l.type->ik != IntK::Int64) {
            Expr tmp;
            (void)tmp;
            const Op tr = l.type->ik == IntK::Byte ? OP_TR8U : l.type->ik == IntK::ShortInt ? OP_TR8S : l.type->ik == IntK::Word ? OP_TR16U
                        : l.type->ik == IntK::SmallInt ? OP_TR16S : OP_TR32U;
            emit(tr, v, v);
        } else if (l.type->kind == TK::Char) {
            emit(OP_TR8U, v, v);
        }
        if (l.k != Loc::Reg)
            locWrite(l, v, false);
        return -1;
    }
    case I_LENGTH: {
        Type *t = args[0]->t;
        const int a = genReg(args[0]);
        emit(t->kind == TK::Str ? OP_SLEN : OP_ALEN, dst, a);
        return dst;
    }
    case I_HIGH: {
        const int a = genReg(args[0]);
        emit(OP_ALEN, dst, a);
        // The result is the length minus one, so an empty array gives -1.
        emit(OP_ADDK, dst, dst, -1);
        return dst;
    }
    case I_SETLENGTH: {
        Loc l = genLoc(args[0]);
        const int p = locAddr(l);
        // A string goes through _SETLENSTR with its address and the new length. An array gets one
        // register per extra argument and genSetLength.
        if (args[0]->t->kind == TK::Str) {
            const int n = genReg(args[1]);
            const int base = reserveCall({KU, KU, KU});
            emit(OP_MOV, base + 1, p);
            emit(OP_MOV, base + 2, n);
            emit(OP_CALLN, base, findNative("_SETLENSTR"));
        } else {
            std::vector<int> dims;
            for (size_t k = 1; k < args.size(); ++k) {
                const int d = allocKind(KU);
                genInto(args[k], d);
                dims.push_back(d);
            }
            genSetLength(p, args[0]->t, dims, 0);
        }
        return -1;
    }
    case I_FILLCHAR: {
        const int p = locAddr(genLoc(args[0]));
        const int base = reserveCall({KU, KU, KU, KU, KU});
        emit(OP_MOV, base + 1, p);
        genInto(args[1], base + 2);
        genInto(args[2], base + 3);
        // e->i is passed as the fourth argument after address, count and value.
        emit(OP_LDI, base + 4, int(e->i));
        emit(OP_CALLN, base, findNative("_FILLCHAR"));
        return -1;
    }
    case I_ASSIGNED: {
        const int a = genReg(args[0]);
        // The result is true when the value is not zero.
        emit(OP_NEK, dst, a, 0);
        return dst;
    }
    case I_INCLUDE:
    case I_EXCLUDE: {
        Loc l = genLoc(args[0]);
        // The set is read as a reference to its block, so SETINCL and SETEXCL change it where it
        // lies.
        const int s = locRead(l, -1);
        const int v = genReg(args[1]);
        emit(e->op == I_INCLUDE ? OP_SETINCL : OP_SETEXCL, s, v);
        return -1;
    }
    case I_COPY: {
        // dynamic array slice
        const int base = reserveCall({KM, KU, KU, KU});
        const int a = genReg(args[0]);
        emit(OP_MOV, base + 1, a);
        genInto(args[1], base + 2);
        if (args.size() > 2)
            genInto(args[2], base + 3);
        else
            emit(OP_LDI, base + 3, INT32_MAX);
        emit(OP_CALLN, base, findNative("_COPYARR"));
        // Only the result register is kept before it is moved into dst.
        fs->freereg = base + 1;
        emit(OP_MOVMM, dst, base);
        return dst;
    }
    case I_ABS: {
        const int a = genReg(args[0]);
        const int base = reserveCall({KU, KU});
        emit(OP_MOV, base + 1, a);
        emit(OP_CALLN, base, findNative(e->t->kind == TK::Real ? "_ABSF" : "_ABSI"));
        emit(OP_MOV, dst, base);
        return dst;
    }
    case I_MAX:
    case I_MIN: {
        const int a = genReg(args[0]);
        const int b = genReg(args[1]);
        const int base = reserveCall({KU, KU, KU});
        emit(OP_MOV, base + 1, a);
        emit(OP_MOV, base + 2, b);
        const bool r = e->t->kind == TK::Real;
        emit(OP_CALLN, base, findNative(e->op == I_MAX ? (r ? "_MAXF" : "_MAXI") : (r ? "_MINF" : "_MINI")));
        emit(OP_MOV, dst, base);
        return dst;
    }
    case I_RANDOM: {
        const int base = reserveCall({KU, KU});
        // With no argument _RANDOMF is called; with one, the argument is widened to Int64 for
        // _RANDOMI.
        if (!args.empty())
            genInto(coerce(args[0], tInt64, pos), base + 1);
        emit(OP_CALLN, base, findNative(args.empty() ? "_RANDOMF" : "_RANDOMI"));
        emit(OP_MOV, dst, base);
        return dst;
    }
    case I_WRITE:
    case I_WRITELN:
    case I_READLN: {
        for (Expr *item : args) {
            const int m2 = fs->freereg;
            Expr *x = item->a;
            Type *t = x->t;
            if (e->op == I_READLN) {
                // Only strings, integers and reals can be read, each through its address.
                if (t->kind != TK::Str && t->kind != TK::Int && t->kind != TK::Real)
                    fail(ErrTypeMismatch, x->pos, "Can't read variables of this type");
                refuseLoopVar(x, x->pos);
                const int base = reserveCall({KU, KU});
                Loc l = genLoc(x);
                emit(OP_MOV, base + 1, locAddr(l));
                emit(OP_CALLN, base, findNative(t->kind == TK::Str ? "_READS" : t->kind == TK::Int ? "_READI" : "_READF"));
                freeTo(m2);
                continue;
            }
            const char *fn;
            // Variants are written as strings. Integers and enums are widened to Int64, and only
            // the string slot is KM.
            if (t->kind == TK::Variant) {
                x = coerce(x, tStr, x->pos);
                t = tStr;
            }
            Type *pt = t;
            switch (t->kind) {
            case TK::Int: fn = "_WRITEI"; pt = tInt64; break;
            case TK::Enum: fn = "_WRITEI"; pt = tInt64; break;
            case TK::Real: fn = "_WRITEF"; break;
            case TK::Str: fn = "_WRITES"; break;
            case TK::Char: fn = "_WRITEC"; break;
            case TK::Bool: fn = "_WRITEB"; break;
            default: fail(ErrTypeMismatch, x->pos, "Can't write variables of this type");
            }
            const int base = reserveCall({KU, uint8_t(pt->kind == TK::Str ? KM : KU), KU, KU});
            genInto(t->kind == TK::Enum ? coerce(x, tInt64, pos, true) : (t->kind == TK::Int ? coerce(x, tInt64, pos) : x), base + 1);
            // item->b defaults to 0 and item->args[0] to -1 when absent.
            if (item->b)
                genInto(coerce(item->b, tInt, pos), base + 2);
            else
                emit(OP_LDI, base + 2, 0);
            if (!item->args.empty() && item->args[0])
                genInto(coerce(item->args[0], tInt, pos), base + 3);
            else
                emit(OP_LDI, base + 3, -1);
            emit(OP_CALLN, base, findNative(fn));
            freeTo(m2);
        }
        if (e->op == I_WRITELN) {
            const int base = reserveCall({KU});
            emit(OP_CALLN, base, findNative("_WRITELN"));
        }
        return -1;
    }
    case I_HALT:
        emit(OP_HALT);
        return -1;
    case I_FREEANDNIL: {
        Loc l = genLoc(args[0]);
        const int o = locRead(l, -1);
        const int base = reserveCall({KU, KU});
        emit(OP_MOV, base + 1, o);
        MethodDef *freeM = nullptr;
        // The method of TObject whose builtin field is 2 is used, and the last such method wins.
        // After the call, 0 is stored into the variable.
        for (auto &mm : tTObject->cls->methods)
            if (mm.builtin == 2)
                freeM = &mm;
        emit(OP_CALLM, base, methodIndex(freeM), 0);
        const int z = allocKind(KU);
        emit(OP_LDI, z, 0);
        locWrite(l, z, false);
        return -1;
    }
    default:
        break;
    }
    // Any intrinsic not handled above is reported here.
    fail(ErrCompile, pos, "Intrinsic not usable here");
}

} // namespace vgc::pascal
