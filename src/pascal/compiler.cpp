// Parser and code generator: one pass over the source, expressions as small typed trees,
// statements emitted straight into register bytecode.
// This file: the standard declarations, and declarations given as text by the host.

#include "pascal/compilerimpl.h"

#include <cctype>

namespace vgc::pascal {

// ================================================================ builtin declarations

void Compiler::declareBuiltins()
{
    // Opens a new scope, and the declarations made here are filed in scopes.back().
    scopes.emplace_back(); // system scope
    // Keys are the upper-cased name, so lookups ignore case; a later addType with the same key
    // replaces the earlier symbol.
    auto addType = [&](const char *name, Type *t) {
        Sym *s = newSym(SK::Type, name);
        s->type = t;
        scopes.back().syms[upper(name)] = s;
    };
    // Each integer kind carries its lowest and highest value, for example Byte 0..255 and Cardinal
    // 0..UINT32_MAX.
    tInt = intType(IntK::Integer, INT32_MIN, INT32_MAX, "Integer");
    tInt64 = intType(IntK::Int64, INT64_MIN, INT64_MAX, "Int64");
    tCard = intType(IntK::Cardinal, 0, UINT32_MAX, "Cardinal");
    tByte = intType(IntK::Byte, 0, 255, "Byte");
    tWord = intType(IntK::Word, 0, 65535, "Word");
    tShort = intType(IntK::ShortInt, -128, 127, "ShortInt");
    tSmall = intType(IntK::SmallInt, -32768, 32767, "SmallInt");
    // Boolean and Char are ordinal types given explicit bounds, 0..1 and 0..255.
    tBool = newType(TK::Bool, "Boolean");
    tBool->lo = 0;
    tBool->hi = 1;
    tChar = newType(TK::Char, "Char");
    tChar->lo = 0;
    tChar->hi = 255;
    // The four real types share TK::Real and differ only by rk; Double and TDateTime keep the rk
    // that newType gives.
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
    // Several names share one Type object, so LongInt is the very same type as Integer, and
    // likewise for the other aliases below.
    addType("Integer", tInt);
    addType("LongInt", tInt);
    addType("Int64", tInt64);
    // QWord, UInt64 and NativeInt all get the signed 64-bit range of Int64.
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
    // ShortString alone gets a type of its own, built with the kShortStringMax length.
    addType("ShortString", shortStringType(kShortStringMax, "ShortString"));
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

    // Integer-valued constants store their value in cval.i; Pi below uses cval.d instead and is
    // added by hand.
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
    // Each entry becomes an Integer constant with the listed code.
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
        // The key is written upper-cased by hand because upper() is not applied here.
        scopes.back().syms["PI"] = s;
    }
    // Intrinsics are symbols with an id instead of a signature. GetArrayLength and SetArrayLength
    // share the ids of Length and SetLength, so they are handled the same way.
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
        {"Random", I_RANDOM}, {"FreeAndNil", I_FREEANDNIL}, {"Str", I_STR}, {"FillChar", I_FILLCHAR},
        {"Concat", I_CONCAT},
    };
    for (auto &in : intrinsics) {
        Sym *s = newSym(SK::Intrinsic, in.name);
        s->intr = in.id;
        scopes.back().syms[upper(in.name)] = s;
    }
    {
        // The error kinds of RaiseException and ExceptionType.
        Type *t = newType(TK::Enum, "TIFException");
        // Each name's value is its position in kScriptErrorNames, read from enumNames.size()
        // before the name is appended: the first is 0, the second 1.
        for (const char *n : kScriptErrorNames) {
            addConst(n, t, int64_t(t->enumNames.size()));
            t->enumNames.emplace_back(n);
        }
        t->lo = 0;
        // hi is the last position, so with five names it is 4.
        t->hi = int64_t(t->enumNames.size()) - 1;
        addType("TIFException", t);
        Type *ff = newType(TK::Enum, "TFloatFormat");
        for (const char *n : {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"}) {
            addConst(n, ff, int64_t(ff->enumNames.size()));
            ff->enumNames.emplace_back(n);
        }
        // Five names, so the last value is 4.
        ff->hi = 4;
        addType("TFloatFormat", ff);
        addType("TSysCharSet", setType(tChar));
        // Builds an enum whose constants count 0, 1, 2 in list order and files the type;
        // TDuplicates gives dupIgnore 0, dupAccept 1, dupError 2.
        auto addEnum = [&](const char *name, std::initializer_list<const char *> names) {
            Type *t = newType(TK::Enum, name);
            for (const char *n : names) {
                addConst(n, t, int64_t(t->enumNames.size()));
                t->enumNames.emplace_back(n);
            }
            t->hi = int64_t(t->enumNames.size()) - 1;
            addType(name, t);
            return t;
        };
        Type *rf = addEnum("TReplaceFlag", {"rfReplaceAll", "rfIgnoreCase"});
        // The set of TReplaceFlag is renamed and filed under the plural name.
        Type *rfs = setType(rf);
        rfs->name = "TReplaceFlags";
        addType("TReplaceFlags", rfs);
        addEnum("TDuplicates", {"dupIgnore", "dupAccept", "dupError"});
    }
    {
        Sym *s = newSym(SK::Const, "sLineBreak");
        s->type = tStr;
        // sLineBreak is a single LF on every platform.
        s->sval = "\n";
        scopes.back().syms["SLINEBREAK"] = s;
    }
    declareFormatSettings();
    registerStdlib(*this);
    // The exception classes scripts raise and catch.
    auto addClass = [&](const char *name, ClassInfo *base) {
        // Each class is appended to I.classes and filed as a type symbol under its upper-cased
        // name.
        I.classes.emplace_back();
        ClassInfo *c = &I.classes.back();
        c->name = name;
        c->upper = upper(name);
        c->base = base;
        // The id is the list size after appending, so the first class gets id 1.
        c->id = int(I.classes.size());
        // Among the classes added here only TObject has no base, so every other one starts as an
        // exception class.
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
    // One Msg parameter serves both Exception constructors; its type is filled in before the first
    // use.
    Param msgParam;
    msgParam.name = "Msg";
    msgParam.upper = "MSG";
    ClassInfo *tobj = addClass("TObject", nullptr);
    tTObject = tobj->type;
    method(tobj, "Create", 4, true, nullptr, {});
    method(tobj, "Free", 2, false, nullptr, {});
    method(tobj, "ClassName", 3, false, tStr, {});
    ClassInfo *exc = addClass("Exception", tobj);
    // Already true from addClass, since Exception has a base.
    exc->isExceptionClass = true;
    msgParam.type = tStr;
    method(exc, "Create", 1, true, nullptr, {msgParam});
    {
        // CreateFmt takes the message and an array of const.
        Param fmtArgs;
        fmtArgs.name = "Args";
        fmtArgs.upper = "ARGS";
        fmtArgs.type = tConstArr;
        method(exc, "CreateFmt", 6, true, nullptr, {msgParam, fmtArgs});
    }
    {
        PropDef p;
        p.name = "Message";
        p.upper = "MESSAGE";
        p.type = tStr;
        p.builtin = 1;
        exc->props.push_back(std::move(p));
    }
    exceptionClass = exc;
    // Each class after its parent, so a handler for a parent catches its children.
    static const std::pair<const char *, const char *> tree[] = {
        {"EConvertError", "Exception"}, {"EExternal", "Exception"}, {"EIntError", "EExternal"},
        {"EDivByZero", "EIntError"}, {"ERangeError", "EIntError"}, {"EIntOverflow", "EIntError"},
        {"EMathError", "EExternal"}, {"EInvalidOp", "EMathError"}, {"EZeroDivide", "EMathError"},
        {"EOverflow", "EMathError"}, {"EUnderflow", "EMathError"}, {"EAccessViolation", "EExternal"},
        {"EStackOverflow", "EExternal"}, {"EOutOfMemory", "Exception"}, {"EInvalidOperation", "Exception"},
        {"EAbort", "Exception"}, {"EInOutError", "Exception"}, {"EVariantError", "Exception"},
        {"EVariantTypeCastError", "EVariantError"}, {"EInvalidCast", "Exception"}, {"EListError", "Exception"},
        {"EStringListError", "EListError"}, {"EArgumentException", "Exception"},
        {"EArgumentOutOfRangeException", "EArgumentException"}, {"EAssertionFailed", "Exception"},
    };
    // The parent is found by name among the scopes, so it must already have been added when its
    // child is reached.
    for (const auto &[name, parent] : tree)
        addClass(name, lookup(upper(parent))->type->cls);
    registerUtilRoutines(*this);
}

// A record global the formatting routines read: scripts change the separators and date format
// there. The storage belongs to the interpreter so the routines find it without the module.
void Compiler::declareFormatSettings()
{
    // A record type whose fields index cells of the interpreter's format-settings storage.
    Type *t = newType(TK::Record, "TFormatSettings");
    static const char *const names[] = {"DecimalSeparator", "ThousandSeparator", "DateSeparator", "TimeSeparator",
                                        "ShortDateFormat", "LongDateFormat", "ShortTimeFormat", "LongTimeFormat"};
    static_assert(std::size(names) == FS_COUNT);
    // The first FS_SHORTDATE fields, the separators, are Char and the format strings are string;
    // each field's cell is its index k.
    for (int k = 0; k < FS_COUNT; ++k) {
        Field f;
        f.name = names[k];
        f.upper = upper(f.name);
        f.type = k < FS_SHORTDATE ? tChar : tStr;
        f.cell = k;
        t->fields.push_back(f);
    }
    // The record's layout description is finished before resetFormatSettings fills the storage
    // from t->desc.
    finishRecordDesc(t);
    Sym *ts = newSym(SK::Type, "TFormatSettings");
    ts->type = t;
    scopes.back().syms["TFORMATSETTINGS"] = ts;
    // Default values go into I.formatSettings, the storage the variable below points at.
    resetFormatSettings(I.formatSettings, t->desc);
    Sym *s = newSym(SK::Var, "FormatSettings");
    s->type = t;
    // The variable has no slot of its own; extAddr points the symbol at I.formatSettings.
    s->extAddr = &I.formatSettings;
    scopes.back().syms["FORMATSETTINGS"] = s;
}

// ================================================================ natives and host classes

// Parses one declaration text given by the host or the standard library with the
// program's own parser, then goes on with the program.
template<typename F>
void Compiler::withDecl(const std::string &text, F &&fn)
{
    // Everything the parser reads from is saved, so after the declaration text the program's parse
    // resumes where it stopped.
    Lexer saved = lex;
    Token savedTok = tok;
    const bool savedHasPeek = hasPeek;
    Token savedPeek = peekTok;
    const int savedPrevEnd = prevEnd;
    auto restore = [&] {
        lex = saved;
        tok = savedTok;
        hasPeek = savedHasPeek;
        peekTok = savedPeek;
        prevEnd = savedPrevEnd;
    };
    // A fresh lexer over the declaration text, with no lookahead carried over from the program.
    lex = Lexer(text);
    hasPeek = false;
    try {
        // advance() loads the first token before fn parses.
        advance();
        fn();
        // A trailing semicolon is optional; anything else after the declaration is an error.
        accept(Tok::Semi);
        if (tok.kind != Tok::End)
            fail("End of declaration expected");
    } catch (CompileError &e) {
        // The program's state is restored before reporting. The error is raised with code
        // ErrCompile at position 0, quoting the text and the parser's message.
        restore();
        fail(ErrCompile, 0, "Invalid declaration \"" + text + "\": " + e.msg);
    }
    // On success the program's state comes back the same way.
    restore();
}

// "procedure Name(params)" / "function Name(params): Type" / "constructor Name(params)"
// RoutineDecl = ("procedure" | "function" | "constructor") Ident Params [":" Type]
Signature *Compiler::parseRoutineDecl(std::string &name, bool &isCtor)
{
    bool isFn = false;
    isCtor = false;
    // constructor is matched by spelling as an identifier, not as a keyword token.
    if (accept(Tok::KwFunction))
        isFn = true;
    else if (tok.kind == Tok::Ident && tok.upper == "CONSTRUCTOR") {
        advance();
        isCtor = true;
    } else if (!accept(Tok::KwProcedure))
        fail("PROCEDURE or FUNCTION expected");
    name = ident();
    Signature *sig = parseParams();
    // Only a function reads ": Type"; a procedure or constructor signature has no result.
    if (isFn) {
        expect(Tok::Colon);
        sig->result = parseTypeRef();
    }
    return sig;
}

// Hides the scopes opened after a declaration was registered while it is read at last.
namespace {
// Sets the visible scope count to n for its lifetime and puts the old count back when destroyed,
// also when an error unwinds. Copying is deleted, so the count is restored exactly once.
struct ScopeLimit
{
    ScopeLimit(size_t &visible, size_t n) : m_visible(visible), m_saved(visible) { visible = n; }
    ~ScopeLimit() { m_visible = m_saved; }
    ScopeLimit(const ScopeLimit &) = delete;
    ScopeLimit &operator=(const ScopeLimit &) = delete;
    size_t &m_visible;
    const size_t m_saved;
};
} // namespace

// The routine's name in "function Name(...)": enough to file it; the rest waits for a use.
// Empty when the text does not start that way (then it is parsed at once, to report it).
static std::string_view declaredName(const char *decl)
{
    // A quick scan only: "  function Foo(X: Integer): Integer" gives Foo, while "constructor
    // Create", "function 2x" or a text starting with a comment give an empty name. The keyword
    // test ignores case; the name keeps its spelling.
    std::string_view d(decl);
    auto skipBlanks = [&] {
        while (!d.empty() && (d.front() == ' ' || d.front() == '\t' || d.front() == '\n' || d.front() == '\r'))
            d.remove_prefix(1);
    };
    auto word = [&] {
        size_t n = 0;
        while (n < d.size() && (std::isalnum(static_cast<unsigned char>(d[n])) || d[n] == '_'))
            ++n;
        std::string_view w = d.substr(0, n);
        d.remove_prefix(n);
        return w;
    };
    skipBlanks();
    const std::string kw = upper(word());
    if (kw != "FUNCTION" && kw != "PROCEDURE")
        return {};
    skipBlanks();
    const std::string_view name = word();
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front())))
        return {};
    return name;
}

void Compiler::addNative(const char *decl, NativeImpl fn, int hostIndex)
{
    // Only the name is read now; the full declaration is parsed on first use or by
    // parseAllPending.
    const std::string_view name = declaredName(decl);
    I.funcs.emplace_back();
    Func *f = &I.funcs.back();
    f->name = std::string(name);
    f->upper = upper(name);
    f->mod = M;
    f->native = fn;
    f->hostIndex = hostIndex;
    f->defined = true;
    // The declaration is kept as the given pointer, not copied, so its text must stay valid until
    // it is parsed.
    f->pendingDecl = decl;
    // The scope depth at registration, so the later parse sees only the types declared up to this
    // point.
    f->declScopes = scopes.size();
    if (name.empty())
        parsePending(f); // reports a bad declaration, or names one the scan did not read
    Sym *s = newSym(SK::Func, f->name);
    s->funcs.push_back(f);
    // A symbol stays pending while any of its routines still has unparsed text.
    s->pending = f->pendingDecl != nullptr;
    auto &m = scopes.back().syms;
    auto it = m.find(f->upper);
    // A second routine of the same name in this scope joins the existing symbol as an overload.
    if (it != m.end() && it->second->kind == SK::Func) {
        it->second->funcs.push_back(f);
        it->second->pending = it->second->pending || s->pending;
    } else {
        // A host routine beside a standard one of the same name overloads it.
        if (auto outer = std::find_if(scopes.rbegin(), scopes.rend(), [&](const Scope &sc) { return sc.syms.count(f->upper); });
            outer != scopes.rend() && outer->syms.at(f->upper)->kind == SK::Func) {
            // The first scope, searching from the innermost out, that holds the name has a routine
            // symbol; its overloads are copied into the new symbol, which then hides it.
            const Sym *o = outer->syms.at(f->upper);
            s->funcs.insert(s->funcs.end(), o->funcs.begin(), o->funcs.end());
        }
        // This replaces any non-routine symbol of that name in the current scope.
        m[f->upper] = s;
    }
}

Sym *Compiler::parsePending(Sym *s)
{
    // Parses every still-pending overload so the symbol carries full signatures, then returns the
    // same symbol.
    s->pending = false;
    for (Func *f : s->funcs)
        if (f->pendingDecl)
            parsePending(f);
    return s;
}

void Compiler::parsePending(Func *f)
{
    const char *decl = f->pendingDecl;
    // Cleared before parsing, so each declaration is read at most once.
    f->pendingDecl = nullptr;
    // Its types are the ones visible where it was registered, whatever the program declares.
    const ScopeLimit limit(visibleScopes, f->declScopes);
    withDecl(decl, [&] {
        std::string name;
        bool isCtor;
        Signature *sig = parseRoutineDecl(name, isCtor);
        // Only a routine whose name the scan could not read takes the parsed name here.
        if (f->name.empty()) {
            f->name = name;
            f->upper = upper(name);
        }
        f->sig = sig;
        f->resultManaged = sig->result && sig->result->isManaged();
        for (size_t i = 0; i < sig->params.size(); ++i) {
            const Param &p = sig->params[i];
            // Lists the 1-based positions of by-value parameters of managed types, leaving out
            // var, out and Pointer; for (S: string; var T: string) the list is {1}.
            if (p.mode != PMode::Var && p.mode != PMode::Out && p.type != tPointer && p.type->isManaged())
                f->managedArgs.push_back(int(i) + 1);
        }
    });
}

void Compiler::parseAllPending()
{
    // Reads every deferred routine declaration and every class's members now, so any error in them
    // is raised here.
    for (Func &f : I.funcs)
        if (f.pendingDecl)
            parsePending(&f);
    for (ClassInfo &c : I.classes)
        members(&c);
}

void Compiler::addHostClass(ClassDef &d)
{
    // Without a base name the class derives from TObject.
    ClassInfo *base = tTObject->cls;
    if (!d.baseName.empty()) {
        Sym *bs = lookup(upper(d.baseName));
        // The base must already be a registered class type; classes are added in list order, so a
        // base goes before its subclasses.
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
    // A class below Exception inherits the exception flag from its base.
    c->isExceptionClass = base->isExceptionClass;
    c->create = d.create;
    c->destroy = d.destroy;
    c->createTakesOwner = d.createTakesOwner;
    Type *t = newType(TK::Class, d.name);
    t->cls = c;
    c->type = t;
    Sym *s = newSym(SK::Type, d.name);
    s->type = t;
    // Only the name is filed now; members wait until classesFromHost marks them pending and
    // members() reads them.
    scopes.back().syms[c->upper] = s;
}

// Members are read once every class is known, so they may name classes registered later.
void Compiler::addHostMembers(ClassDef &d)
{
    // The class must have been added by addHostClass.
    ClassInfo *c = lookup(upper(d.name))->type->cls;
    // A host create function gives the class a Create constructor, with one TObject parameter
    // AOwner when createTakesOwner is set.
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
        // Each property text reads "property Name[Index: Type]: Type" with the bracket part
        // optional; the index name is parsed and dropped, and only its type is kept.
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
        // Method texts follow the routine grammar of parseRoutineDecl; the host function in md.fn
        // is attached to the parsed signature.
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
    // The event's type must already be a procedural type, such as those classesFromHost declares
    // before adding classes.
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
    // Each text is a type declaration "Name = procedural type", parsed and filed in the current
    // scope.
    for (const char *decl : eventTypes)
        withDecl(decl, [&] {
            const std::string name = ident();
            expect(Tok::Eq);
            Type *t = parseType(name);
            Sym *s = newSym(SK::Type, name);
            s->type = t;
            scopes.back().syms[upper(name)] = s;
        });
    // Every class from both lists is filed first, so any class can name any other as a type;
    // members are then only marked pending, with the current scope depth.
    for (auto *list : {&I.classDefs, &I.compileClassDefs})
        for (auto &d : *list)
            addHostClass(*d);
    for (auto *list : {&I.classDefs, &I.compileClassDefs})
        for (auto &d : *list) {
            ClassInfo *c = lookup(upper(d->name))->type->cls;
            // The ClassDef stays owned by its list; the class keeps a plain pointer to it.
            c->pendingMembers = d.get();
            c->declScopes = scopes.size();
        }
}

// The class with its members and its bases' members read.
ClassInfo *Compiler::members(ClassInfo *c)
{
    // Walks up the base chain, reading the pending members of the class and of each base; the
    // pointer is cleared first so they are read once.
    for (ClassInfo *k = c; k; k = k->base)
        if (ClassDef *d = k->pendingMembers) {
            k->pendingMembers = nullptr;
            const ScopeLimit limit(visibleScopes, k->declScopes);
            addHostMembers(*d);
        }
    return c;
}

bool compileModule(Interpreter::Impl &I, std::string_view src, std::string_view name)
{
    // Earlier compiled state is dropped before the new module is made.
    I.resetCompiled();
    I.mod = std::make_unique<Module>();
    Module *M = I.mod.get();
    M->name = upper(name);
    M->source = std::string(src);
    Compiler c(I, M, M->source);
    // The running compiler is published in I.compiling and the previous one restored on both
    // success and failure.
    Compiler *saved = I.compiling;
    I.compiling = &c;
    try {
        c.compileAll();
    } catch (CompileError &e) {
        I.compiling = saved;
        // A code of -1 leaves I.err as it is; otherwise the position is mapped to a place within
        // the module's include files.
        if (e.code != -1) {
            I.err.code = e.code;
            I.err.module = M->name;
            I.err.pos = localPosition(M->includes, e.pos, I.err.module);
            I.err.message = e.msg;
        }
        // A failed compile leaves no module behind.
        I.mod.reset();
        return false;
    }
    I.compiling = saved;
    return true;
}

} // namespace vgc::pascal
