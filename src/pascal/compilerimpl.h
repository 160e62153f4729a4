#pragma once

// The compiler's own types and the compiler class, shared by the files that parse declarations,
// expressions and statements and emit their code.

#include "pascal/vm.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vgc::pascal {


struct CompileError
{
    int code;
    int pos;
    std::string msg;
};

// The kinds of expression node, with the `Expr` fields each uses besides k, t (the type) and pos
// (source offset). An expression is parsed into a tree, folded, then emitted by genReg/genInto
// (values) or genLoc (places a value can be stored to or its address taken).
enum class EK : uint8_t {
    IntK,      // ordinal constant: i (Integer, Int64, Cardinal, Char, Boolean, enum; t says which)
    RealK,     // real constant: d
    StrK,      // string constant: s (empty: the empty string)
    NilK,      // nil (no fields)
    SetK,      // never built: a constant set is a SetCons with i = 1
    Var,       // variable: sym (its level and slot, or the with-register and field cell, or a unit's address)
    Index,     // array element a[b]: a the array (static, dynamic or open), b the index as written
    StrIndex,  // string character a[b]: a the string, b the index from 1
    FieldE,    // record field a.x: a the record, cell the field's cell in the block
    Call,      // call of a script, native or host routine: fn, args (a var parameter's argument is its place)
    CallV,     // call through a procedural value: a the value, args
    Unary,     // op a: op the token (Minus, KwNot)
    Binary,    // a op b: op the token (Plus, KwDiv, Eq, KwIn, ...)
    Conv,      // conversion of a to t: op the opcode doing it (OP_I2F, OP_TR8U, ...), OP_NOP for a
               // change of type only (a place stays a place), OP_BLKCLONE for a static array passed
               // as an open array
    SetCons,   // [x, y..z]: args holds one SetCons per item (a the value or low bound, b the high
               // bound or null); i = 1 when every item is constant and setv holds the set built at
               // compile time. With an array type t, an array constructor (open, dynamic, of const)
    FuncRef,   // a routine as a procedural value (@P, or P where a value is wanted): fn
    Intrinsic, // Write, Inc, Length, ...: op the Intr number, args. For Write/WriteLn/ReadLn, each
               // argument is an Intrinsic with a the value, b the width and args[0] the precision
               // (null when absent); for FillChar, i is the byte size of one element
    Prop,      // host property: a the object, prop, b the index of an indexed property (else null)
    Method,    // host method call: a the object (or a ClassRef for a constructor), method, cls the
               // class the member was found from, args (missing defaults filled in)
    IsE,       // a is cls
    AsE,       // a as cls (checked), or cls(a) when i = 1 (unchecked cast)
    ClassRef,  // a type name used as a value (T.Create, Low(T)): cls for a class, typeOnly set
};

struct Expr
{
    EK k;
    Type *t = nullptr;
    int pos = 0;
    int64_t i = 0;
    double d = 0;
    std::string s;
    Sym *sym = nullptr;
    Func *fn = nullptr;
    int op = 0;
    Expr *a = nullptr, *b = nullptr;
    std::vector<Expr *> args;
    int cell = 0;
    ArrRep *setv = nullptr;
    PropDef *prop = nullptr;
    MethodDef *method = nullptr;
    ClassInfo *cls = nullptr;
    bool typeOnly = false; // a type name used as a value (casts, Low/High)
};

// Where a value lives, as genLoc finds it for an expression: read with locRead, written with
// locWrite, its address taken with locAddr.
struct Loc
{
    enum K {
        Reg,     // register r of this frame: a local, a parameter, a global of the main program in main
        Glob,    // global cell r of the module (read with GETG, written with SETG)
        Ptr,     // the cell whose address is in register r (var parameters, locals of enclosing routines)
        Elem,    // element of the array in register r; idx the register of the index from 0 (the
                 // script's index minus low)
        FieldL,  // cell idx of the block (record, static array) in register r
        StrChar, // character of a string: inner the string's location, idx the register of the index
                 // from 1; r the string's register when inner is a Reg
        Ext,     // a global of an attached unit at address ext
        Prop,    // host property prop of the object in register r; idx the register of its index, or -1
    } k = Reg;
    int r = 0;
    int idx = 0;
    Type *type = nullptr;
    Loc *inner = nullptr;
    Cell *ext = nullptr;
    PropDef *prop = nullptr;
    bool readOnly = false;
    int64_t low = 0;      // Elem: the low bound the index register was shifted by
    std::string objName = {}; // Prop: the object's variable, for run-time error messages
};

struct LoopCtx
{
    std::vector<int> breaks;
    int continueTarget = -1;
    std::vector<int> continues;
    size_t tryDepth;
};

struct TryCtx
{
    enum Kind { TryExcept, TryFinally, InHandler, InFinally } kind;
    std::vector<int> finallyJumps; // JMPs to the finally block, patched when it starts
};

struct FuncState
{
    Func *f = nullptr;
    FuncState *outer = nullptr;
    int level = 0;
    std::vector<uint8_t> kinds; // per slot: 0 unset, 1 scalar, 2 managed
    std::vector<uint8_t> dirty; // managed temps that may hold a value until freed
    int freereg = 0;
    int hiwater = 0;
    std::vector<LoopCtx> loops;
    std::vector<TryCtx> tries;
    std::vector<int> exitJumps;
    Sym *result = nullptr;
    bool isMain = false;
    std::vector<Scope> *scopesBase = nullptr;
};

constexpr uint8_t KU = 1, KM = 2;

// Position of p in v, appended when missing: operands name module tables by index.
template<typename T>
int indexIn(std::vector<T *> &v, T *p)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == p)
            return int(i);
    v.push_back(p);
    return int(v.size() - 1);
}

inline const TypeDesc *varRecDesc()
{
    static const TypeDesc d = [] {
        TypeDesc t;
        t.isArray = true;
        t.varRec = true;
        return t;
    }();
    return &d;
}

class Compiler
{
public:
    Compiler(Interpreter::Impl &impl, Module *mod, std::string_view src) : I(impl), M(mod), lex(src, mod->name), m_src(src)
    {
        if (I.includeHook)
            lex.setIncludes([&impl](const std::string &name, const std::string &from, std::string &text, std::string &resolved) {
                return impl.includeHook(*impl.self, name, from, text, resolved);
            }, &mod->includes);
    }

    void compileAll();
    void addNative(const char *decl, NativeImpl fn, int hostIndex = -1);
    Type *tInt, *tInt64, *tCard, *tByte, *tWord, *tShort, *tSmall, *tBool, *tChar, *tReal, *tSingle, *tCurr,
        *tDateTime, *tStr, *tVoid, *tNil, *tPointer, *tConstArr, *tVariant, *tTObject = nullptr;
    ClassInfo *exceptionClass = nullptr;

private:
    Interpreter::Impl &I;
    Module *M;
    Lexer lex;
    std::string_view m_src;
    Token tok, peekTok;
    bool hasPeek = false;
    std::vector<Scope> scopes;
    FuncState *fs = nullptr;
    std::deque<Expr> exprs;
    std::deque<Sym> syms;
    std::deque<Loc> locs;
    int depth = 0;
    // The parser and the tree walkers recurse: a hostile source must give an error, not
    // exhaust the C++ stack. A tree never holds more nodes than its expression made.
    static constexpr int kMaxNesting = 500;
    static constexpr int kMaxExprNodes = 5000;
    // Registers of one routine: its frame of at most 60000 cells (under 0.5 MiB) leaves the
    // cell stack room for dozens of such frames; real routines use a few hundred.
    static constexpr int kMaxRegisters = 60000;
    // Cells of one static array: it is made whole when its variable comes to life and copied
    // whole on assignment; 16 Mi cells (128 MiB) is beyond any script's need and far inside
    // the 32-bit length of a block.
    static constexpr int64_t kMaxStaticArrayCells = 16 * 1024 * 1024;
    int exprLevel = 0;
    int exprNodes = 0;
    struct Nested
    {
        int &d;
        ~Nested() { --d; }
    };
    Nested nest(int pos, const char *what)
    {
        if (++depth > kMaxNesting)
            fail(ErrCompile, pos, what);
        return Nested{depth};
    }

    // ---- errors and tokens
    [[noreturn]] void fail(int code, int pos, std::string msg) { throw CompileError{code, pos, std::move(msg)}; }
    [[noreturn]] void fail(std::string msg) { fail(ErrSyntax, tok.pos, std::move(msg)); }
    void advance()
    {
        prevEnd = tok.end;
        if (hasPeek) {
            tok = std::move(peekTok);
            hasPeek = false;
            return;
        }
        std::string e;
        if (!lex.next(tok, e))
            fail(ErrSyntax, tok.pos, e);
        tok.end = lex.pos();
    }
    const Token &peek()
    {
        if (!hasPeek) {
            std::string e;
            if (!lex.next(peekTok, e))
                fail(ErrSyntax, peekTok.pos, e);
            peekTok.end = lex.pos();
            hasPeek = true;
        }
        return peekTok;
    }
    int prevEnd = 0; // end of the token before `tok`
    // A missing ";" is reported where it belongs: right after the token before it.
    [[noreturn]] void failSemicolon() { fail(ErrSyntax, prevEnd, "\";\" expected"); }
    bool accept(Tok k)
    {
        if (tok.kind == k) {
            advance();
            return true;
        }
        return false;
    }
    void expect(Tok k)
    {
        if (tok.kind == k)
            return advance();
        if (k == Tok::Semi)
            failSemicolon();
        fail(std::string(tokName(k)) + " expected but " + describe(tok) + " found");
    }
    static std::string describe(const Token &t)
    {
        if (t.kind == Tok::Ident)
            return "identifier '" + t.text + "'";
        if (t.kind == Tok::End)
            return "end of file";
        if (t.kind >= Tok::KwAnd)
            return t.upper;
        if (t.kind == Tok::Str)
            return "string constant";
        if (t.kind == Tok::Int || t.kind == Tok::Real)
            return "number";
        return tokName(t.kind);
    }
    std::string ident()
    {
        if (tok.kind != Tok::Ident)
            fail("Identifier expected but " + describe(tok) + " found");
        std::string s = tok.text;
        advance();
        return s;
    }

    // ---- types
    Type *newType(TK k, std::string name = {})
    {
        I.types.emplace_back();
        Type *t = &I.types.back();
        t->kind = k;
        t->name = std::move(name);
        return t;
    }
    Type *intType(IntK ik, int64_t lo, int64_t hi, const char *name)
    {
        Type *t = newType(TK::Int, name);
        t->ik = ik;
        t->lo = lo;
        t->hi = hi;
        return t;
    }
    TypeDesc *newDesc()
    {
        I.descs.emplace_back();
        return &I.descs.back();
    }
    void finishRecordDesc(Type *t)
    {
        TypeDesc *d = newDesc();
        d->ncells = int(t->fields.size());
        for (auto &f : t->fields) {
            d->cells.push_back(f.type->cellDesc());
            if (f.type->isManaged())
                d->managed = true;
        }
        t->desc = d;
    }
    void finishArrayDesc(Type *t, int64_t n)
    {
        TypeDesc *d = newDesc();
        d->isArray = true;
        d->ncells = int(n);
        d->elem = t->base->cellDesc();
        d->managed = t->base->isManaged();
        t->desc = d;
    }
    Type *setType(Type *elem)
    {
        Type *t = newType(TK::Set);
        t->base = elem;
        t->desc = findSetDesc();
        return t;
    }
    TypeDesc *m_setDesc = nullptr;
    TypeDesc *findSetDesc()
    {
        if (!m_setDesc) {
            m_setDesc = newDesc();
            m_setDesc->isArray = true;
            m_setDesc->ncells = kSetCells;
        }
        return m_setDesc;
    }
    // string[N]: a string cut to N characters when a value is stored in it.
    Type *shortStringType(int64_t n, const std::string &name = {})
    {
        Type *t = newType(TK::Str, name.empty() ? "string[" + std::to_string(n) + "]" : name);
        t->hi = n;
        return t;
    }
    Expr *shortened(Expr *e, Type *to, int pos);
    Type *dynArrayOf(Type *elem)
    {
        Type *t = newType(TK::DynArray);
        t->base = elem;
        TypeDesc *d = newDesc();
        d->isArray = true;
        d->elem = elem->cellDesc();
        d->managed = elem->isManaged();
        t->desc = d;
        return t;
    }
    Type *openArrayOf(Type *elem)
    {
        Type *t = dynArrayOf(elem);
        t->kind = TK::OpenArray;
        return t;
    }

    // ---- scopes and symbols
    Sym *newSym(SK k, std::string name)
    {
        syms.emplace_back();
        Sym *s = &syms.back();
        s->kind = k;
        s->name = std::move(name);
        return s;
    }
    void declare(Sym *s, int pos)
    {
        auto &m = scopes.back().syms;
        const std::string u = upper(s->name);
        auto it = m.find(u);
        if (it != m.end()) {
            // Overloads and forward declarations of routines share one symbol.
            if (it->second->kind == SK::Func && s->kind == SK::Func) {
                for (Func *f : s->funcs)
                    it->second->funcs.push_back(f);
                return;
            }
            if (scopes.size() > 1 || !m_allowRedeclare)
                fail(ErrDuplicate, pos, "Duplicate identifier '" + s->name + "'");
        }
        m[u] = s;
    }
    bool m_allowRedeclare = false;
    Sym *lookup(const std::string &u)
    {
        for (size_t i = std::min(scopes.size(), visibleScopes); i-- > 0;) {
            auto it = scopes[i].syms.find(u);
            if (it != scopes[i].syms.end())
                return it->second->pending ? parsePending(it->second) : it->second;
        }
        return nullptr;
    }
    size_t visibleScopes = SIZE_MAX;
    Sym *parsePending(Sym *s);
    void parsePending(Func *f);
    void parseAllPending();
    ClassInfo *members(ClassInfo *c);

    // ---- code emission
    std::vector<Ins> &code() { return fs->f->code; }
    int pc() { return int(code().size()); }
    int emit(Op op, int a = 0, int b = 0, int c = 0)
    {
        Ins in;
        in.op = op;
        in.a = a;
        in.b = b;
        in.c = c;
        code().push_back(in);
        return pc() - 1;
    }
    void patchTo(int at, int target)
    {
        Ins &in = code()[size_t(at)];
        switch (in.op) {
        case OP_JMP: in.a = target; break;
        case OP_JT: case OP_JF: in.b = target; break;
        case OP_TRY: in.a = target; break;
        case OP_PUSHCONT: in.a = target; break;
        default: in.c = target; break;
        }
    }
    void patchHere(int at) { patchTo(at, pc()); }

    int constInt(int64_t v)
    {
        Cell c;
        c.i = v;
        M->consts.push_back(c);
        return int(M->consts.size() - 1);
    }
    int constReal(double v)
    {
        Cell c;
        c.d = v;
        M->consts.push_back(c);
        return int(M->consts.size() - 1);
    }
    int constStr(const std::string &s)
    {
        StrRep *r = strImmortal(s);
        if (r)
            I.immortals.push_back(r);
        M->strs.push_back(r);
        return int(M->strs.size() - 1);
    }
    int constDesc(const TypeDesc *d) { return indexIn(M->descs, d); }
    int funcIndex(Func *f) { return indexIn(M->funcs, f); }

    // ---- registers
    void setKind(int r, uint8_t k)
    {
        if (size_t(r) >= fs->kinds.size())
            fs->kinds.resize(size_t(r) + 1, 0);
        fs->kinds[size_t(r)] = k;
        if (r + 1 > fs->f->nslots)
            fs->f->nslots = r + 1;
        if (r + 1 > fs->hiwater)
            fs->hiwater = r + 1;
    }
    uint8_t kindOf(int r) { return size_t(r) < fs->kinds.size() ? fs->kinds[size_t(r)] : 0; }
    void markDirty(int r)
    {
        if (size_t(r) >= fs->dirty.size())
            fs->dirty.resize(size_t(r) + 1, 0);
        fs->dirty[size_t(r)] = 1;
    }
    static uint8_t kindFor(Type *t) { return t && t->isManaged() ? KM : KU; }
    int allocTemp(Type *t) { return allocKind(kindFor(t)); }
    // A call area whose slots can take the given kinds (0 = any); sets freereg above it.
    int reserveCall(std::initializer_list<uint8_t> ks)
    {
        int base = fs->freereg;
        for (;; ++base) {
            bool ok = true;
            int k = 0;
            for (uint8_t want : ks) {
                const uint8_t have = kindOf(base + k);
                if (want && have && have != want)
                    ok = false;
                ++k;
            }
            if (ok)
                break;
        }
        int k = 0;
        for (uint8_t want : ks) {
            if (want || !kindOf(base + k))
                setKind(base + k, want ? want : KU);
            if (want == KM)
                markDirty(base + k);
            ++k;
        }
        fs->freereg = base + k;
        return base;
    }
    int allocKind(uint8_t k)
    {
        int r = fs->freereg;
        while (kindOf(r) && kindOf(r) != k)
            ++r;
        if (r > kMaxRegisters)
            fail(ErrCompile, tok.pos, "Routine too complex");
        setKind(r, k);
        if (k == KM)
            markDirty(r);
        fs->freereg = r + 1;
        return r;
    }
    bool isTemp(int r) { return r >= fs->f->firstLocal || (fs->isMain && r >= M->nglobals); }

    // ---- compile driver
    void declareBuiltins();
    void declareFormatSettings();
    void parseProgram();
    void parseUnit();
    void parseUses();
    void loadUnit(const std::string &name, int pos);
    void parseDeclarations(bool global, bool interfacePart = false);
    void parseConstSection();
    void parseTypeSection();
    void declareStructConst(const std::string &name, Type *t, int pos);
    void keepConstBlock(ArrRep *b);
    void parseConstValue(Type *t, Cell &cell);
    void parseVarSection(bool global);
    Type *parseType(const std::string &name = {});
    Type *parseTypeRef();
    Signature *parseParams(bool allowDefaults = true);
    void parseRoutine(bool isFunction, bool interfaceOnly = false);
    Func *declareRoutineHeader(bool isFunction, std::string &name, Signature *&sig, int &pos);
    void compileBody(Func *f, Signature *sig, int bodyPos);
    void beginFunc(FuncState &st, Func *f, Signature *sig, bool isMain);
    void endFunc(FuncState &st);
    Sym *declareVar(const std::string &name, Type *t, int pos);

    // ---- expressions
    Expr *newExpr(EK k, Type *t, int pos)
    {
        if (++exprNodes > kMaxExprNodes)
            fail(ErrCompile, pos, "Expression too complex");
        exprs.emplace_back();
        Expr *e = &exprs.back();
        e->k = k;
        e->t = t;
        e->pos = pos;
        return e;
    }
    Expr *intLit(int64_t v, Type *t, int pos)
    {
        Expr *e = newExpr(EK::IntK, t ? t : tInt, pos);
        e->i = v;
        return e;
    }
    Expr *parseExpr();
    Expr *parseSimple();
    Expr *parseTerm();
    Expr *parseFactor();
    Expr *parseDesignator(Expr *base);
    Expr *parsePrimaryIdent();
    Expr *parseSetCons();
    Type *setTypeOf(Expr *setCons);
    Expr *callRoutine(Sym *s, int pos, bool hasArgs);
    std::vector<Expr *> parseArgs();
    Expr *resolveOverload(Sym *s, std::vector<Expr *> &args, int pos);
    Expr *intrinsic(int id, int pos, const std::string &name);
    Expr *binary(int op, Expr *a, Expr *b, int pos);
    Expr *unary(int op, Expr *a, int pos);
    Expr *coerce(Expr *e, Type *to, int pos, bool explicitCast = false);
    Expr *sysCall(const char *upperName, std::vector<Expr *> args, int pos);
    Expr *toVariant(Expr *e, int pos);
    Expr *fromVariant(Expr *e, Type *to, int pos);
    bool assignable(Type *to, Expr *e);
    Expr *fold(Expr *e);
    Type *commonNumeric(Type *a, Type *b);
    // `written`: the member's name as the script wrote it, for messages.
    Expr *memberAccess(Expr *obj, const std::string &u, const std::string &written, int pos);
    Expr *typeCastOrCall(Type *t, int pos);
    bool isConst(Expr *e) { return e->k == EK::IntK || e->k == EK::RealK || e->k == EK::StrK || e->k == EK::NilK || e->k == EK::SetK; }
    int64_t constOrdinal(Expr *e);
    Expr *parseConstExpr() { return fold(parseExpr()); }

    // ---- code generation
    int genReg(Expr *e);
    void genInto(Expr *e, int dst);
    void genConcat(const std::vector<Expr *> &parts, size_t from, int acc);
    bool genAppend(Expr *lhs, Expr *rhs);
    int genCall(Expr *e);
    void genArg(Expr *a, const Param &p, int slot);
    int genIntrinsic(Expr *e, int dst);
    void genSetLength(int ref, Type *t, const std::vector<int> &dims, size_t k);
    void genCond(Expr *e, bool jumpIf, std::vector<int> &patches);
    Loc genLoc(Expr *e);
    int locRead(const Loc &l, int dst = -1);
    void locWrite(const Loc &l, int valReg, bool owned);
    int locAddr(const Loc &l);
    int containerOf(Expr *e);
    int genIndex(Expr *idx, int64_t low);
    int genSetValue(Expr *e);
    // Notes for run-time error messages about the instruction just emitted.
    void noteLow(int64_t low)
    {
        if (low != 0)
            fs->f->notes.push_back({pc() - 1, low, {}});
    }
    void noteObject(const std::string &name)
    {
        if (!name.empty())
            fs->f->notes.push_back({pc() - 1, 0, name});
    }
    static std::string nameOf(const Expr *e);
    int funcValueReg(Func *f);
    void clearTempsAbove(int from, int to);

    // ---- statements
    void parseStatement();
    void parseStatements(std::initializer_list<Tok> ends);
    void parseCompound();
    void parseAssignOrCall();
    void parseIf();
    void parseWhile();
    void parseRepeat();
    void parseFor();
    void parseForIn(Expr *var, int vpos);
    void parseCase();
    void parseTry();
    void parseRaise();
    void parseWith();
    void jumpOut(size_t tryDepth, std::vector<int> &patchList);
    void stmtMark(int pos) { emit(OP_STMT, pos); }
    // Variables of the for loops being compiled: their bodies may read them, never change them.
    std::vector<Sym *> m_loopVars;
    void refuseLoopVar(Expr *target, int pos)
    {
        if (target->k == EK::Var && std::find(m_loopVars.begin(), m_loopVars.end(), target->sym) != m_loopVars.end())
            fail(ErrCompile, pos, "Illegal assignment to for-loop variable '" + target->sym->name + "'");
    }

    friend void addNativeImpl(Compiler &, const char *, NativeImpl, int);
    friend class CompilerAccess;
    std::vector<Scope> withScopes;
    int withDepth = 0;
    std::vector<std::string> m_unitNames;
    std::vector<std::pair<Sym *, Expr *>> m_varInits;
    std::vector<std::pair<Sym *, ArrRep *>> m_constInits;
    std::vector<ArrRep *> &m_constBlocks = I.constBlocks;
    void freeTo(int mark);
    int findNative(const char *upperName);
    int propIndex(PropDef *p);
    int methodIndex(MethodDef *m);
    int classIndex(ClassInfo *c);
    int constPtr(void *p);
    void classesFromHost();
    template<typename F>
    void withDecl(const std::string &text, F &&fn);
    Signature *parseRoutineDecl(std::string &name, bool &isCtor);
    void addHostClass(ClassDef &d);
    void addHostMembers(ClassDef &d);
};

inline bool fitsImm(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

inline bool isIntT(const Type *t) { return t->kind == TK::Int; }

inline bool is64(const Type *t) { return t->kind == TK::Int && (t->ik == IntK::Int64 || t->ik == IntK::Cardinal); }

inline bool isCmp(int op)
{
    return op == int(Tok::Eq) || op == int(Tok::Ne) || op == int(Tok::Lt) || op == int(Tok::Le) || op == int(Tok::Gt)
        || op == int(Tok::Ge);
}

} // namespace vgc::pascal
