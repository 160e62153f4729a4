// Parser and code generator: one pass over the source, expressions as small typed trees,
// statements emitted straight into register bytecode.

#include "pascal/vm.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace vgc::pascal {

namespace {

struct CompileError
{
    int code;
    int pos;
    std::string msg;
};

enum class EK : uint8_t {
    IntK, RealK, StrK, NilK, SetK, Var, Index, StrIndex, FieldE, Call, CallV, Unary, Binary, Conv, SetCons,
    FuncRef, Intrinsic, Prop, Method, IsE, AsE, ClassRef, ConstArr, Deref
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

struct Loc
{
    enum K { Reg, Glob, Ptr, Elem, FieldL, StrChar, Ext, Prop } k = Reg;
    int r = 0;    // register / global index / pointer reg / container reg / object reg
    int idx = 0;  // index reg (Elem, StrChar) or field cell (FieldL)
    Type *type = nullptr;
    Loc *inner = nullptr; // StrChar: the string's location
    Cell *ext = nullptr;
    PropDef *prop = nullptr;
    bool readOnly = false;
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

const TypeDesc *varRecDesc()
{
    static const TypeDesc d = [] {
        TypeDesc t;
        t.isArray = true;
        t.varRec = true;
        return t;
    }();
    return &d;
}

} // namespace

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
        if (hasPeek) {
            tok = std::move(peekTok);
            hasPeek = false;
            return;
        }
        std::string e;
        if (!lex.next(tok, e))
            fail(ErrSyntax, tok.pos, e);
    }
    const Token &peek()
    {
        if (!hasPeek) {
            std::string e;
            if (!lex.next(peekTok, e))
                fail(ErrSyntax, peekTok.pos, e);
            hasPeek = true;
        }
        return peekTok;
    }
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
        if (tok.kind != k)
            fail(std::string(tokName(k)) + " expected but " + describe(tok) + " found");
        advance();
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
        static TypeDesc *setDesc = nullptr;
        if (!setDesc) {
            setDesc = newDesc();
            setDesc->isArray = true;
            setDesc->ncells = 4;
        }
        t->desc = findSetDesc();
        return t;
    }
    TypeDesc *m_setDesc = nullptr;
    TypeDesc *findSetDesc()
    {
        if (!m_setDesc) {
            m_setDesc = newDesc();
            m_setDesc->isArray = true;
            m_setDesc->ncells = 4;
        }
        return m_setDesc;
    }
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
        for (size_t i = scopes.size(); i-- > 0;) {
            auto it = scopes[i].syms.find(u);
            if (it != scopes[i].syms.end())
                return it->second;
        }
        return nullptr;
    }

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
        if (r > 60000)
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
    void parseProgram();
    void parseUnit();
    void parseUses();
    void loadUnit(const std::string &name, int pos);
    void parseDeclarations(bool global, bool interfacePart = false);
    void parseConstSection();
    void parseTypeSection();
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
    Expr *callRoutine(Sym *s, int pos, bool hasArgs);
    std::vector<Expr *> parseArgs();
    Expr *resolveOverload(Sym *s, std::vector<Expr *> &args, int pos);
    Expr *intrinsic(int id, int pos);
    Expr *binary(int op, Expr *a, Expr *b, int pos);
    Expr *unary(int op, Expr *a, int pos);
    Expr *coerce(Expr *e, Type *to, int pos, bool explicitCast = false);
    Expr *sysCall(const char *upperName, std::vector<Expr *> args, int pos);
    Expr *toVariant(Expr *e, int pos);
    Expr *fromVariant(Expr *e, Type *to, int pos);
    bool assignable(Type *to, Expr *e);
    Expr *fold(Expr *e);
    Type *commonNumeric(Type *a, Type *b);
    Expr *memberAccess(Expr *obj, const std::string &u, int pos);
    Expr *typeCastOrCall(Type *t, int pos);
    bool isConst(Expr *e) { return e->k == EK::IntK || e->k == EK::RealK || e->k == EK::StrK || e->k == EK::NilK || e->k == EK::SetK; }
    int64_t constOrdinal(Expr *e);
    Expr *parseConstExpr() { return fold(parseExpr()); }

    // ---- code generation
    int genReg(Expr *e);
    void genInto(Expr *e, int dst);
    int genCall(Expr *e);
    void genArg(Expr *a, const Param &p, int slot);
    int genIntrinsic(Expr *e, int dst);
    void genCond(Expr *e, bool jumpIf, std::vector<int> &patches);
    Loc genLoc(Expr *e);
    int locRead(const Loc &l, int dst = -1);
    void locWrite(const Loc &l, int valReg, bool owned);
    int locAddr(const Loc &l);
    int containerOf(Expr *e);
    int genIndex(Expr *idx, int64_t low);
    int genSetValue(Expr *e);
    int funcValueReg(Func *f);
    void clearTempsAbove(int from, int to);

    // ---- statements
    void parseStatement();
    void parseCompound();
    void parseAssignOrCall();
    void parseIf();
    void parseWhile();
    void parseRepeat();
    void parseFor();
    void parseCase();
    void parseTry();
    void parseRaise();
    void parseWith();
    void jumpOut(size_t tryDepth, std::vector<int> &patchList);
    void stmtMark(int pos) { emit(OP_STMT, pos); }

    friend void addNativeImpl(Compiler &, const char *, NativeImpl, int);
    friend class CompilerAccess;
    std::vector<Scope> withScopes;
    int withDepth = 0;
    std::vector<std::string> m_unitNames;
    std::vector<std::pair<Sym *, Expr *>> m_varInits;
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

// ================================================================ builtin declarations

void Compiler::declareBuiltins()
{
    scopes.emplace_back(); // system scope
    auto addType = [&](const char *name, Type *t) {
        Sym *s = newSym(SK::Type, name);
        s->type = t;
        scopes.back().syms[upper(name)] = s;
    };
    tInt = intType(IntK::Integer, INT32_MIN, INT32_MAX, "Integer");
    tInt64 = intType(IntK::Int64, INT64_MIN, INT64_MAX, "Int64");
    tCard = intType(IntK::Cardinal, 0, UINT32_MAX, "Cardinal");
    tByte = intType(IntK::Byte, 0, 255, "Byte");
    tWord = intType(IntK::Word, 0, 65535, "Word");
    tShort = intType(IntK::ShortInt, -128, 127, "ShortInt");
    tSmall = intType(IntK::SmallInt, -32768, 32767, "SmallInt");
    tBool = newType(TK::Bool, "Boolean");
    tBool->lo = 0;
    tBool->hi = 1;
    tChar = newType(TK::Char, "Char");
    tChar->lo = 0;
    tChar->hi = 255;
    tReal = newType(TK::Real, "Double");
    tSingle = newType(TK::Real, "Single");
    tSingle->rk = RealK::Single;
    tCurr = newType(TK::Real, "Currency");
    tCurr->rk = RealK::Currency;
    tDateTime = newType(TK::Real, "TDateTime");
    tStr = newType(TK::Str, "string");
    tVoid = newType(TK::Void, "void");
    tNil = newType(TK::Nil, "nil");
    tPointer = newType(TK::Pointer, "Pointer");
    tConstArr = newType(TK::ConstArray, "array of const");
    tVariant = newType(TK::Variant, "Variant");
    addType("Integer", tInt);
    addType("LongInt", tInt);
    addType("Int64", tInt64);
    addType("QWord", tInt64);
    addType("UInt64", tInt64);
    addType("NativeInt", tInt64);
    addType("Cardinal", tCard);
    addType("LongWord", tCard);
    addType("DWord", tCard);
    addType("Byte", tByte);
    addType("Word", tWord);
    addType("ShortInt", tShort);
    addType("SmallInt", tSmall);
    addType("Boolean", tBool);
    addType("ByteBool", tBool);
    addType("Char", tChar);
    addType("AnsiChar", tChar);
    addType("WideChar", tChar);
    addType("Double", tReal);
    addType("Extended", tReal);
    addType("Real", tReal);
    addType("Single", tSingle);
    addType("Currency", tCurr);
    addType("TDateTime", tDateTime);
    addType("TDate", tDateTime);
    addType("TTime", tDateTime);
    addType("String", tStr);
    addType("AnsiString", tStr);
    addType("ShortString", tStr);
    addType("WideString", tStr);
    addType("UnicodeString", tStr);
    addType("RawByteString", tStr);
    addType("UTF8String", tStr);
    // Character pointers are strings here: scripts only use them to pass text along.
    addType("PChar", tStr);
    addType("PAnsiChar", tStr);
    addType("PWideChar", tStr);
    addType("Pointer", tPointer);
    addType("Variant", tVariant);

    auto addConst = [&](const char *name, Type *t, int64_t v) {
        Sym *s = newSym(SK::Const, name);
        s->type = t;
        s->cval.i = v;
        scopes.back().syms[upper(name)] = s;
    };
    addConst("True", tBool, 1);
    addConst("False", tBool, 0);
    addConst("MaxInt", tInt, INT32_MAX);
    addConst("MaxLongInt", tInt, INT32_MAX);
    static const struct
    {
        const char *name;
        int code;
    } varCodes[] = {
        {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4}, {"varDouble", 5},
        {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9}, {"varError", 10}, {"varBoolean", 11},
        {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16}, {"varByte", 17}, {"varWord", 18},
        {"varLongWord", 19}, {"varInt64", 20}, {"varQWord", 21}, {"varString", 0x100}, {"varAny", 0x101},
        {"varUString", 0x102}, {"varTypeMask", 0xFFF}, {"varArray", 0x2000}, {"varByRef", 0x4000},
    };
    for (auto &vc : varCodes)
        addConst(vc.name, tInt, vc.code);
    {
        Sym *s = newSym(SK::Const, "Pi");
        s->type = tReal;
        s->cval.d = M_PI;
        scopes.back().syms["PI"] = s;
    }
    static const struct
    {
        const char *name;
        int id;
    } intrinsics[] = {
        {"Inc", I_INC}, {"Dec", I_DEC}, {"Ord", I_ORD}, {"Chr", I_CHR}, {"Succ", I_SUCC}, {"Pred", I_PRED},
        {"Low", I_LOW}, {"High", I_HIGH}, {"Length", I_LENGTH}, {"SetLength", I_SETLENGTH},
        {"Assigned", I_ASSIGNED}, {"Write", I_WRITE}, {"WriteLn", I_WRITELN}, {"ReadLn", I_READLN},
        {"Exit", I_EXIT}, {"Break", I_BREAK}, {"Continue", I_CONTINUE}, {"Include", I_INCLUDE},
        {"Exclude", I_EXCLUDE}, {"Copy", I_COPY}, {"Abs", I_ABS}, {"Sqr", I_SQR}, {"Odd", I_ODD},
        {"Halt", I_HALT}, {"GetType", I_GETTYPE}, {"Max", I_MAX}, {"Min", I_MIN},
        {"SizeOf", I_SIZEOF}, {"GetArrayLength", I_LENGTH}, {"SetArrayLength", I_SETLENGTH},
        {"Random", I_RANDOM}, {"FreeAndNil", I_FREEANDNIL},
    };
    for (auto &in : intrinsics) {
        Sym *s = newSym(SK::Intrinsic, in.name);
        s->intr = in.id;
        scopes.back().syms[upper(in.name)] = s;
    }
    {
        // The error kinds of RaiseException and ExceptionType.
        Type *t = newType(TK::Enum, "TIFException");
        for (const char *n : kScriptErrorNames) {
            addConst(n, t, int64_t(t->enumNames.size()));
            t->enumNames.emplace_back(n);
        }
        t->lo = 0;
        t->hi = int64_t(t->enumNames.size()) - 1;
        addType("TIFException", t);
        Type *ff = newType(TK::Enum, "TFloatFormat");
        for (const char *n : {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"}) {
            addConst(n, ff, int64_t(ff->enumNames.size()));
            ff->enumNames.emplace_back(n);
        }
        ff->hi = 4;
        addType("TFloatFormat", ff);
        addType("TSysCharSet", setType(tChar));
    }
    registerStdlib(*this);
    // The exception classes scripts raise and catch.
    auto addClass = [&](const char *name, ClassInfo *base) {
        I.classes.emplace_back();
        ClassInfo *c = &I.classes.back();
        c->name = name;
        c->upper = upper(name);
        c->base = base;
        c->id = int(I.classes.size());
        c->isExceptionClass = base != nullptr;
        Type *t = newType(TK::Class, name);
        t->cls = c;
        c->type = t;
        Sym *s = newSym(SK::Type, name);
        s->type = t;
        scopes.back().syms[c->upper] = s;
        return c;
    };
    auto method = [&](ClassInfo *c, const char *name, int builtin, bool ctor, Type *result, std::vector<Param> ps) {
        MethodDef m;
        m.name = name;
        m.upper = upper(name);
        I.sigs.emplace_back();
        m.sig = &I.sigs.back();
        m.sig->params = std::move(ps);
        m.sig->result = result;
        m.builtin = builtin;
        m.isConstructor = ctor;
        c->methods.push_back(std::move(m));
    };
    Param msgParam;
    msgParam.name = "Msg";
    msgParam.upper = "MSG";
    ClassInfo *tobj = addClass("TObject", nullptr);
    tTObject = tobj->type;
    method(tobj, "Create", 4, true, nullptr, {});
    method(tobj, "Free", 2, false, nullptr, {});
    method(tobj, "ClassName", 3, false, tStr, {});
    ClassInfo *exc = addClass("Exception", tobj);
    exc->isExceptionClass = true;
    msgParam.type = tStr;
    method(exc, "Create", 1, true, nullptr, {msgParam});
    {
        PropDef p;
        p.name = "Message";
        p.upper = "MESSAGE";
        p.type = tStr;
        p.builtin = 1;
        exc->props.push_back(std::move(p));
    }
    exceptionClass = exc;
    for (const char *n : {"EConvertError", "EDivByZero", "EZeroDivide", "ERangeError", "EAccessViolation",
                          "EStackOverflow", "EOutOfMemory", "EInvalidOperation", "EIntOverflow", "EInvalidOp",
                          "EAbort", "EExternal", "EInOutError", "EVariantError", "EInvalidCast", "EListError"}) {
        ClassInfo *c = addClass(n, exc);
        if (c->upper == "EVARIANTERROR")
            addClass("EVariantTypeCastError", c);
    }
}

// ================================================================ program structure

void Compiler::compileAll()
{
    declareBuiltins();
    scopes.emplace_back(); // host registrations (SYSTEM)
    if (I.usesHook) {
        Compiler *saved = I.compiling;
        I.compiling = this;
        const int rc = I.usesHook(*I.self, "SYSTEM");
        I.compiling = saved;
        if (rc != 0)
            fail(rc, 0, I.err.code == ErrCustom && !I.err.message.empty() ? I.err.message : errorText(rc));
    }
    classesFromHost();
    for (auto &r : I.regs)
        addNative(r.decl.c_str(), nullptr, r.hostIndex);
    for (auto &r : I.compileRegs)
        addNative(r.decl.c_str(), nullptr, r.hostIndex);
    std::vector<Interpreter::Impl::ConstReg> consts = I.constRegs;
    consts.insert(consts.end(), I.compileConstRegs.begin(), I.compileConstRegs.end());
    for (auto &c : consts) {
        Sym *s = newSym(SK::Const, c.name);
        const std::string tu = upper(c.type);
        if (tu == "STRING") {
            s->type = tStr;
            s->sval = c.value;
        } else if (tu == "BOOLEAN") {
            s->type = tBool;
            s->cval.i = upper(c.value) == "TRUE" || c.value == "1";
        } else if (tu == "DOUBLE" || tu == "EXTENDED" || tu == "REAL") {
            s->type = tReal;
            parseReal(c.value, s->cval.d);
        } else {
            s->type = tInt;
            parseInt(c.value, s->cval.i);
        }
        scopes.back().syms[upper(c.name)] = s;
    }
    scopes.emplace_back(); // units
    scopes.emplace_back(); // the module's globals
    advance();
    if (tok.kind == Tok::KwUnit)
        parseUnit();
    else
        parseProgram();
}

void Compiler::parseUses()
{
    do {
        const int pos = tok.pos;
        std::string name = ident();
        while (accept(Tok::Dot))
            name += "." + ident();
        if (accept(Tok::KwIn))
            expect(Tok::Str);
        loadUnit(name, pos);
    } while (accept(Tok::Comma));
    expect(Tok::Semi);
}

void Compiler::loadUnit(const std::string &name, int pos)
{
    const std::string u = upper(name);
    // Names of the usual run-time library units carry nothing beyond the standard routines.
    static const std::set<std::string> rtl = {"SYSUTILS", "CLASSES", "MATH", "STRUTILS", "DATEUTILS", "VARIANTS",
                                              "SYSTEM", "TYPES", "WINDOWS", "DIALOGS", "FORMS", "CONTROLS",
                                              "GRAPHICS", "STDCTRLS"};
    if (rtl.count(u))
        return;
    const size_t before = I.units.size();
    int rc = ErrUnitNotFound;
    if (I.usesHook) {
        I.err = Error{};
        rc = I.usesHook(*I.self, name);
    }
    if (rc != 0) {
        if (I.err.code != ErrNone && !I.err.module.empty() && I.err.module != M->name)
            throw CompileError{-1, I.err.pos, I.err.message}; // the unit's own error, kept as it is
        fail(ErrUnitNotFound, pos, "Unit '" + name + "' is not found");
    }
    // Make the interface of every newly attached unit visible.
    for (size_t k = before; k < I.units.size(); ++k) {
        Interpreter::Impl *ui = I.units[k]->impl();
        Module *um = ui->mod.get();
        m_unitNames.push_back(upper(um->name));
        for (auto &[key, usym] : ui->exported) {
            Sym *s = newSym(usym.kind, usym.name);
            *s = usym;
            if (s->kind == SK::Var && s->level == 0) {
                s->extAddr = um->gbase + s->slot;
                s->mod = um;
            }
            scopes[scopes.size() - 2].syms[key] = s;
        }
    }
}

void Compiler::parseProgram()
{
    FuncState st;
    if (accept(Tok::KwProgram)) {
        ident();
        if (accept(Tok::LParen)) {
            do
                ident();
            while (accept(Tok::Comma));
            expect(Tok::RParen);
        }
        expect(Tok::Semi);
    }
    if (accept(Tok::KwUses))
        parseUses();
    parseDeclarations(true);
    const int pos = tok.pos;
    expect(Tok::KwBegin);
    I.funcs.emplace_back();
    Func *mainF = &I.funcs.back();
    mainF->name = "main";
    mainF->upper = "MAIN";
    mainF->mod = M;
    M->main = mainF;
    beginFunc(st, mainF, nullptr, true);
    (void)pos;
    while (tok.kind != Tok::KwEnd) {
        parseStatement();
        if (!accept(Tok::Semi))
            break;
    }
    expect(Tok::KwEnd);
    expect(Tok::Dot);
    endFunc(st);
    for (Func *f : M->funcs)
        if (f->mod == M && !f->defined && !f->native && f->hostIndex < 0)
            fail(ErrCompile, f->declPos, "Unsatisfied forward or external declaration: '" + f->name + "'");
}

void Compiler::parseUnit()
{
    expect(Tok::KwUnit);
    M->name = upper(ident());
    expect(Tok::Semi);
    bool simpleForm = true;
    if (accept(Tok::KwInterface)) {
        simpleForm = false;
        if (accept(Tok::KwUses))
            parseUses();
        parseDeclarations(true, true);
        expect(Tok::KwImplementation);
        if (accept(Tok::KwUses))
            parseUses();
    } else if (accept(Tok::KwUses)) {
        parseUses();
    }
    parseDeclarations(true);
    (void)simpleForm;
    FuncState st;
    I.funcs.emplace_back();
    Func *mainF = &I.funcs.back();
    mainF->name = "initialization";
    mainF->upper = "INITIALIZATION";
    mainF->mod = M;
    M->main = mainF;
    beginFunc(st, mainF, nullptr, true);
    if (accept(Tok::KwInitialization) || accept(Tok::KwBegin)) {
        while (tok.kind != Tok::KwEnd && tok.kind != Tok::KwFinalization) {
            parseStatement();
            if (!accept(Tok::Semi))
                break;
        }
        if (accept(Tok::KwFinalization))
            while (tok.kind != Tok::KwEnd) {
                parseStatement();
                if (!accept(Tok::Semi))
                    break;
            }
    }
    expect(Tok::KwEnd);
    expect(Tok::Dot);
    endFunc(st);
    // Everything declared at the unit's top level is what users of the unit see.
    for (auto &[key, s] : scopes.back().syms)
        I.exported[key] = *s;
}

void Compiler::parseDeclarations(bool global, bool interfacePart)
{
    for (;;) {
        switch (tok.kind) {
        case Tok::KwConst: advance(); parseConstSection(); break;
        case Tok::KwType: advance(); parseTypeSection(); break;
        case Tok::KwVar: advance(); parseVarSection(global); break;
        case Tok::KwProcedure: advance(); parseRoutine(false, interfacePart); break;
        case Tok::KwFunction: advance(); parseRoutine(true, interfacePart); break;
        default: return;
        }
    }
}

void Compiler::parseConstSection()
{
    while (tok.kind == Tok::Ident) {
        const int pos = tok.pos;
        std::string name = ident();
        Type *declared = nullptr;
        if (accept(Tok::Colon))
            declared = parseTypeRef();
        expect(Tok::Eq);
        if (declared && !declared->isOrdinal() && declared->kind != TK::Real && declared->kind != TK::Str) {
            // A typed constant of a structured type is an initialised variable.
            Sym *v = declareVar(name, declared, pos);
            fail(ErrCompile, pos, "Typed constants of this type are not supported: '" + v->name + "'");
        }
        Expr *e = parseConstExpr();
        if (declared)
            e = fold(coerce(e, declared, pos));
        if (!isConst(e))
            fail(ErrCompile, pos, "Constant expression expected");
        Sym *s = newSym(SK::Const, name);
        s->type = e->t;
        if (e->k == EK::StrK)
            s->sval = e->s;
        else if (e->k == EK::RealK)
            s->cval.d = e->d;
        else if (e->k == EK::SetK)
            s->cval.a = e->setv;
        else
            s->cval.i = e->i;
        declare(s, pos);
        expect(Tok::Semi);
    }
}

void Compiler::parseTypeSection()
{
    while (tok.kind == Tok::Ident) {
        const int pos = tok.pos;
        std::string name = ident();
        expect(Tok::Eq);
        Type *t = parseType(name);
        Sym *s = newSym(SK::Type, name);
        s->type = t;
        declare(s, pos);
        expect(Tok::Semi);
    }
}

Sym *Compiler::declareVar(const std::string &name, Type *t, int pos)
{
    Sym *s = newSym(SK::Var, name);
    s->type = t;
    if (!fs) {
        s->level = 0;
        s->slot = M->nglobals++;
        s->mod = M;
        if (t->isManaged())
            M->managedGlobals.push_back(s->slot);
        if (t->isBlock())
            M->blockGlobals.push_back({s->slot, t->desc});
        M->globalNames.push_back({upper(name), s->slot, t, false});
    } else {
        s->level = fs->level;
        s->slot = allocTemp(t);
        fs->f->firstLocal = std::max(fs->f->firstLocal, s->slot + 1);
        if (t->isBlock())
            fs->f->blockLocals.push_back({s->slot, t->desc});
        fs->f->locals.push_back({upper(name), s->slot, t, false});
    }
    declare(s, pos);
    return s;
}

void Compiler::parseVarSection(bool global)
{
    (void)global;
    while (tok.kind == Tok::Ident) {
        std::vector<std::pair<std::string, int>> names;
        do {
            const int pos = tok.pos;
            names.push_back({ident(), pos});
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        Type *t = parseTypeRef();
        if (accept(Tok::Eq)) {
            // Initialised global: var X: Integer = 5;
            Expr *c = parseConstExpr();
            if (!isConst(c) || names.size() != 1)
                fail(ErrCompile, tok.pos, "Constant expression expected");
            Expr *e = fold(coerce(c, t, tok.pos)); // a Variant is made at run time
            Sym *s = declareVar(names[0].first, t, names[0].second);
            m_varInits.push_back({s, e});
        } else {
            for (auto &[n, p] : names)
                declareVar(n, t, p);
        }
        expect(Tok::Semi);
    }
}

Type *Compiler::parseTypeRef()
{
    return parseType();
}

Type *Compiler::parseType(const std::string &name)
{
    const int pos = tok.pos;
    const Nested guard = nest(pos, "Type nesting too deep");
    accept(Tok::KwPacked);
    switch (tok.kind) {
    case Tok::KwString:
        advance();
        if (accept(Tok::LBrack)) {
            parseConstExpr();
            expect(Tok::RBrack);
        }
        return tStr;
    case Tok::KwArray: {
        advance();
        if (accept(Tok::LBrack)) {
            std::vector<Type *> idx;
            do {
                Type *it = parseType();
                if (!it->isOrdinal())
                    fail(ErrTypeMismatch, pos, "Ordinal type expected");
                idx.push_back(it);
            } while (accept(Tok::Comma));
            expect(Tok::RBrack);
            expect(Tok::KwOf);
            Type *elem = parseType();
            for (size_t k = idx.size(); k-- > 0;) {
                Type *t = newType(TK::Array, k == 0 ? name : std::string());
                t->index = idx[k];
                t->lo = idx[k]->lo;
                t->hi = idx[k]->hi;
                t->base = elem;
                const int64_t n = t->hi - t->lo + 1;
                if (n <= 0 || n > 16 * 1024 * 1024)
                    fail(ErrCompile, pos, "Array too large");
                finishArrayDesc(t, n);
                elem = t;
            }
            return elem;
        }
        expect(Tok::KwOf);
        if (accept(Tok::KwConst))
            return tConstArr;
        Type *elem = parseType();
        Type *t = dynArrayOf(elem);
        t->name = name;
        return t;
    }
    case Tok::KwRecord: {
        advance();
        Type *t = newType(TK::Record, name);
        std::set<std::string> seen;
        while (tok.kind == Tok::Ident) {
            std::vector<std::string> names;
            do {
                names.push_back(ident());
                if (!seen.insert(upper(names.back())).second)
                    fail(ErrDuplicate, tok.pos, "Duplicate identifier '" + names.back() + "'");
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            Type *ft = parseType();
            for (auto &n : names) {
                Field f;
                f.name = n;
                f.upper = upper(n);
                f.type = ft;
                f.cell = int(t->fields.size());
                t->fields.push_back(f);
            }
            if (!accept(Tok::Semi))
                break;
        }
        expect(Tok::KwEnd);
        finishRecordDesc(t);
        return t;
    }
    case Tok::KwSet: {
        advance();
        expect(Tok::KwOf);
        Type *elem = parseType();
        if (!elem->isOrdinal() || elem->lo < 0 || elem->hi > 255) {
            if (elem->kind == TK::Int && elem->ik != IntK::Byte && elem->hi > 255)
                fail(ErrCompile, pos, "Set elements must lie in 0..255");
        }
        Type *t = setType(elem);
        t->name = name;
        return t;
    }
    case Tok::KwProcedure:
    case Tok::KwFunction: {
        const bool isFn = tok.kind == Tok::KwFunction;
        advance();
        Signature *sig = parseParams();
        if (isFn) {
            expect(Tok::Colon);
            sig->result = parseTypeRef();
        }
        if (tok.kind == Tok::KwOf) {
            advance();
            if (tok.kind == Tok::Ident && tok.upper == "OBJECT")
                advance();
            sig->ofObject = true;
        }
        Type *t = newType(TK::Proc, name);
        t->sig = sig;
        return t;
    }
    case Tok::KwClass: {
        advance();
        if (accept(Tok::KwOf)) {
            Type *ref = parseTypeRef();
            return ref;
        }
        fail(ErrCompile, pos, "Class declarations are not supported in scripts");
    }
    case Tok::LParen: {
        advance();
        Type *t = newType(TK::Enum, name);
        int64_t v = 0;
        do {
            const int p = tok.pos;
            std::string n = ident();
            if (accept(Tok::Eq))
                v = constOrdinal(parseConstExpr());
            Sym *s = newSym(SK::Const, n);
            s->type = t;
            s->cval.i = v;
            declare(s, p);
            t->enumNames.push_back(n);
            t->hi = v;
            ++v;
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        t->lo = 0;
        return t;
    }
    case Tok::Caret: {
        advance();
        parseTypeRef();
        return tPointer;
    }
    default:
        break;
    }
    if (tok.kind == Tok::Ident) {
        // A type name, or the start of a subrange whose low bound is a constant.
        Sym *s = lookup(tok.upper);
        if (s && s->kind == SK::Type && peek().kind != Tok::DotDot) {
            advance();
            return s->type;
        }
    }
    Expr *lo = parseConstExpr();
    if (accept(Tok::DotDot)) {
        Expr *hi = parseConstExpr();
        if (!isConst(lo) || !isConst(hi) || !lo->t->isOrdinal())
            fail(ErrCompile, pos, "Constant expression expected");
        Type *t = newType(lo->t->kind, name);
        *t = *lo->t;
        t->name = name;
        t->lo = constOrdinal(lo);
        t->hi = constOrdinal(hi);
        if (t->kind == TK::Int) {
            t->ik = IntK::Integer;
            if (t->lo < INT32_MIN || t->hi > INT32_MAX)
                t->ik = IntK::Int64;
        }
        if (t->lo > t->hi)
            fail(ErrCompile, pos, "Low bound exceeds high bound");
        t->base = lo->t->base ? lo->t->base : lo->t;
        return t;
    }
    fail(ErrSyntax, pos, "Type expected");
}

Signature *Compiler::parseParams(bool allowDefaults)
{
    I.sigs.emplace_back();
    Signature *sig = &I.sigs.back();
    if (!accept(Tok::LParen))
        return sig;
    if (accept(Tok::RParen))
        return sig;
    do {
        PMode mode = PMode::Value;
        if (accept(Tok::KwVar))
            mode = PMode::Var;
        else if (accept(Tok::KwConst))
            mode = PMode::Const;
        else if (accept(Tok::KwOut))
            mode = PMode::Out;
        std::vector<std::string> names;
        do
            names.push_back(ident());
        while (accept(Tok::Comma));
        Type *t = nullptr;
        if (accept(Tok::Colon)) {
            if (tok.kind == Tok::KwArray) {
                advance();
                expect(Tok::KwOf);
                if (accept(Tok::KwConst))
                    t = tConstArr;
                else
                    t = openArrayOf(parseTypeRef());
            } else {
                t = parseTypeRef();
            }
        } else if (mode == PMode::Value) {
            fail("':' expected but " + describe(tok) + " found");
        } else {
            t = tPointer; // untyped var/const parameter
        }
        bool hasDef = false;
        Expr *def = nullptr;
        if (allowDefaults && accept(Tok::Eq)) {
            def = fold(coerce(parseConstExpr(), t, tok.pos));
            hasDef = true;
        }
        for (auto &n : names) {
            Param p;
            p.name = n;
            p.upper = upper(n);
            p.type = t;
            p.mode = mode;
            if (hasDef) {
                p.hasDefault = true;
                if (def->k == EK::StrK)
                    p.defStr = def->s;
                else if (def->k == EK::RealK)
                    p.def.d = def->d;
                else
                    p.def.i = def->i;
            }
            sig->params.push_back(p);
        }
    } while (accept(Tok::Semi));
    expect(Tok::RParen);
    return sig;
}

Func *Compiler::declareRoutineHeader(bool isFunction, std::string &name, Signature *&sig, int &pos)
{
    pos = tok.pos;
    name = ident();
    sig = parseParams();
    if (isFunction) {
        expect(Tok::Colon);
        sig->result = parseTypeRef();
    }
    return nullptr;
}

static bool sameSignature(const Signature *a, const Signature *b)
{
    if (a->params.size() != b->params.size() || a->result != b->result)
        return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].type != b->params[i].type || a->params[i].mode != b->params[i].mode)
            return false;
    return true;
}

void Compiler::parseRoutine(bool isFunction, bool interfaceOnly)
{
    const Nested guard = nest(tok.pos, "Routine nesting too deep");
    std::string name;
    Signature *sig;
    int pos;
    declareRoutineHeader(isFunction, name, sig, pos);
    expect(Tok::Semi);
    bool isForward = interfaceOnly;
    for (;;) {
        if (tok.kind == Tok::KwForward) {
            isForward = true;
            advance();
            expect(Tok::Semi);
        } else if (tok.kind == Tok::Ident && (tok.upper == "OVERLOAD" || tok.upper == "STDCALL" || tok.upper == "REGISTER"
                                              || tok.upper == "CDECL" || tok.upper == "INLINE")) {
            advance();
            expect(Tok::Semi);
        } else {
            break;
        }
    }
    // A body for an earlier forward declaration reuses its routine.
    Func *f = nullptr;
    const std::string u = upper(name);
    auto it = scopes.back().syms.find(u);
    if (it != scopes.back().syms.end() && it->second->kind == SK::Func) {
        for (Func *g : it->second->funcs)
            if (!g->defined && g->mod == M && (sig->params.empty() && !g->sig->params.empty() ? true : sameSignature(g->sig, sig))) {
                f = g;
                if (sig->params.empty() && !g->sig->params.empty())
                    sig = g->sig;
                break;
            }
    }
    if (!f) {
        I.funcs.emplace_back();
        f = &I.funcs.back();
        f->name = name;
        f->upper = u;
        f->mod = M;
        f->sig = sig;
        f->declPos = pos;
        f->level = fs ? fs->level + 1 : 1;
        f->nested = fs && !fs->isMain;
        f->resultManaged = sig->result && sig->result->isManaged();
        Sym *s = newSym(SK::Func, name);
        s->funcs.push_back(f);
        declare(s, pos);
        funcIndex(f);
    }
    if (isForward)
        return;
    compileBody(f, f->sig, pos);
    expect(Tok::Semi);
}

void Compiler::beginFunc(FuncState &st, Func *f, Signature *sig, bool isMain)
{
    st.f = f;
    st.outer = fs;
    st.isMain = isMain;
    st.level = isMain ? 0 : f->level;
    fs = &st;
    scopes.emplace_back();
    if (isMain) {
        // The main block's frame starts with the globals.
        st.kinds.assign(size_t(M->nglobals), KU);
        for (int g : M->managedGlobals)
            st.kinds[size_t(g)] = KM;
        f->nslots = std::max(1, M->nglobals);
        f->firstLocal = M->nglobals;
        f->paramEnd = M->nglobals;
        st.freereg = M->nglobals;
        for (auto &[sym, e] : m_varInits) {
            int r = genReg(e);
            locWrite(Loc{Loc::Reg, sym->slot, 0, sym->type}, r, isTemp(r) && kindOf(r) == KM);
        }
        m_varInits.clear();
        return;
    }
    setKind(0, f->resultManaged ? KM : KU);
    int slot = 1;
    if (f->nested) {
        setKind(1, KU);
        slot = 2;
    }
    for (auto &p : sig->params) {
        const bool byRef = p.mode == PMode::Var || p.mode == PMode::Out || p.type == tPointer;
        setKind(slot, byRef ? KU : kindFor(p.type));
        Sym *s = newSym(SK::Var, p.name);
        s->type = p.type;
        s->level = st.level;
        s->slot = slot;
        s->byRef = byRef;
        s->readOnly = p.mode == PMode::Const;
        declare(s, f->declPos);
        f->locals.push_back({p.upper, slot, p.type, byRef});
        ++slot;
    }
    f->firstLocal = slot;
    f->paramEnd = slot;
    st.freereg = slot;
    if (sig->result) {
        Sym *r = newSym(SK::Var, "Result");
        r->type = sig->result;
        r->level = st.level;
        r->slot = 0;
        st.result = r;
        scopes.back().syms["RESULT"] = r;
        f->locals.push_back({"RESULT", 0, sig->result, false});
        if (sig->result->isBlock())
            f->blockLocals.push_back({0, sig->result->desc});
    }
}

void Compiler::endFunc(FuncState &st)
{
    for (int j : st.exitJumps)
        patchHere(j);
    emit(OP_RET);
    Func *f = st.f;
    for (size_t r = size_t(f->firstLocal > 0 && !st.isMain ? 1 : 0); r < st.kinds.size(); ++r) {
        if (st.kinds[r] == KM && int(r) >= (st.isMain ? M->nglobals : 1))
            f->managedSlots.push_back(int(r));
    }
    f->defined = true;
    scopes.pop_back();
    fs = st.outer;
}

void Compiler::compileBody(Func *f, Signature *sig, int bodyPos)
{
    (void)bodyPos;
    FuncState st;
    beginFunc(st, f, sig, false);
    // Local declarations, including nested routines.
    for (;;) {
        if (tok.kind == Tok::KwVar) {
            advance();
            parseVarSection(false);
        } else if (tok.kind == Tok::KwConst) {
            advance();
            parseConstSection();
        } else if (tok.kind == Tok::KwType) {
            advance();
            parseTypeSection();
        } else if (tok.kind == Tok::KwProcedure || tok.kind == Tok::KwFunction) {
            const bool isFn = tok.kind == Tok::KwFunction;
            advance();
            // Nested routine code goes to its own Func; keep this routine's state aside.
            parseRoutine(isFn);
        } else {
            break;
        }
    }
    st.freereg = f->firstLocal;
    for (int r = f->firstLocal; r < int(st.kinds.size()); ++r)
        (void)r;
    expect(Tok::KwBegin);
    while (tok.kind != Tok::KwEnd) {
        parseStatement();
        if (!accept(Tok::Semi))
            break;
    }
    expect(Tok::KwEnd);
    endFunc(st);
}

// ================================================================ expressions

int64_t Compiler::constOrdinal(Expr *e)
{
    if (e->k != EK::IntK)
        fail(ErrCompile, e->pos, "Ordinal constant expected");
    return e->i;
}

static bool isIntT(const Type *t) { return t->kind == TK::Int; }
static bool isNumT(const Type *t) { return t->kind == TK::Int || t->kind == TK::Real; }
static bool is64(const Type *t) { return t->kind == TK::Int && (t->ik == IntK::Int64 || t->ik == IntK::Cardinal); }

Type *Compiler::commonNumeric(Type *a, Type *b)
{
    if (a->kind == TK::Real || b->kind == TK::Real)
        return tReal;
    if (is64(a) || is64(b))
        return tInt64;
    return tInt;
}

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
        return from->kind == TK::Enum && (from->enumNames == to->enumNames || from->base == to || to->base == from);
    case TK::Str:
        return from->kind == TK::Str || from->kind == TK::Char || from->kind == TK::Variant;
    case TK::Set:
        return from->kind == TK::Set || e->k == EK::SetCons;
    case TK::Record:
        return from == to || (from->kind == TK::Record && from->desc == to->desc);
    case TK::Array:
        return from->kind == TK::Array && from->base == to->base && from->hi - from->lo == to->hi - to->lo;
    case TK::DynArray:
        return from->kind == TK::Nil || (from->kind == TK::DynArray && from->base == to->base) || (e->k == EK::SetCons);
    case TK::OpenArray:
        return ((from->kind == TK::DynArray || from->kind == TK::Array || from->kind == TK::OpenArray) && from->base == to->base)
            || e->k == EK::SetCons;
    case TK::ConstArray:
        return e->k == EK::SetCons || from->kind == TK::ConstArray;
    case TK::Class:
        return from->kind == TK::Nil || (from->kind == TK::Class && from->cls->derivesFrom(to->cls));
    case TK::Proc:
        return from->kind == TK::Nil || (from->kind == TK::Proc && (e->k == EK::FuncRef || from == to)
                                         && from->sig->params.size() == to->sig->params.size()
                                         && (from->sig->result == nullptr) == (to->sig->result == nullptr));
    default:
        return false;
    }
}

Expr *Compiler::coerce(Expr *e, Type *to, int pos, bool explicitCast)
{
    if (!to || e->t == to)
        return e;
    if (!explicitCast && !assignable(to, e))
        fail(ErrTypeMismatch, pos, "Incompatible types: got '" + (e->t->name.empty() ? std::string("?") : e->t->name) + "' expected '"
                                       + (to->name.empty() ? std::string("?") : to->name) + "'");
    if (to->kind == TK::Variant && e->t->kind != TK::Variant)
        return toVariant(e, pos);
    if (e->t->kind == TK::Variant && to->kind != TK::Variant)
        return fromVariant(e, to, pos);
    Expr *c = nullptr;
    auto conv = [&](int op) {
        c = newExpr(EK::Conv, to, e->pos);
        c->op = op;
        c->a = e;
        return fold(c);
    };
    switch (to->kind) {
    case TK::Real:
        if (e->t->kind == TK::Int || (explicitCast && e->t->isOrdinal()))
            e = conv(OP_I2F);
        if (to->rk == RealK::Single && e->t->kind == TK::Real)
            return conv(OP_F2S);
        if (to->rk == RealK::Currency && e->t->kind == TK::Real)
            return conv(OP_F2C);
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
    case TK::Int: {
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
        if (to->lo == 0 && to->hi == 255 && to->ik != IntK::Byte)
            op = OP_TR8U;
        if (op == OP_NOP) {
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
    if (e->k == EK::SetCons || e->k == EK::NilK) {
        e->t = to;
        return e;
    }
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

// A call of a standard routine by name, found in the system scope so no script name hides it.
Expr *Compiler::sysCall(const char *upperName, std::vector<Expr *> args, int pos)
{
    auto it = scopes.front().syms.find(upperName);
    if (it == scopes.front().syms.end() || it->second->kind != SK::Func)
        fail(ErrCompile, pos, std::string("Missing standard routine ") + upperName);
    return resolveOverload(it->second, args, pos);
}

// Variants are built and read by run-time routines: the value carries its own type code.
Expr *Compiler::toVariant(Expr *e, int pos)
{
    Type *t = e->t;
    switch (t->kind) {
    case TK::Int:
    case TK::Enum: {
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
        const int vt = t == tDateTime ? 7 : t->rk == RealK::Single ? 4 : t->rk == RealK::Currency ? 6 : 5;
        return sysCall("_VARFROMREAL", {e, intLit(vt, tInt, pos)}, pos);
    }
    case TK::Bool:
        return sysCall("_VARFROMBOOL", {e}, pos);
    case TK::Str:
    case TK::Char:
        return sysCall("_VARFROMSTR", {e}, pos);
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
        return coerce(sysCall("_VARTOINT", {e}, pos), to, pos, true);
    case TK::Real:
        return coerce(sysCall("_VARTOREAL", {e}, pos), to, pos);
    default:
        fail(ErrTypeMismatch, pos, "Incompatible types: got 'Variant' expected '" + (to->name.empty() ? std::string("?") : to->name) + "'");
    }
}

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
            r->d = double(float(a->d));
            return r;
        }
        case OP_F2C: {
            Expr *r = newExpr(EK::RealK, e->t, e->pos);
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
            if (a->k == EK::IntK)
                return intLit(wrapInt(e->t, a->i), e->t, e->pos);
            return e;
        }
    }
    return e;
}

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

static bool isCmp(int op)
{
    return op == int(Tok::Eq) || op == int(Tok::Ne) || op == int(Tok::Lt) || op == int(Tok::Le) || op == int(Tok::Gt)
        || op == int(Tok::Ge);
}

static bool cmpResult(int op, int c) { return compareResult(Tok(op), c); }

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
        if (b->k == EK::SetCons)
            b->t = setType(a->t);
        if (b->t->kind != TK::Set)
            return mismatch();
        if (a->k == EK::IntK && b->k == EK::SetK) {
            const int64_t v = a->i;
            return intLit(v >= 0 && v < 256 && ((b->setv->data[v >> 6].i >> (v & 63)) & 1), tBool, pos);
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
    if (a->t->kind == TK::Set || b->t->kind == TK::Set || (a->k == EK::SetCons && b->k == EK::SetCons)) {
        Type *st = a->t->kind == TK::Set ? a->t : (b->t->kind == TK::Set ? b->t : setType(tInt));
        if (a->k == EK::SetCons)
            a->t = st;
        if (b->k == EK::SetCons)
            b->t = st;
        if (a->t->kind != TK::Set || b->t->kind != TK::Set)
            return mismatch();
        if (t == Tok::Plus || t == Tok::Minus || t == Tok::Star)
            return mk(st, a, b);
        if (t == Tok::Eq || t == Tok::Ne || t == Tok::Le || t == Tok::Ge)
            return mk(tBool, a, b);
        return mismatch();
    }
    // strings
    const bool aStr = a->t->kind == TK::Str || a->t->kind == TK::Char;
    const bool bStr = b->t->kind == TK::Str || b->t->kind == TK::Char;
    if (aStr && bStr && (t == Tok::Plus || ((a->t->kind == TK::Str || b->t->kind == TK::Str) && isCmp(op)))) {
        a = coerce(a, tStr, pos);
        b = coerce(b, tStr, pos);
        if (a->k == EK::StrK && b->k == EK::StrK) {
            if (t == Tok::Plus) {
                Expr *r = newExpr(EK::StrK, tStr, pos);
                r->s = a->s + b->s;
                return r;
            }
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
        if (a->t->isOrdinal() && b->t->isOrdinal() && a->t->kind == b->t->kind) {
            if (a->k == EK::IntK && b->k == EK::IntK)
                return intLit(cmpResult(op, a->i < b->i ? -1 : (a->i > b->i ? 1 : 0)), tBool, pos);
            return mk(tBool, a, b);
        }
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
    if (t == Tok::KwDiv || t == Tok::KwMod || t == Tok::KwShl || t == Tok::KwShr) {
        if (!isIntT(a->t) || !isIntT(b->t))
            return mismatch();
        Type *rt = commonNumeric(a->t, b->t);
        if (t == Tok::KwShl || t == Tok::KwShr)
            rt = is64(a->t) ? tInt64 : tInt;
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
    if (a->k == EK::IntK && b->k == EK::IntK) {
        const uint64_t x = uint64_t(a->i), y = uint64_t(b->i);
        const uint64_t v = t == Tok::Plus ? x + y : t == Tok::Minus ? x - y : x * y;
        return intLit(wrapInt(rt, int64_t(v)), rt, pos);
    }
    return mk(rt, a, b);
}

Expr *Compiler::parseExpr()
{
    if (++depth > kMaxNesting)
        fail(ErrCompile, tok.pos, "Expression too complex");
    if (exprLevel++ == 0)
        exprNodes = 0;
    Expr *a = parseSimple();
    for (;;) {
        const Tok k = tok.kind;
        if (k == Tok::Eq || k == Tok::Ne || k == Tok::Lt || k == Tok::Le || k == Tok::Gt || k == Tok::Ge || k == Tok::KwIn) {
            const int pos = tok.pos;
            advance();
            Expr *b = parseSimple();
            a = binary(int(k), a, b, pos);
        } else if (k == Tok::KwIs) {
            const int pos = tok.pos;
            advance();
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

Expr *Compiler::parseSimple()
{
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

Expr *Compiler::parseTerm()
{
    Expr *a = parseFactor();
    for (;;) {
        const Tok k = tok.kind;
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

Expr *Compiler::parseFactor()
{
    const int pos = tok.pos;
    switch (tok.kind) {
    case Tok::Int: {
        const int64_t v = tok.ival;
        advance();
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
        if (s && s->kind == SK::Func) {
            advance();
            Expr *e = newExpr(EK::FuncRef, newType(TK::Proc), pos);
            e->t->sig = s->funcs[0]->sig;
            e->fn = s->funcs[0];
            return e;
        }
        const Nested guard = nest(pos, "Expression too complex");
        Expr *e = parseFactor();
        return e; // @variable: the variable itself (untyped pointers are not supported)
    }
    case Tok::KwString: {
        advance();
        expect(Tok::LParen);
        Expr *e = parseExpr();
        expect(Tok::RParen);
        return coerce(e, tStr, pos, true);
    }
    case Tok::Ident:
        return parseDesignator(parsePrimaryIdent());
    default:
        fail("Illegal expression: " + describe(tok) + " found");
    }
}

Expr *Compiler::parseSetCons()
{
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
            if (!(a->k == EK::IntK && (!b || b->k == EK::IntK)) || !a->t->isOrdinal())
                allConst = false;
            else if (a->i < 0 || (b ? b->i : a->i) > 255)
                allConst = false; // not a set: an array constructor
            Expr *pair = newExpr(EK::SetCons, a->t, a->pos);
            pair->a = a;
            pair->b = b;
            e->args.push_back(pair);
        } while (accept(Tok::Comma));
        expect(Tok::RBrack);
    }
    if (allConst) {
        // A constant set is built now and shared by every evaluation.
        ArrRep *blk = blockNew(findSetDesc());
        blk->rc = -1;
        for (Expr *p : e->args) {
            const int64_t lo = p->a->i, hi = p->b ? p->b->i : p->a->i;
            if (lo < 0 || hi > 255)
                fail(ErrRange, p->pos, "Set element out of range 0..255");
            for (int64_t v = lo; v <= hi; ++v)
                blk->data[v >> 6].i |= int64_t(1) << (v & 63);
        }
        m_constBlocks.push_back(blk);
        e->setv = blk;
        e->k = EK::SetCons;
        e->i = 1; // has a constant block
    }
    return e;
}

std::vector<Expr *> Compiler::parseArgs()
{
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

Expr *Compiler::resolveOverload(Sym *s, std::vector<Expr *> &args, int pos)
{
    Func *best = nullptr;
    for (Func *f : s->funcs) {
        const auto &ps = f->sig->params;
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
            // Prefer an exact integer/real match among overloads.
            if (!best)
                best = f;
            else {
                bool exact = true;
                for (size_t i = 0; i < args.size() && i < f->sig->params.size(); ++i)
                    if ((args[i]->t->kind == TK::Real) != (f->sig->params[i].type->kind == TK::Real))
                        exact = false;
                if (exact && args.size() == f->sig->params.size())
                    best = f;
            }
        }
    }
    if (!best) {
        Func *f = s->funcs[0];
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

Expr *Compiler::parsePrimaryIdent()
{
    const int pos = tok.pos;
    const std::string u = tok.upper;
    const std::string name = tok.text;
    Sym *s = lookup(u);
    if (!s)
        fail(ErrUnknownIdentifier, pos, "Unknown identifier '" + name + "'");
    advance();
    switch (s->kind) {
    case SK::Const: {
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
        Sym *holder = newSym(SK::Var, "with");
        holder->type = s->type;
        holder->level = fs->level;
        holder->slot = s->withReg;
        holder->mod = M;
        Expr *obj = newExpr(EK::Var, s->type, pos);
        obj->sym = holder;
        return memberAccess(obj, u, pos);
    }
    case SK::Type: {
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
            for (FuncState *st = fs; st; st = st->outer)
                if (st->f && std::find(s->funcs.begin(), s->funcs.end(), st->f) != s->funcs.end() && st->result) {
                    Expr *e = newExpr(EK::Var, st->result->type, pos);
                    e->sym = st->result;
                    return e;
                }
        }
        Func *f = s->funcs[0];
        bool needsArgs = false;
        for (auto &p : f->sig->params)
            if (!p.hasDefault)
                needsArgs = true;
        if (tok.kind != Tok::LParen && needsArgs && s->funcs.size() == 1) {
            Expr *e = newExpr(EK::FuncRef, newType(TK::Proc), pos);
            e->t->sig = f->sig;
            e->fn = f;
            return e;
        }
        return callRoutine(s, pos, tok.kind == Tok::LParen);
    }
    case SK::Intrinsic:
        return intrinsic(s->intr, pos);
    case SK::Unit: {
        expect(Tok::Dot);
        return parsePrimaryIdent();
    }
    }
    fail(ErrUnknownIdentifier, pos, "Unknown identifier '" + name + "'");
}

Expr *Compiler::typeCastOrCall(Type *t, int pos)
{
    expect(Tok::LParen);
    Expr *a = parseExpr();
    expect(Tok::RParen);
    if (t->kind == TK::Str)
        return coerce(a, tStr, pos, true);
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

Expr *Compiler::parseDesignator(Expr *e)
{
    for (;;) {
        const int pos = tok.pos;
        if (tok.kind == Tok::LBrack) {
            advance();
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
                    for (ClassInfo *c = t->cls; c && !dp; c = c->base)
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
                e = memberAccess(e, fu, fpos);
            } else {
                fail(ErrCompile, fpos, "Illegal qualifier");
            }
        } else if (tok.kind == Tok::Caret) {
            advance();
        } else if (tok.kind == Tok::LParen && e->t->kind == TK::Proc && e->k != EK::FuncRef) {
            std::vector<Expr *> args = parseArgs();
            Signature *sig = e->t->sig;
            if (args.size() != sig->params.size())
                fail(ErrCompile, pos, "Wrong number of parameters");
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

Expr *Compiler::memberAccess(Expr *obj, const std::string &u, int pos)
{
    ClassInfo *cls = obj->t->cls;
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
            Expr *x = newExpr(EK::Method, m.isConstructor ? cls->type : (m.sig->result ? m.sig->result : tVoid), pos);
            x->a = obj;
            x->method = &m;
            x->cls = cls;
            for (size_t i = 0; i < args.size(); ++i)
                x->args.push_back(ps[i].mode == PMode::Var ? args[i] : coerce(args[i], ps[i].type, args[i]->pos));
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
            if (p.indexType) {
                expect(Tok::LBrack);
                x->b = coerce(parseExpr(), p.indexType, pos);
                expect(Tok::RBrack);
            }
            return x;
        }
    }
    fail(ErrUnknownIdentifier, pos, "Unknown member '" + u + "' of class " + cls->name);
}

// ================================================================ intrinsics (parsing)

Expr *Compiler::intrinsic(int id, int pos)
{
    Expr *e = newExpr(EK::Intrinsic, tVoid, pos);
    e->op = id;
    auto needArgs = [&](size_t lo, size_t hi) {
        if (e->args.size() < lo || e->args.size() > hi)
            fail(ErrCompile, pos, "Wrong number of parameters specified for call");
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
                Expr *item = newExpr(EK::Intrinsic, a->t, a->pos);
                item->a = a;
                item->b = w;
                item->args.push_back(p);
                e->args.push_back(item);
            } while (accept(Tok::Comma));
            expect(Tok::RParen);
        }
        if (id != I_READLN && !I.write)
            fail(ErrUnknownIdentifier, pos, "Unknown identifier 'WriteLn'");
        return e;
    }
    if (id == I_EXIT && tok.kind == Tok::LParen) {
        e->args = parseArgs();
        needArgs(0, 1);
        if (!e->args.empty()) {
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
    if (id == I_RANDOM) {
        e->args = parseArgs();
        needArgs(0, 1);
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
        if (e->args.size() == 2)
            e->args[1] = coerce(e->args[1], tInt64, pos);
        return e;
    case I_ORD:
        needArgs(1, 1);
        if (!a->t->isOrdinal())
            fail(ErrTypeMismatch, a->pos, "Ordinal type expected");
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
        Expr *r = binary(int(id == I_SUCC ? Tok::Plus : Tok::Minus), coerce(a, is64(a->t) ? tInt64 : tInt, pos, true), intLit(1, tInt, pos), pos);
        return coerce(r, a->t, pos, true);
    }
    case I_LOW:
    case I_HIGH: {
        needArgs(1, 1);
        Type *t = a->t;
        if (t->kind == TK::Array || (a->typeOnly && t->isOrdinal()) || (t->isOrdinal() && a->k != EK::Var))
            return intLit(id == I_LOW ? t->lo : t->hi, t->kind == TK::Array ? t->index : t, pos);
        if (t->isOrdinal())
            return intLit(id == I_LOW ? t->lo : t->hi, t, pos);
        if (t->kind == TK::Str) {
            if (id == I_LOW)
                return intLit(1, tInt, pos);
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
    case I_SETLENGTH:
        needArgs(2, 2);
        if (a->t->kind != TK::Str && a->t->kind != TK::DynArray)
            fail(ErrTypeMismatch, pos, "String or dynamic array expected");
        e->args[1] = coerce(e->args[1], tInt64, pos);
        return e;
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
        needArgs(2, 3);
        if (a->t->kind == TK::DynArray || a->t->kind == TK::OpenArray) {
            e->t = a->t->kind == TK::OpenArray ? dynArrayOf(a->t->base) : a->t;
            for (size_t k = 1; k < e->args.size(); ++k)
                e->args[k] = coerce(e->args[k], tInt64, pos);
            return e;
        }
        {
            std::vector<Expr *> args = e->args;
            if (args.size() == 2)
                args.push_back(intLit(INT32_MAX, tInt, pos));
            Sym *cs = lookup("_COPYSTR");
            return resolveOverload(cs, args, pos);
        }
    case I_ABS:
        needArgs(1, 1);
        if (!isNumT(a->t))
            fail(ErrTypeMismatch, pos, "Number expected");
        if (a->k == EK::IntK)
            return intLit(a->i < 0 ? -a->i : a->i, a->t, pos);
        e->t = a->t->kind == TK::Real ? tReal : commonNumeric(a->t, a->t);
        return e;
    case I_SQR:
        needArgs(1, 1);
        return binary(int(Tok::Star), a, a, pos);
    case I_ODD:
        needArgs(1, 1);
        return binary(int(Tok::Ne), binary(int(Tok::KwAnd), a, intLit(1, tInt, pos), pos), intLit(0, tInt, pos), pos);
    case I_GETTYPE: {
        needArgs(1, 1);
        int code = 0;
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
        Type *rt = commonNumeric(a->t, b->t);
        e->args[0] = coerce(a, rt, pos);
        e->args[1] = coerce(b, rt, pos);
        e->t = rt;
        return e;
    }
    case I_SIZEOF: {
        needArgs(1, 1);
        Type *t = a->t;
        int64_t n = 8;
        if (t->kind == TK::Int)
            n = t->ik == IntK::Int64 ? 8 : (t->ik == IntK::Byte || t->ik == IntK::ShortInt) ? 1 : (t->ik == IntK::Word || t->ik == IntK::SmallInt) ? 2 : 4;
        else if (t->kind == TK::Char || t->kind == TK::Bool)
            n = 1;
        else if (t->kind == TK::Enum)
            n = 4;
        else if (t->kind == TK::Real)
            n = t->rk == RealK::Single ? 4 : 8;
        return intLit(n, tInt, pos);
    }
    case I_FREEANDNIL:
        needArgs(1, 1);
        return e;
    default:
        break;
    }
    fail(ErrCompile, pos, "Unsupported intrinsic");
}

// ================================================================ code generation

void Compiler::freeTo(int mark)
{
    for (int r = fs->freereg - 1; r >= mark; --r)
        if (kindOf(r) == KM && isTemp(r) && size_t(r) < fs->dirty.size() && fs->dirty[size_t(r)]) {
            emit(OP_CLR, r);
            fs->dirty[size_t(r)] = 0;
        }
    fs->freereg = mark;
}

int Compiler::findNative(const char *upperName)
{
    Sym *s = lookup(upperName);
    if (!s || s->kind != SK::Func)
        fail(ErrCompile, tok.pos, std::string("Missing standard routine ") + upperName);
    return funcIndex(s->funcs[0]);
}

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

int Compiler::constPtr(void *p)
{
    Cell c;
    c.p = p;
    M->consts.push_back(c);
    return int(M->consts.size() - 1);
}

static bool fitsImm(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Value of an expression in some register: a variable's own register when it can be read
// directly, else a new temporary the caller frees.
int Compiler::genReg(Expr *e)
{
    if (e->k == EK::Var) {
        Sym *s = e->sym;
        if (s->withReg < 0 && !s->extAddr && !s->byRef) {
            if (s->level == 0 && fs->isMain && s->mod == M)
                return s->slot;
            if (s->level > 0 && s->level == fs->level)
                return s->slot;
        }
    }
    if ((e->k == EK::Call || e->k == EK::CallV || e->k == EK::Method) && e->t != tVoid)
        return genCall(e); // the result stays where the call left it
    if (e->t->isBlock() && e->k != EK::SetCons && e->k != EK::Binary)
        return containerOf(e);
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
        if (l.k == Loc::Reg)
            return l.r;
        const int t = allocKind(KU);
        switch (l.k) {
        case Loc::Glob: emit(OP_GETG, t, l.r); break;
        case Loc::Ptr: emit(OP_LDIND, t, l.r); break;
        case Loc::Elem: emit(OP_GETE, t, l.r, l.idx); break;
        case Loc::FieldL: emit(OP_GETF, t, l.r, l.idx); break;
        case Loc::Ext: emit(OP_LDK, t, constPtr(l.ext)); emit(OP_LDIND, t, t); break;
        default: fail(ErrCompile, e->pos, "Invalid container");
        }
        return t;
    }
    default: {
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
    while (idx->k == EK::Conv && idx->op == OP_NOP && isIntT(idx->a->t))
        idx = idx->a;
    int64_t off = -low;
    Expr *base = idx;
    if (idx->k == EK::Binary && (idx->op == int(Tok::Plus) || idx->op == int(Tok::Minus)) && idx->b->k == EK::IntK && !is64(idx->t)) {
        base = idx->a;
        off += idx->op == int(Tok::Plus) ? idx->b->i : -idx->b->i;
    }
    if (base->k == EK::Conv && base->op == OP_NOP)
        base = base->a;
    if (off == 0 && isIntT(base->t)) {
        return genReg(base);
    }
    if (!base->t->isOrdinal())
        base = idx, off = -low;
    const int r = genReg(base);
    const int t = allocKind(KU);
    if (fitsImm(off))
        emit(OP_ADDK, t, r, int(off));
    else
        fail(ErrRange, idx->pos, "Index out of range");
    return t;
}

Loc Compiler::genLoc(Expr *e)
{
    Loc l;
    l.type = e->t;
    switch (e->k) {
    case EK::Var: {
        Sym *s = e->sym;
        l.readOnly = s->readOnly;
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
            l.k = s->byRef ? Loc::Ptr : Loc::Reg;
            l.r = s->slot;
            return l;
        }
        // A local of an enclosing routine, reached through the static links.
        const int t = allocKind(KU);
        emit(OP_UPADDR, t, fs->level - s->level, s->slot);
        if (s->byRef)
            emit(OP_LDIND, t, t);
        l.k = Loc::Ptr;
        l.r = t;
        return l;
    }
    case EK::Index: {
        Type *at = e->a->t;
        const int c = containerOf(e->a);
        const int i = genIndex(e->b, at->kind == TK::Array ? at->lo : 0);
        l.k = Loc::Elem;
        l.r = c;
        l.idx = i;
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
        Loc *inner = &locs.emplace_back(genLoc(e->a));
        l.k = Loc::StrChar;
        l.inner = inner;
        l.idx = genReg(e->b);
        if (inner->k == Loc::Reg)
            l.r = inner->r;
        return l;
    }
    case EK::Prop: {
        l.k = Loc::Prop;
        l.prop = e->prop;
        l.r = e->a ? genReg(e->a) : int(e->i);
        l.idx = e->b ? genReg(e->b) : -1;
        return l;
    }
    case EK::Conv:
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
    if (dst < 0) {
        if (l.k == Loc::Reg)
            return l.r;
        dst = blk ? allocKind(KU) : allocTemp(t);
    }
    if (blk && kindOf(dst) == KM) {
        // A block value into an owned register: copy the contents.
        const int src = locRead(l, -1);
        emit(isTemp(dst) ? OP_BLKCLONE : OP_BLKCOPY, dst, src);
        return dst;
    }
    switch (l.k) {
    case Loc::Reg:
        if (dst != l.r)
            emit(mr ? OP_MOVMC : OP_MOV, dst, l.r);
        break;
    case Loc::Glob: emit(mr ? OP_GETGM : OP_GETG, dst, l.r); break;
    case Loc::Ptr: emit(mr ? OP_LDINDM : OP_LDIND, dst, l.r); break;
    case Loc::Ext: {
        const int p = allocKind(KU);
        emit(OP_LDK, p, constPtr(l.ext));
        emit(mr ? OP_LDINDM : OP_LDIND, dst, p);
        break;
    }
    case Loc::Elem: emit(mr ? OP_GETEM : OP_GETE, dst, l.r, l.idx); break;
    case Loc::FieldL: emit(mr ? OP_GETFM : OP_GETF, dst, l.r, l.idx); break;
    case Loc::StrChar: {
        const int s = l.inner->k == Loc::Reg ? l.inner->r : locRead(*l.inner, -1);
        emit(OP_SCHAR, dst, s, l.idx);
        break;
    }
    case Loc::Prop:
        emit(OP_GETP, dst, l.r, propIndex(l.prop));
        code().back().op = OP_GETP;
        if (l.idx >= 0) {
            // indexed property: index register travels in the next NOP
            emit(OP_NOP, l.idx);
        } else {
            emit(OP_NOP, -1);
        }
        break;
    }
    return dst;
}

void Compiler::locWrite(const Loc &l, int v, bool owned)
{
    Type *t = l.type;
    if (l.readOnly)
        fail(ErrCompile, tok.pos, "Can't assign to a read-only variable");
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
    case Loc::Elem: emit(mr ? (owned ? OP_SETEMM : OP_SETEMC) : OP_SETE, l.r, l.idx, v); break;
    case Loc::FieldL: emit(mr ? (owned ? OP_SETFMM : OP_SETFMC) : OP_SETF, l.r, l.idx, v); break;
    case Loc::StrChar:
        if (l.inner->k == Loc::Reg)
            emit(OP_SETCH, l.inner->r, l.idx, v);
        else
            emit(OP_SETCHI, locAddr(*l.inner), l.idx, v);
        break;
    case Loc::Prop:
        emit(OP_SETP, l.r, propIndex(l.prop), v);
        emit(OP_NOP, l.idx);
        break;
    }
}

int Compiler::locAddr(const Loc &l)
{
    if (l.k == Loc::Ptr)
        return l.r;
    const int t = allocKind(KU);
    switch (l.k) {
    case Loc::Reg: emit(OP_ADDRL, t, l.r); break;
    case Loc::Glob: emit(OP_ADDRG, t, l.r); break;
    case Loc::Ext: emit(OP_LDK, t, constPtr(l.ext)); break;
    case Loc::Elem: emit(OP_ADDRE, t, l.r, l.idx); break;
    case Loc::FieldL: emit(OP_ADDRF, t, l.r, l.idx); break;
    default: fail(ErrCompile, tok.pos, "Variable required (a property or character cannot be passed by reference)");
    }
    return t;
}

static bool mentions(Expr *e, Sym *s)
{
    if (!e)
        return false;
    if (e->k == EK::Var && e->sym == s)
        return true;
    if (e->k == EK::Call || e->k == EK::CallV || e->k == EK::Method || e->k == EK::Prop)
        return true; // may change anything
    if (mentions(e->a, s) || mentions(e->b, s))
        return true;
    for (Expr *x : e->args)
        if (mentions(x, s))
            return true;
    return false;
}

static void flattenConcat(Expr *e, std::vector<Expr *> &out)
{
    if (e->k == EK::Binary && e->op == int(Tok::Plus) && e->t->kind == TK::Str) {
        flattenConcat(e->a, out);
        flattenConcat(e->b, out);
    } else {
        out.push_back(e);
    }
}

void Compiler::genInto(Expr *e, int dst)
{
    const int mark = fs->freereg;
    switch (e->k) {
    case EK::IntK:
        if (fitsImm(e->i))
            emit(OP_LDI, dst, int(e->i));
        else
            emit(OP_LDK, dst, constInt(e->i));
        break;
    case EK::RealK:
        emit(OP_LDK, dst, constReal(e->d));
        break;
    case EK::StrK:
        if (e->s.empty())
            emit(OP_CLR, dst);
        else
            emit(OP_LDS, dst, constStr(e->s));
        break;
    case EK::NilK:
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
            emit(OP_BLKNEW, dst, constDesc(td), e->t->kind == TK::ConstArray ? n * 2 : n);
            for (int k = 0; k < n; ++k) {
                Expr *x = e->args[size_t(k)]->a;
                const int m2 = fs->freereg;
                if (et) {
                    x = coerce(x, et, x->pos);
                    const int v = genReg(x);
                    const int ix = allocKind(KU);
                    emit(OP_LDI, ix, k);
                    locWrite(Loc{Loc::Elem, dst, ix, et}, v, isTemp(v) && kindOf(v) == KM);
                } else {
                    // array of const: (type tag, value) pairs
                    int tag = 0;
                    Type *xt = x->t;
                    if (xt->kind == TK::Int || xt->kind == TK::Enum) tag = 1;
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
                    emit(tag == 3 || tag == 7 ? OP_SETEMC : OP_SETE, dst, ix, v);
                }
                freeTo(m2);
            }
            break;
        }
        if (e->i == 1) {
            const int p = allocKind(KU);
            emit(OP_LDK, p, constPtr(e->setv));
            emit(isTemp(dst) ? OP_BLKCLONE : OP_BLKCOPY, dst, p);
        } else {
            emit(OP_BLKNEW, dst, constDesc(findSetDesc()), 4);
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
            Sym *dsym = nullptr;
            if (!isTemp(dst) && parts[0]->k == EK::Var && genReg(parts[0]) == dst)
                dsym = parts[0]->sym;
            bool inPlace = dsym != nullptr;
            for (size_t k = 1; k < parts.size() && inPlace; ++k)
                if (mentions(parts[k], dsym))
                    inPlace = false;
            int acc;
            size_t from;
            if (inPlace) {
                acc = dst;
                from = 1;
            } else {
                acc = isTemp(dst) ? dst : allocTemp(tStr);
                const int m2 = fs->freereg;
                const int a = genReg(parts[0]);
                const int b = genReg(parts[1]);
                emit(OP_CONCAT, acc, a, b);
                freeTo(m2);
                from = 2;
            }
            for (size_t k = from; k < parts.size(); ++k) {
                const int m2 = fs->freereg;
                const int b = genReg(parts[k]);
                emit(OP_CONCAT, acc, acc, b);
                freeTo(m2);
            }
            if (acc != dst)
                emit(OP_MOVMM, dst, acc);
            break;
        }
        if (e->t->kind == TK::Set) {
            const int a = genSetValue(e->a);
            const int b = genSetValue(e->b);
            emit(op == Tok::Plus ? OP_SETUNION : op == Tok::Minus ? OP_SETDIFF : OP_SETINTER, dst, a, b);
            break;
        }
        if (op == Tok::KwIn) {
            const int v = genReg(e->a);
            const int s = genSetValue(e->b);
            emit(OP_INSET, dst, s, v);
            break;
        }
        if (isCmp(e->op)) {
            if (at->kind == TK::Set) {
                const int a = genSetValue(e->a);
                const int b = genSetValue(e->b);
                if (op == Tok::Ge)
                    emit(OP_SETLE, dst, b, a);
                else
                    emit(op == Tok::Le ? OP_SETLE : OP_SETEQ, dst, a, b);
                if (op == Tok::Ne)
                    emit(OP_NOTB, dst, dst);
                break;
            }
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
        if (!w && e->b->k == EK::IntK && fitsImm(e->b->i) && e->b->i != 0 && e->b->i != -1
            && (op == Tok::KwDiv || op == Tok::KwMod)) {
            emit(op == Tok::KwDiv ? OP_IDIVK : OP_IMODK, dst, a, int(e->b->i));
            break;
        }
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
    freeTo(std::max(mark, fs->freereg > mark ? mark : fs->freereg));
}

int Compiler::genSetValue(Expr *e)
{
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
    if (p.mode == PMode::Var || p.mode == PMode::Out || p.type == tPointer) {
        Loc l = genLoc(a);
        if (l.readOnly && p.mode != PMode::Const)
            fail(ErrCompile, a->pos, "Can't pass a constant by reference");
        if (l.k == Loc::Reg)
            emit(OP_ADDRL, slot, l.r);
        else if (l.k == Loc::Glob)
            emit(OP_ADDRG, slot, l.r);
        else
            emit(OP_MOV, slot, locAddr(l));
    } else if (p.type->isBlock()) {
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
    fs->freereg = base + 1 + hidden + int(n);
    if (f && f->nested) {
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
    if (m)
        emit(OP_CALLM, base, methodIndex(m), e->a->k == EK::ClassRef ? classIndex(e->cls) + 1 : 0);
    else if (e->k == EK::CallV)
        emit(OP_CALLV, base, fnReg);
    else
        emit(native ? OP_CALLN : OP_CALL, base, funcIndex(f));
    fs->freereg = base + 1;
    return base;
}

void Compiler::genCond(Expr *e, bool jumpIf, std::vector<int> &patches)
{
    if (e->k == EK::IntK) {
        if (bool(e->i) == jumpIf)
            patches.push_back(emit(OP_JMP, 0));
        return;
    }
    if (e->k == EK::Unary && e->op == int(Tok::KwNot) && e->t->kind == TK::Bool) {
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
            genCond(e->a, !jumpIf, skip);
            genCond(e->b, jumpIf, patches);
            for (int j : skip)
                patchHere(j);
        }
        return;
    }
    const int mark = fs->freereg;
    if (e->k == EK::Binary && isCmp(e->op) && e->a->t->isOrdinal() && e->b->t->isOrdinal()) {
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
    const int r = genReg(e);
    freeTo(mark);
    patches.push_back(emit(jumpIf ? OP_JT : OP_JF, r, 0));
}

int Compiler::genIntrinsic(Expr *e, int dst)
{
    const int pos = e->pos;
    auto &args = e->args;
    switch (e->op) {
    case I_INC:
    case I_DEC: {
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
        const int v = locRead(l, l.k == Loc::Reg ? l.r : -1);
        if (stepReg >= 0)
            emit(e->op == I_INC ? (w ? OP_ADD64 : OP_ADD) : (w ? OP_SUB64 : OP_SUB), v, v, stepReg);
        else if (fitsImm(step))
            emit(w ? OP_ADDK64 : OP_ADDK, v, v, int(step));
        else
            fail(ErrRange, pos, "Step out of range");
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
        emit(OP_ADDK, dst, dst, -1);
        return dst;
    }
    case I_SETLENGTH: {
        Loc l = genLoc(args[0]);
        const int p = locAddr(l);
        const int n = genReg(args[1]);
        if (args[0]->t->kind == TK::Str) {
            const int base = reserveCall({KU, KU, KU});
            emit(OP_MOV, base + 1, p);
            emit(OP_MOV, base + 2, n);
            emit(OP_CALLN, base, findNative("_SETLENSTR"));
        } else {
            emit(OP_BLKINIT, p, n, constDesc(args[0]->t->desc));
        }
        return -1;
    }
    case I_ASSIGNED: {
        const int a = genReg(args[0]);
        emit(OP_NEK, dst, a, 0);
        return dst;
    }
    case I_INCLUDE:
    case I_EXCLUDE: {
        Loc l = genLoc(args[0]);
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
                if (t->kind != TK::Str && t->kind != TK::Int && t->kind != TK::Real)
                    fail(ErrTypeMismatch, x->pos, "Can't read variables of this type");
                const int base = reserveCall({KU, KU});
                Loc l = genLoc(x);
                emit(OP_MOV, base + 1, locAddr(l));
                emit(OP_CALLN, base, findNative(t->kind == TK::Str ? "_READS" : t->kind == TK::Int ? "_READI" : "_READF"));
                freeTo(m2);
                continue;
            }
            const char *fn;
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
    fail(ErrCompile, pos, "Intrinsic not usable here");
}

// ================================================================ statements

void Compiler::parseStatement()
{
    if (++depth > kMaxNesting)
        fail(ErrCompile, tok.pos, "Statement nesting too deep");
    if (exprLevel == 0)
        exprNodes = 0;
    const int mark = fs->freereg;
    const int pos = tok.pos;
    switch (tok.kind) {
    case Tok::KwBegin:
        parseCompound();
        break;
    case Tok::KwIf:
        stmtMark(pos);
        parseIf();
        break;
    case Tok::KwWhile:
        parseWhile();
        break;
    case Tok::KwRepeat:
        stmtMark(pos);
        parseRepeat();
        break;
    case Tok::KwFor:
        stmtMark(pos);
        parseFor();
        break;
    case Tok::KwCase:
        stmtMark(pos);
        parseCase();
        break;
    case Tok::KwTry:
        stmtMark(pos);
        parseTry();
        break;
    case Tok::KwRaise:
        stmtMark(pos);
        parseRaise();
        break;
    case Tok::KwWith:
        stmtMark(pos);
        parseWith();
        break;
    case Tok::Ident:
        stmtMark(pos);
        parseAssignOrCall();
        break;
    case Tok::Semi:
    case Tok::KwEnd:
    case Tok::KwUntil:
    case Tok::KwExcept:
    case Tok::KwFinally:
    case Tok::KwElse:
        break; // empty statement
    default:
        fail("Illegal expression: " + describe(tok) + " found");
    }
    freeTo(mark);
    --depth;
}

void Compiler::parseCompound()
{
    expect(Tok::KwBegin);
    while (tok.kind != Tok::KwEnd) {
        parseStatement();
        if (!accept(Tok::Semi))
            break;
    }
    expect(Tok::KwEnd);
}

void Compiler::parseAssignOrCall()
{
    const int pos = tok.pos;
    Expr *lhs = parseDesignator(parsePrimaryIdent());
    if (tok.kind == Tok::Assign) {
        advance();
        const int rpos = tok.pos;
        Expr *rhs = parseExpr();
        if (lhs->k == EK::Prop && lhs->prop && !lhs->prop->setter && !lhs->prop->isetter && !lhs->prop->isEvent && lhs->prop->builtin != 1)
            fail(ErrCompile, pos, "Property '" + lhs->prop->name + "' is read-only");
        rhs = coerce(rhs, lhs->t, rpos);
        // Evaluate the value before the target's address, so a call in the value
        // cannot move the storage the address points into.
        if (lhs->k == EK::Var) {
            Loc l = genLoc(lhs);
            if (l.readOnly)
                fail(ErrCompile, pos, "Can't assign to a read-only variable");
            if (l.k == Loc::Reg && !lhs->t->isBlock()) {
                genInto(rhs, l.r);
                return;
            }
            if (l.k == Loc::Reg && lhs->t->isBlock()) {
                const int v = genReg(rhs);
                emit(OP_BLKCOPY, l.r, v);
                return;
            }
            const int v = genReg(rhs);
            locWrite(l, v, isTemp(v) && kindOf(v) == KM);
            return;
        }
        int v;
        if (rhs->k == EK::FuncRef) {
            v = genReg(rhs);
        } else {
            v = genReg(rhs);
        }
        Loc l = genLoc(lhs);
        locWrite(l, v, isTemp(v) && kindOf(v) == KM && !lhs->t->isBlock());
        return;
    }
    switch (lhs->k) {
    case EK::Call:
    case EK::CallV:
    case EK::Method:
        genCall(lhs);
        return;
    case EK::Intrinsic: {
        switch (lhs->op) {
        case I_EXIT: {
            if (!lhs->args.empty()) {
                if (fs->isMain)
                    fail(ErrCompile, pos, "Exit with a value in the main block");
                if (fs->result->type->isBlock()) {
                    const int v = genReg(lhs->args[0]);
                    emit(OP_BLKCOPY, 0, v);
                } else {
                    genInto(lhs->args[0], 0);
                }
            }
            jumpOut(0, fs->exitJumps);
            return;
        }
        case I_BREAK:
        case I_CONTINUE: {
            if (fs->loops.empty())
                fail(ErrCompile, pos, std::string(lhs->op == I_BREAK ? "BREAK" : "CONTINUE") + " not allowed here");
            LoopCtx &lc = fs->loops.back();
            jumpOut(lc.tryDepth, lhs->op == I_BREAK ? lc.breaks : lc.continues);
            return;
        }
        default:
            if (lhs->t != tVoid && lhs->op != I_INC)
                fail(ErrCompile, pos, "Illegal expression");
            genIntrinsic(lhs, -1);
            return;
        }
    }
    case EK::FuncRef:
        // A procedure named without arguments is a call.
        {
            std::vector<Expr *> none;
            Sym tmp;
            tmp.kind = SK::Func;
            tmp.name = lhs->fn->name;
            tmp.funcs.push_back(lhs->fn);
            genCall(resolveOverload(&tmp, none, pos));
        }
        return;
    default:
        fail(ErrCompile, pos, "Illegal expression");
    }
}

// Leaves try blocks down to `tryDepth` (running finally blocks on the way), then jumps.
void Compiler::jumpOut(size_t tryDepth, std::vector<int> &patchList)
{
    for (size_t k = fs->tries.size(); k-- > tryDepth;) {
        TryCtx &t = fs->tries[k];
        switch (t.kind) {
        case TryCtx::InHandler:
            emit(OP_EXCDONE);
            break;
        case TryCtx::InFinally:
            emit(OP_ENDFIN, 1); // drop the pending continuation
            break;
        case TryCtx::TryExcept: // not yet known: patched to a plain exit for try/except
        case TryCtx::TryFinally: {
            emit(OP_POPTRY);
            const int pc0 = pc();
            emit(OP_PUSHCONT, pc0 + 2);
            t.finallyJumps.push_back(emit(OP_JMP, 0));
            break;
        }
        }
    }
    patchList.push_back(emit(OP_JMP, 0));
}

void Compiler::parseIf()
{
    expect(Tok::KwIf);
    Expr *c = coerce(parseExpr(), tBool, tok.pos);
    expect(Tok::KwThen);
    std::vector<int> toElse;
    const int mark = fs->freereg;
    genCond(c, false, toElse);
    freeTo(mark);
    parseStatement();
    if (tok.kind == Tok::KwElse) {
        advance();
        const int j = emit(OP_JMP, 0);
        for (int p : toElse)
            patchHere(p);
        parseStatement();
        patchHere(j);
    } else {
        for (int p : toElse)
            patchHere(p);
    }
}

void Compiler::parseWhile()
{
    const int pos = tok.pos;
    expect(Tok::KwWhile);
    const int top = pc();
    stmtMark(pos);
    Expr *c = coerce(parseExpr(), tBool, tok.pos);
    expect(Tok::KwDo);
    std::vector<int> exits;
    genCond(c, false, exits);
    fs->loops.push_back(LoopCtx{{}, top, {}, fs->tries.size()});
    parseStatement();
    emit(OP_JMP, top);
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    for (int p : exits)
        patchHere(p);
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, top);
}

void Compiler::parseRepeat()
{
    expect(Tok::KwRepeat);
    const int top = pc();
    fs->loops.push_back(LoopCtx{{}, -1, {}, fs->tries.size()});
    while (tok.kind != Tok::KwUntil) {
        parseStatement();
        if (!accept(Tok::Semi))
            break;
    }
    const int pos = tok.pos;
    expect(Tok::KwUntil);
    const int condPc = pc();
    stmtMark(pos);
    Expr *c = coerce(parseExpr(), tBool, pos);
    std::vector<int> back;
    genCond(c, false, back);
    for (int p : back)
        patchTo(p, top);
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, condPc);
}

void Compiler::parseFor()
{
    expect(Tok::KwFor);
    const int vpos = tok.pos;
    Expr *var = parsePrimaryIdent();
    if (var->k != EK::Var || !var->t->isOrdinal())
        fail(ErrCompile, vpos, "Ordinal variable expected");
    expect(Tok::Assign);
    Expr *from = coerce(parseExpr(), var->t, vpos);
    bool down = false;
    if (accept(Tok::KwDownto))
        down = true;
    else
        expect(Tok::KwTo);
    Expr *to = coerce(parseExpr(), var->t, vpos);
    expect(Tok::KwDo);
    Loc l = genLoc(var);
    const int lim = allocKind(KU);
    // The bounds are evaluated once, before the loop.
    const int fromReg = allocKind(KU);
    genInto(from, fromReg);
    genInto(to, lim);
    int v;
    if (l.k == Loc::Reg) {
        v = l.r;
        emit(OP_MOV, v, fromReg);
    } else {
        v = fromReg;
        locWrite(l, v, false);
    }
    const int skip = emit(down ? OP_JLT : OP_JGT, v, lim, 0);
    const int body = pc();
    fs->loops.push_back(LoopCtx{{}, -1, {}, fs->tries.size()});
    parseStatement();
    LoopCtx lc = std::move(fs->loops.back());
    fs->loops.pop_back();
    const int next = pc();
    if (l.k == Loc::Reg) {
        emit(down ? OP_FORD : OP_FORI, v, lim, body);
    } else {
        const int cur = locRead(l, -1);
        const int j = emit(OP_JEQ, cur, lim, 0);
        emit(down ? OP_ADDK64 : OP_ADDK64, cur, cur, down ? -1 : 1);
        locWrite(l, cur, false);
        emit(OP_JMP, body);
        lc.breaks.push_back(j);
    }
    patchHere(skip);
    for (int p : lc.breaks)
        patchHere(p);
    for (int p : lc.continues)
        patchTo(p, next);
}

void Compiler::parseCase()
{
    expect(Tok::KwCase);
    const int pos = tok.pos;
    Expr *sel = parseExpr();
    expect(Tok::KwOf);
    const bool isStr = sel->t->kind == TK::Str;
    if (!isStr && !sel->t->isOrdinal())
        fail(ErrTypeMismatch, pos, "Ordinal or string expression expected");
    const int s = allocTemp(sel->t);
    genInto(sel, s);
    std::vector<int> ends;
    while (tok.kind != Tok::KwElse && tok.kind != Tok::KwEnd) {
        std::vector<int> hits;
        do {
            Expr *lo = parseConstExpr();
            Expr *hi = nullptr;
            if (accept(Tok::DotDot))
                hi = parseConstExpr();
            if (isStr) {
                lo = coerce(lo, tStr, pos);
                if (lo->k != EK::StrK)
                    fail(ErrCompile, lo->pos, "String constant expected");
                const int m2 = fs->freereg;
                const int k = allocTemp(tStr);
                genInto(lo, k);
                const int b = allocKind(KU);
                emit(OP_SEQ, b, s, k);
                hits.push_back(emit(OP_JT, b, 0));
                freeTo(m2);
            } else {
                if (lo->k != EK::IntK || (hi && hi->k != EK::IntK))
                    fail(ErrCompile, lo->pos, "Constant expression expected");
                if (!fitsImm(lo->i) || (hi && !fitsImm(hi->i)))
                    fail(ErrRange, lo->pos, "Case label out of range");
                if (!hi) {
                    hits.push_back(emit(OP_JEQK, s, int(lo->i), 0));
                } else {
                    const int skip = emit(OP_JLTK, s, int(lo->i), 0);
                    hits.push_back(emit(OP_JLEK, s, int(hi->i), 0));
                    patchHere(skip);
                }
            }
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        const int next = emit(OP_JMP, 0);
        for (int h : hits)
            patchHere(h);
        parseStatement();
        ends.push_back(emit(OP_JMP, 0));
        patchHere(next);
        if (!accept(Tok::Semi))
            break;
    }
    if (accept(Tok::KwElse)) {
        while (tok.kind != Tok::KwEnd) {
            parseStatement();
            if (!accept(Tok::Semi))
                break;
        }
    }
    expect(Tok::KwEnd);
    for (int j : ends)
        patchHere(j);
}

void Compiler::parseTry()
{
    expect(Tok::KwTry);
    const int tryPc = emit(OP_TRY, 0, 0);
    fs->tries.push_back(TryCtx{TryCtx::TryExcept, {}});
    const size_t myDepth = fs->tries.size() - 1;
    while (tok.kind != Tok::KwExcept && tok.kind != Tok::KwFinally) {
        parseStatement();
        if (!accept(Tok::Semi))
            break;
    }
    if (accept(Tok::KwFinally)) {
        code()[size_t(tryPc)].b = 1;
        emit(OP_POPTRY);
        emit(OP_PUSHCONT, -1);
        const int fin = pc();
        patchTo(tryPc, fin);
        for (int j : fs->tries[myDepth].finallyJumps)
            patchTo(j, fin);
        fs->tries[myDepth].kind = TryCtx::InFinally;
        while (tok.kind != Tok::KwEnd) {
            parseStatement();
            if (!accept(Tok::Semi))
                break;
        }
        expect(Tok::KwEnd);
        emit(OP_ENDFIN, 0);
        fs->tries.pop_back();
        return;
    }
    expect(Tok::KwExcept);
    for (int j : fs->tries[myDepth].finallyJumps) {
        code()[size_t(j - 1)].op = OP_NOP;
        patchTo(j, j + 1);
    }
    emit(OP_POPTRY);
    const int skip = emit(OP_JMP, 0);
    patchTo(tryPc, pc());
    fs->tries[myDepth].kind = TryCtx::InHandler;
    std::vector<int> ends;
    if (tok.kind == Tok::Ident && tok.upper == "ON") {
        while (tok.kind == Tok::Ident && tok.upper == "ON") {
            advance();
            std::string varName;
            int vpos = tok.pos;
            if (peek().kind == Tok::Colon) {
                varName = ident();
                expect(Tok::Colon);
            }
            Type *ct = parseTypeRef();
            if (ct->kind != TK::Class)
                fail(ErrTypeMismatch, vpos, "Class type expected");
            expect(Tok::KwDo);
            const int m2 = fs->freereg;
            const int b = allocKind(KU);
            emit(OP_EXCIS, b, classIndex(ct->cls));
            const int next = emit(OP_JF, b, 0);
            scopes.emplace_back();
            if (!varName.empty()) {
                const int r = allocKind(KU);
                emit(OP_EXCGET, r);
                Sym *s = newSym(SK::Var, varName);
                s->type = ct;
                s->level = fs->level;
                s->slot = r;
                s->readOnly = true;
                scopes.back().syms[upper(varName)] = s;
                if (fs->isMain)
                    s->mod = M;
                fs->f->locals.push_back({upper(varName), r, ct, false});
            }
            parseStatement();
            scopes.pop_back();
            freeTo(m2);
            emit(OP_EXCDONE);
            ends.push_back(emit(OP_JMP, 0));
            patchHere(next);
            accept(Tok::Semi);
        }
        if (accept(Tok::KwElse)) {
            while (tok.kind != Tok::KwEnd) {
                parseStatement();
                if (!accept(Tok::Semi))
                    break;
            }
            emit(OP_EXCDONE);
            ends.push_back(emit(OP_JMP, 0));
        } else {
            emit(OP_RERAISE);
        }
    } else {
        while (tok.kind != Tok::KwEnd) {
            parseStatement();
            if (!accept(Tok::Semi))
                break;
        }
        emit(OP_EXCDONE);
    }
    expect(Tok::KwEnd);
    fs->tries.pop_back();
    for (int j : ends)
        patchHere(j);
    patchHere(skip);
}

void Compiler::parseRaise()
{
    const int pos = tok.pos;
    expect(Tok::KwRaise);
    if (tok.kind == Tok::Semi || tok.kind == Tok::KwEnd || tok.kind == Tok::KwElse || tok.kind == Tok::KwExcept) {
        bool inHandler = false;
        for (auto &t : fs->tries)
            if (t.kind == TryCtx::InHandler)
                inHandler = true;
        if (!inHandler)
            fail(ErrCompile, pos, "RAISE without an argument is only allowed in an exception handler");
        emit(OP_RERAISE);
        return;
    }
    Expr *e = parseExpr();
    if (e->t->kind != TK::Class)
        fail(ErrTypeMismatch, pos, "Exception object expected");
    const int r = genReg(e);
    emit(OP_RAISE, r);
}

void Compiler::parseWith()
{
    expect(Tok::KwWith);
    size_t pushed = 0;
    do {
        Expr *e = parseExpr();
        if (e->t->kind == TK::Record) {
            const int c = containerOf(e);
            scopes.emplace_back();
            ++pushed;
            for (auto &f : e->t->fields) {
                Sym *s = newSym(SK::Var, f.name);
                s->type = f.type;
                s->withReg = c;
                s->fieldCell = f.cell;
                scopes.back().syms[f.upper] = s;
            }
        } else if (e->t->kind == TK::Class) {
            const int o = genReg(e);
            scopes.emplace_back();
            ++pushed;
            std::vector<ClassInfo *> chain;
            for (ClassInfo *c = e->t->cls; c; c = c->base)
                chain.push_back(c);
            // Base members first, so a derived class's member of the same name wins.
            for (size_t k = chain.size(); k-- > 0;) {
                auto add = [&](const std::string &name, const std::string &u) {
                    Sym *s = newSym(SK::Prop, name);
                    s->type = e->t;
                    s->withReg = o;
                    scopes.back().syms[u] = s;
                };
                for (auto &p : chain[k]->props)
                    add(p.name, p.upper);
                for (auto &m : chain[k]->methods)
                    if (!m.isConstructor)
                        add(m.name, m.upper);
            }
        } else {
            fail(ErrTypeMismatch, e->pos, "Record or object expected");
        }
    } while (accept(Tok::Comma));
    expect(Tok::KwDo);
    parseStatement();
    for (size_t k = 0; k < pushed; ++k)
        scopes.pop_back();
}

// ================================================================ natives and host classes

// Parses one declaration text given by the host or the standard library with the
// program's own parser, then goes on with the program.
template<typename F>
void Compiler::withDecl(const std::string &text, F &&fn)
{
    Lexer saved = lex;
    Token savedTok = tok;
    const bool savedHasPeek = hasPeek;
    Token savedPeek = peekTok;
    auto restore = [&] {
        lex = saved;
        tok = savedTok;
        hasPeek = savedHasPeek;
        peekTok = savedPeek;
    };
    lex = Lexer(text);
    hasPeek = false;
    try {
        advance();
        fn();
        accept(Tok::Semi);
        if (tok.kind != Tok::End)
            fail("End of declaration expected");
    } catch (CompileError &e) {
        restore();
        fail(ErrCompile, 0, "Invalid declaration \"" + text + "\": " + e.msg);
    }
    restore();
}

// "procedure Name(params)" / "function Name(params): Type" / "constructor Name(params)"
Signature *Compiler::parseRoutineDecl(std::string &name, bool &isCtor)
{
    bool isFn = false;
    isCtor = false;
    if (accept(Tok::KwFunction))
        isFn = true;
    else if (tok.kind == Tok::Ident && tok.upper == "CONSTRUCTOR") {
        advance();
        isCtor = true;
    } else if (!accept(Tok::KwProcedure))
        fail("PROCEDURE or FUNCTION expected");
    name = ident();
    Signature *sig = parseParams();
    if (isFn) {
        expect(Tok::Colon);
        sig->result = parseTypeRef();
    }
    return sig;
}

void Compiler::addNative(const char *decl, NativeImpl fn, int hostIndex)
{
    withDecl(decl, [&] {
        std::string name;
        bool isCtor;
        Signature *sig = parseRoutineDecl(name, isCtor);
        I.funcs.emplace_back();
        Func *f = &I.funcs.back();
        f->name = name;
        f->upper = upper(name);
        f->mod = M;
        f->sig = sig;
        f->native = fn;
        f->hostIndex = hostIndex;
        f->defined = true;
        f->resultManaged = sig->result && sig->result->isManaged();
        for (size_t i = 0; i < sig->params.size(); ++i) {
            const Param &p = sig->params[i];
            if (p.mode != PMode::Var && p.mode != PMode::Out && p.type != tPointer && p.type->isManaged())
                f->managedArgs.push_back(int(i) + 1);
        }
        Sym *s = newSym(SK::Func, name);
        s->funcs.push_back(f);
        auto &m = scopes.back().syms;
        auto it = m.find(f->upper);
        if (it != m.end() && it->second->kind == SK::Func)
            it->second->funcs.push_back(f);
        else
            m[f->upper] = s;
    });
}

void Compiler::addHostClass(ClassDef &d)
{
    ClassInfo *base = tTObject->cls;
    if (!d.baseName.empty()) {
        Sym *bs = lookup(upper(d.baseName));
        if (!bs || bs->kind != SK::Type || bs->type->kind != TK::Class)
            fail(ErrCompile, 0, "Base class '" + d.baseName + "' of '" + d.name + "' is not registered");
        base = bs->type->cls;
    }
    I.classes.emplace_back();
    ClassInfo *c = &I.classes.back();
    c->name = d.name;
    c->upper = upper(d.name);
    c->base = base;
    c->id = int(I.classes.size());
    c->isExceptionClass = base->isExceptionClass;
    c->create = d.create;
    c->destroy = d.destroy;
    c->createTakesOwner = d.createTakesOwner;
    Type *t = newType(TK::Class, d.name);
    t->cls = c;
    c->type = t;
    Sym *s = newSym(SK::Type, d.name);
    s->type = t;
    scopes.back().syms[c->upper] = s;
}

// Members are read once every class is known, so they may name classes registered later.
void Compiler::addHostMembers(ClassDef &d)
{
    ClassInfo *c = lookup(upper(d.name))->type->cls;
    if (d.create) {
        MethodDef m;
        m.name = "Create";
        m.upper = "CREATE";
        I.sigs.emplace_back();
        m.sig = &I.sigs.back();
        if (d.createTakesOwner) {
            Param p;
            p.name = "AOwner";
            p.upper = "AOWNER";
            p.type = tTObject;
            m.sig->params.push_back(p);
        }
        m.isConstructor = true;
        m.builtin = 5;
        m.owner = c;
        c->methods.push_back(std::move(m));
    }
    for (auto &pd : d.props) {
        withDecl(pd.decl, [&] {
            if (!(tok.kind == Tok::Ident && tok.upper == "PROPERTY"))
                fail("PROPERTY expected");
            advance();
            PropDef p;
            p.name = ident();
            p.upper = upper(p.name);
            if (accept(Tok::LBrack)) {
                ident();
                expect(Tok::Colon);
                p.indexType = parseTypeRef();
                expect(Tok::RBrack);
            }
            expect(Tok::Colon);
            p.type = parseTypeRef();
            p.getter = pd.get;
            p.setter = pd.set;
            p.igetter = pd.iget;
            p.isetter = pd.iset;
            p.isDefault = pd.isDefault;
            p.owner = c;
            c->props.push_back(std::move(p));
        });
    }
    for (auto &md : d.methods) {
        withDecl(md.decl, [&] {
            MethodDef m;
            bool isCtor;
            m.sig = parseRoutineDecl(m.name, isCtor);
            m.upper = upper(m.name);
            m.fn = md.fn;
            m.owner = c;
            c->methods.push_back(std::move(m));
        });
    }
    for (auto &ev : d.events) {
        Sym *ts = lookup(upper(ev.typeName));
        if (!ts || ts->kind != SK::Type || ts->type->kind != TK::Proc)
            fail(ErrCompile, 0, "Unknown event type '" + ev.typeName + "'");
        PropDef p;
        p.name = ev.name;
        p.upper = upper(ev.name);
        p.type = ts->type;
        p.isEvent = true;
        p.owner = c;
        c->props.push_back(std::move(p));
    }
}

void addNativeImpl(Compiler &c, const char *decl, NativeImpl fn, int hostIndex)
{
    c.addNative(decl, fn, hostIndex);
}

void Compiler::classesFromHost()
{
    // The event types of the classes scripts use.
    static const char *const eventTypes[] = {
        "TNotifyEvent = procedure(Sender: TObject) of object",
        "TKeyEvent = procedure(Sender: TObject; var Key: Word; Shift: Integer) of object",
        "TKeyPressEvent = procedure(Sender: TObject; var Key: Char) of object",
        "TMouseEvent = procedure(Sender: TObject; Button: Integer; Shift: Integer; X, Y: Integer) of object",
        "TMouseMoveEvent = procedure(Sender: TObject; Shift: Integer; X, Y: Integer) of object",
        "TCloseEvent = procedure(Sender: TObject; var Action: Integer) of object",
        "TCloseQueryEvent = procedure(Sender: TObject; var CanClose: Boolean) of object",
    };
    for (const char *decl : eventTypes)
        withDecl(decl, [&] {
            const std::string name = ident();
            expect(Tok::Eq);
            Type *t = parseType(name);
            Sym *s = newSym(SK::Type, name);
            s->type = t;
            scopes.back().syms[upper(name)] = s;
        });
    for (auto *list : {&I.classDefs, &I.compileClassDefs})
        for (auto &d : *list)
            addHostClass(*d);
    for (auto *list : {&I.classDefs, &I.compileClassDefs})
        for (auto &d : *list)
            addHostMembers(*d);
}

bool compileModule(Interpreter::Impl &I, std::string_view src, std::string_view name)
{
    I.resetCompiled();
    I.mod = std::make_unique<Module>();
    Module *M = I.mod.get();
    M->name = upper(name);
    M->source = std::string(src);
    Compiler c(I, M, M->source);
    Compiler *saved = I.compiling;
    I.compiling = &c;
    try {
        c.compileAll();
    } catch (CompileError &e) {
        I.compiling = saved;
        if (e.code != -1) {
            I.err.code = e.code;
            I.err.module = M->name;
            I.err.pos = localPosition(M->includes, e.pos, I.err.module);
            I.err.message = e.msg;
        }
        I.mod.reset();
        return false;
    }
    I.compiling = saved;
    return true;
}

} // namespace vgc::pascal
