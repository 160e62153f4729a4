// Program, unit and routine structure, and the declarations of constants, types and variables.

#include "pascal/compilerimpl.h"

namespace vgc::pascal {

// ================================================================ program structure

void Compiler::compileAll()
{
    // Setup runs in a fixed order. Builtins come first. Next comes a scope that holds host
    // registrations and registered constants, then a scope for symbols imported from units, and
    // last the module's globals scope, which is innermost. loadUnit writes into the second-to-last
    // scope and declarations into the last, so this order must hold when parsing begins. While the
    // hook runs, I.compiling points at this compiler; the previous value is restored before rc is
    // checked.
    declareBuiltins();
    scopes.emplace_back(); // host registrations (SYSTEM)
    if (I.usesHook) {
        Compiler *saved = I.compiling;
        I.compiling = this;
        const int rc = I.usesHook(*I.self, "SYSTEM");
        I.compiling = saved;
        // If the hook left a custom error with a message, that message is reported; otherwise the
        // generic text for rc is used. The position is 0 because no source token is involved yet.
        if (rc != 0)
            fail(rc, 0, I.err.code == ErrCustom && !I.err.message.empty() ? I.err.message : errorText(rc));
    }
    classesFromHost();
    for (auto &r : I.regs)
        addNative(r.decl.c_str(), nullptr, r.hostIndex);
    for (auto &r : I.compileRegs)
        addNative(r.decl.c_str(), nullptr, r.hostIndex);
    if (I.parseAllDeclarations)
        parseAllPending();
    // The registered constants are copied so that the compile-time ones can be appended without
    // changing I.constRegs.
    std::vector<Interpreter::Impl::ConstReg> consts = I.constRegs;
    consts.insert(consts.end(), I.compileConstRegs.begin(), I.compileConstRegs.end());
    for (auto &c : consts) {
        Sym *s = newSym(SK::Const, c.name);
        // The type name is matched without regard to case, and any unrecognised name falls back to
        // Integer. A Boolean is true for "TRUE" in any case or for "1", so "yes" gives 0.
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
        // The symbol is stored straight into the registration scope under its upper-case name,
        // without going through declare(). A later constant with the same name replaces the
        // earlier map entry.
        scopes.back().syms[upper(c.name)] = s;
    }
    scopes.emplace_back(); // units
    scopes.emplace_back(); // the module's globals
    // Reading the first token decides whether the source is parsed as a unit or as a program.
    advance();
    if (tok.kind == Tok::KwUnit)
        parseUnit();
    else
        parseProgram();
}

// UsesClause = Ident {"." Ident} ["in" String] {"," ...} ";"   (after "uses")
void Compiler::parseUses()
{
    // Dotted names are rebuilt with their dots, so "System.SysUtils" becomes "SYSTEM.SYSUTILS" in
    // loadUnit and does not match the plain run-time names. The string after "in" is read and
    // discarded.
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

// Loads one used unit through the host hook and copies the exported symbols of every unit it
// attached into the units scope. It returns at once, and has no effect, for the listed run-time
// library names.
void Compiler::loadUnit(const std::string &name, int pos)
{
    const std::string u = upper(name);
    // Names of the usual run-time library units carry nothing beyond the standard routines.
    static const std::set<std::string> rtl = {"SYSUTILS", "CLASSES", "MATH", "STRUTILS", "DATEUTILS", "VARIANTS",
                                              "SYSTEM", "TYPES", "WINDOWS", "DIALOGS", "FORMS", "CONTROLS",
                                              "GRAPHICS", "STDCTRLS"};
    if (rtl.count(u))
        return;
    // The unit count is recorded before the hook runs, so only units attached by this call get
    // imported, even if the hook attaches several.
    const size_t before = I.units.size();
    int rc = ErrUnitNotFound;
    if (I.usesHook) {
        // The error is cleared before the hook runs, so any error inspected afterwards came from
        // this load.
        I.err = Error{};
        rc = I.usesHook(*I.self, name);
    }
    if (rc != 0) {
        // An error recorded against a different module comes from compiling that unit. It is
        // rethrown with code -1 and keeps its own position and message. Every other failure is
        // reported as "not found" at the uses clause.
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
            // Only top-level variables are given an absolute address, which is the unit's global
            // base plus the slot, along with the owning module. Reads and writes then reach the
            // unit's globals rather than this module's slots.
            if (s->kind == SK::Var && s->level == 0) {
                s->extAddr = um->gbase + s->slot;
                s->mod = um;
            }
            // The second-to-last scope is the units scope, because parseUses is only reached at
            // module level where the globals scope is innermost.
            scopes[scopes.size() - 2].syms[key] = s;
        }
    }
}

// Program = ["program" Ident ["(" Ident {"," Ident} ")"] ";"] ["uses" UsesClause] Declarations
//           "begin" Statements "end" "."
void Compiler::parseProgram()
{
    // The program name and its parameter list are parsed only for syntax and are otherwise
    // ignored.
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
    // The main Func is created only after all declarations, so routines declared earlier get their
    // own Funcs first. M->main points at it.
    I.funcs.emplace_back();
    Func *mainF = &I.funcs.back();
    mainF->name = "main";
    mainF->upper = "MAIN";
    mainF->mod = M;
    M->main = mainF;
    // With isMain set, beginFunc lays the globals out at the start of the frame. It also emits the
    // code for initialised variables and structured constants ahead of the body's statements.
    beginFunc(st, mainF, nullptr, true);
    (void)pos;
    parseStatements({Tok::KwEnd});
    expect(Tok::KwEnd);
    expect(Tok::Dot);
    endFunc(st);
    // Any routine of this module left undefined that is neither native nor bound to a host index
    // is a forward or interface header that never got a body.
    for (Func *f : M->funcs)
        if (f->mod == M && !f->defined && !f->native && f->hostIndex < 0)
            fail(ErrCompile, f->declPos, "Unsatisfied forward or external declaration: '" + f->name + "'");
}

// Unit = "unit" Ident ";" ["interface" ["uses" UsesClause] Declarations "implementation"] ["uses" UsesClause]
//        Declarations [("initialization" | "begin") Statements ["finalization" Statements]] "end" "."
void Compiler::parseUnit()
{
    expect(Tok::KwUnit);
    // The unit name is stored in upper case. loadUnit compares it against an error's module to
    // tell this unit's own errors apart from a nested unit's.
    M->name = upper(ident());
    expect(Tok::Semi);
    bool simpleForm = true;
    if (accept(Tok::KwInterface)) {
        simpleForm = false;
        if (accept(Tok::KwUses))
            parseUses();
        // Interface declarations are parsed with interfacePart set, so every routine header there
        // is treated as forward, and its body must follow in the implementation part.
        parseDeclarations(true, true);
        expect(Tok::KwImplementation);
        if (accept(Tok::KwUses))
            parseUses();
    } else if (accept(Tok::KwUses)) {
        parseUses();
    }
    parseDeclarations(true);
    (void)simpleForm;
    // The initialization Func is built even when the unit has no initialization section. It then
    // holds only the code for variable and constant setup, plus the return.
    FuncState st;
    I.funcs.emplace_back();
    Func *mainF = &I.funcs.back();
    mainF->name = "initialization";
    mainF->upper = "INITIALIZATION";
    mainF->mod = M;
    M->main = mainF;
    beginFunc(st, mainF, nullptr, true);
    if (accept(Tok::KwInitialization) || accept(Tok::KwBegin)) {
        // Finalization statements are compiled into the same Func, directly after the
        // initialization statements.
        parseStatements({Tok::KwEnd, Tok::KwFinalization});
        if (accept(Tok::KwFinalization))
            parseStatements({Tok::KwEnd});
    }
    expect(Tok::KwEnd);
    expect(Tok::Dot);
    endFunc(st);
    // Everything declared at the unit's top level is what users of the unit see.
    for (auto &[key, s] : scopes.back().syms)
        I.exported[key] = *s;
}

// Declarations = {"const" ConstSection | "type" TypeSection | "var" VarSection | ("procedure" | "function") Routine}
void Compiler::parseDeclarations(bool global, bool interfacePart)
{
    // The loop repeats until the current token cannot start a section. Sections may therefore come
    // in any order and may repeat.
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

// ConstSection = {Ident [":" Type] "=" (ConstExpr | TypedConstValue) ";"}
void Compiler::parseConstSection()
{
    while (tok.kind == Tok::Ident) {
        const int pos = tok.pos;
        std::string name = ident();
        Type *declared = nullptr;
        if (accept(Tok::Colon))
            declared = parseTypeRef();
        expect(Tok::Eq);
        // Typed array and record constants follow a separate path that fills a memory block. Every
        // other constant is folded to a single value.
        if (declared && (declared->kind == TK::Array || declared->kind == TK::Record)) {
            declareStructConst(name, declared, pos);
            expect(Tok::Semi);
            continue;
        }
        // Apart from arrays and records, a typed constant must be ordinal, real, string or set.
        if (declared && !declared->isOrdinal() && declared->kind != TK::Real && declared->kind != TK::Str
            && declared->kind != TK::Set)
            fail(ErrCompile, pos, "Typed constants of this type are not supported: '" + name + "'");
        Expr *e = parseConstExpr();
        if (declared)
            e = fold(coerce(e, declared, pos));
        // A set constructor whose i field is 1 is accepted in place of a folded constant, and its
        // type is then computed from its elements.
        const bool constSet = e->k == EK::SetCons && e->i == 1;
        if (!isConst(e) && !constSet)
            fail(ErrCompile, pos, "Constant expression expected");
        if (constSet)
            e->t = setTypeOf(e);
        Sym *s = newSym(SK::Const, name);
        s->type = e->t;
        // Which field holds the value depends on the folded expression's kind: strings go in sval,
        // reals in d, sets in a, and everything else in i.
        if (e->k == EK::StrK)
            s->sval = e->s;
        else if (e->k == EK::RealK)
            s->cval.d = e->d;
        else if (e->k == EK::SetK || constSet)
            s->cval.a = e->setv;
        else
            s->cval.i = e->i;
        declare(s, pos);
        expect(Tok::Semi);
    }
}

// A typed constant of an array or record type: a read-only global (also when declared in a
// routine, so it is made once), filled at the start of the run from a block built now.
void Compiler::declareStructConst(const std::string &name, Type *t, int pos)
{
    // The block is built now, at compile time, and kept for the life of the compiled code. The
    // symbol is a read-only level-0 global, even when declared inside a routine. m_constInits
    // queues a copy from the block into that slot, which beginFunc emits when the main block
    // starts.
    ArrRep *blk = blockNew(t->desc);
    keepConstBlock(blk);
    Cell c;
    c.a = blk;
    parseConstValue(t, c);
    Sym *s = newSym(SK::Var, name);
    s->type = t;
    s->level = 0;
    s->slot = M->nglobals++;
    s->mod = M;
    s->readOnly = true;
    M->managedGlobals.push_back(s->slot);
    M->blockGlobals.push_back({s->slot, t->desc});
    M->globalNames.push_back({upper(name), s->slot, t, false});
    declare(s, pos);
    m_constInits.push_back({s, blk});
}

// Constant blocks live as long as the compiled code; so do the blocks nested in them.
void Compiler::keepConstBlock(ArrRep *b)
{
    // The reference count is set to -1 and the block is recorded. The recursion follows every cell
    // that the descriptor marks CK_BLOCK and that holds a non-null pointer.
    b->rc = -1;
    m_constBlocks.push_back(b);
    for (int32_t k = 0; k < b->len; ++k)
        if (b->td->cell(k).kind == CK_BLOCK && b->data[k].a)
            keepConstBlock(b->data[k].a);
}

// One value of a typed constant into its cell: (a, b, c) for arrays, (Field: v; ...) for
// records, constant expressions for the rest.
// TypedConstValue = "(" TypedConstValue {"," TypedConstValue} ")"            (array)
//                 | "(" Ident ":" TypedConstValue {";" Ident ":" ...} ")"  (record)
//                 | ConstExpr
void Compiler::parseConstValue(Type *t, Cell &cell)
{
    const int pos = tok.pos;
    // The nesting guard bounds the recursion through nested array and record values.
    const Nested guard = nest(pos, "Constant nesting too deep");
    if (t->kind == TK::Array) {
        expect(Tok::LParen);
        // An array takes exactly as many values as its range. For array[1..3], n = 3 - 1 + 1 = 3,
        // so three values separated by commas go into cells 0, 1 and 2, whatever the low bound.
        const int64_t n = t->hi - t->lo + 1;
        for (int64_t k = 0; k < n; ++k) {
            if (k)
                expect(Tok::Comma);
            parseConstValue(t->base, cell.a->data[k]);
        }
        expect(Tok::RParen);
        return;
    }
    if (t->kind == TK::Record) {
        expect(Tok::LParen);
        // Record fields are named in any order and matched by upper-case name. A field named twice
        // is overwritten by the later value. A ";" just before ")" is accepted, because the loop
        // ends when no identifier follows.
        while (tok.kind == Tok::Ident) {
            const int fpos = tok.pos;
            const std::string fu = tok.upper, fname = ident();
            const Field *fd = nullptr;
            for (auto &f : t->fields)
                if (f.upper == fu)
                    fd = &f;
            if (!fd)
                fail(ErrUnknownIdentifier, fpos, "Unknown record field identifier '" + fname + "'");
            expect(Tok::Colon);
            parseConstValue(fd->type, cell.a->data[fd->cell]);
            if (!accept(Tok::Semi))
                break;
        }
        expect(Tok::RParen);
        return;
    }
    Expr *e = fold(coerce(parseConstExpr(), t, pos));
    if (!isConst(e) && !(e->k == EK::SetCons && e->i == 1))
        fail(ErrCompile, pos, "Constant expression expected");
    switch (t->kind) {
    case TK::Str:
        // The string is converted to an immortal string, and any non-null result is also recorded
        // in I.immortals.
        cell.s = strImmortal(e->s);
        if (cell.s)
            I.immortals.push_back(cell.s);
        break;
    // An integer written for a Real field is converted, so 3 becomes 3.0.
    case TK::Real: cell.d = e->k == EK::IntK ? double(e->i) : e->d; break;
    case TK::Set: blockCopyInto(cell.a, e->setv); break;
    default:
        if (!t->isOrdinal())
            fail(ErrCompile, pos, "Typed constants of this type are not supported");
        cell.i = e->i;
    }
}

// TypeSection = {Ident "=" Type ";"}
void Compiler::parseTypeSection()
{
    while (tok.kind == Tok::Ident) {
        const int pos = tok.pos;
        std::string name = ident();
        expect(Tok::Eq);
        // Passing the name lets the new type carry the declared name, for example in error
        // messages or when listing types.
        Type *t = parseType(name);
        Sym *s = newSym(SK::Type, name);
        s->type = t;
        declare(s, pos);
        expect(Tok::Semi);
    }
}

// Creates the variable's symbol and allocates its storage. Outside any routine (fs is null) it
// gets the next global slot and is added to the managed, block and name lists. Inside a routine it
// gets a register from allocTemp, and firstLocal is raised past that slot so statement temporaries
// start after every local. Managed locals are not listed here; endFunc collects them from the
// register kinds.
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

// VarSection = {Ident {"," Ident} ":" Type ["=" ConstExpr] ";"}   (an initial value for one name only)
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
            // An initial value is allowed only with a single name, so "var A, B: Integer = 5;"
            // fails. The error is reported at the token after the expression.
            if (!isConst(c) || names.size() != 1)
                fail(ErrCompile, tok.pos, "Constant expression expected");
            // The value is not stored now. The pair is queued and written when the main block
            // begins, in beginFunc.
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

// TypeRef = Type (a place where a type is named or written out, not declared)
Type *Compiler::parseTypeRef()
{
    // A type reference passes no name, so an anonymous type written inline stays unnamed.
    return parseType();
}

// Type = ["packed"] ( "string" ["[" ConstExpr "]"] | "array" ["[" Type {"," Type} "]"] "of" ("const" | Type)
//      | "record" {Ident {"," Ident} ":" Type [";"]} "end" | "set" "of" Type
//      | ("procedure" Params | "function" Params ":" Type) ["of" "object"] | "class" "of" Type
//      | "(" Ident ["=" ConstExpr] {"," ...} ")" | "^" Type | TypeName | ConstExpr ".." ConstExpr )
Type *Compiler::parseType(const std::string &name)
{
    const int pos = tok.pos;
    const Nested guard = nest(pos, "Type nesting too deep");
    // "packed" is accepted and has no effect.
    accept(Tok::KwPacked);
    switch (tok.kind) {
    case Tok::KwString:
        advance();
        if (accept(Tok::LBrack)) {
            const int64_t n = constOrdinal(parseConstExpr());
            expect(Tok::RBrack);
            // A short string length must lie between 1 and kShortStringMax.
            if (n < 1 || n > kShortStringMax)
                fail(ErrRange, pos, "String length must lie in 1..255");
            return shortStringType(n, name);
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
            // Multi-dimensional arrays are built from the last index inward. For array[1..2, 0..4]
            // of T, an inner array with 5 cells of T is made first, then an outer array with 2
            // cells of that inner array. Only the outermost array gets the name, and each
            // dimension is checked against kMaxStaticArrayCells on its own.
            for (size_t k = idx.size(); k-- > 0;) {
                Type *t = newType(TK::Array, k == 0 ? name : std::string());
                t->index = idx[k];
                t->lo = idx[k]->lo;
                t->hi = idx[k]->hi;
                t->base = elem;
                const int64_t n = t->hi - t->lo + 1;
                if (n <= 0 || n > kMaxStaticArrayCells)
                    fail(ErrCompile, pos, "Array too large");
                finishArrayDesc(t, n);
                elem = t;
            }
            return elem;
        }
        expect(Tok::KwOf);
        // "array of const" yields the shared tConstArr type, and "array of T" a dynamic array.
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
                // Field names are checked for duplicates without regard to case, across the whole
                // record. The error points at the token after the repeated name.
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
                // Each field's cell is its position in declaration order. All names in one group
                // share the type parsed once for that group.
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
        // Only an integer element type other than Byte whose high bound exceeds kSetMax is
        // rejected here. Other element types go on to setType.
        if (!elem->isOrdinal() || elem->lo < 0 || elem->hi > kSetMax) {
            if (elem->kind == TK::Int && elem->ik != IntK::Byte && elem->hi > kSetMax)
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
        // After "of", "object" is consumed only when it is the next identifier, and the signature
        // is marked ofObject.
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
        // "class of T" resolves to T itself. Any other class declaration is an error.
        if (accept(Tok::KwOf)) {
            Type *ref = parseTypeRef();
            return ref;
        }
        fail(ErrCompile, pos, "Class declarations are not supported in scripts");
    }
    case Tok::LParen: {
        advance();
        Type *t = newType(TK::Enum, name);
        // Enumerator values count up from 0, and "= expr" resets the counter. (A, B = 5, C) gives
        // A=0, B=5 and C=6, with hi=6 and lo fixed at 0. Each enumerator is declared as a constant
        // in the current scope.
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
        // The pointee type is parsed only for syntax. Every pointer type resolves to the shared
        // tPointer.
        parseTypeRef();
        return tPointer;
    }
    default:
        break;
    }
    if (tok.kind == Tok::Ident) {
        // A type name, or the start of a subrange whose low bound is a constant.
        Sym *s = lookup(tok.upper);
        // Looking one token ahead lets a constant identifier, such as an enumerator, begin a
        // subrange instead of being taken for a type name.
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
        // A subrange starts as a copy of the low bound's type and then gets its own name and
        // bounds. An integer subrange becomes Integer, or Int64 when a bound leaves the 32-bit
        // range, so 0..5000000000 gives Int64.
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
        // The base follows lo's base when it has one, so a subrange of a subrange refers to the
        // root type.
        t->base = lo->t->base ? lo->t->base : lo->t;
        return t;
    }
    fail(ErrSyntax, pos, "Type expected");
}

// Params = ["(" [Param {";" Param}] ")"]
// Param = ["var" | "const" | "out"] Ident {"," Ident} [":" ("array" "of" ("const" | Type) | Type)] ["=" ConstExpr]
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
            // A var, const or out parameter without a type is typed as tPointer, and beginFunc
            // then treats it as passed by reference.
            t = tPointer; // untyped var/const parameter
        }
        bool hasDef = false;
        Expr *def = nullptr;
        if (allowDefaults && accept(Tok::Eq)) {
            // A single default value, coerced to the group's type and folded, is shared by every
            // name in the group.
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

// RoutineHeader = Ident Params [":" Type]   (the ":" Type for functions)
Func *Compiler::declareRoutineHeader(bool isFunction, std::string &name, Signature *&sig, int &pos)
{
    // Fills name, signature and position through its reference parameters. The return value is
    // always null, and parseRoutine ignores it.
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
    // Types and the result are compared by pointer identity, along with parameter modes. Parameter
    // names and defaults are ignored.
    if (a->params.size() != b->params.size() || a->result != b->result)
        return false;
    for (size_t i = 0; i < a->params.size(); ++i)
        if (a->params[i].type != b->params[i].type || a->params[i].mode != b->params[i].mode)
            return false;
    return true;
}

// Routine = RoutineHeader ";" {("forward" | "overload" | "stdcall" | "register" | "cdecl" | "inline") ";"} [Body ";"]
void Compiler::parseRoutine(bool isFunction, bool interfaceOnly)
{
    // Of the directives, only "forward" changes behaviour. The others are skipped along with their
    // ";".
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
    // Only the innermost scope is searched for an earlier declaration. An undefined Func of this
    // module matches when its signature is the same, or when the body omits a parameter list that
    // the forward had. In that case the forward's signature is used, so "procedure P(X: Integer);
    // forward; procedure P; begin end;" fills P.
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
        // A top-level routine has level 1 and each nested one is one deeper. Nested is set only
        // inside a real routine, not inside the main block.
        f->level = fs ? fs->level + 1 : 1;
        f->nested = fs && !fs->isMain;
        f->resultManaged = sig->result && sig->result->isManaged();
        Sym *s = newSym(SK::Func, name);
        s->funcs.push_back(f);
        declare(s, pos);
        funcIndex(f);
    }
    // Forward and interface headers stop here, and their Func stays undefined until a body is
    // found.
    if (isForward)
        return;
    compileBody(f, f->sig, pos);
    expect(Tok::Semi);
}

// Pushes a FuncState that lives on the caller's stack, and makes it current with its predecessor
// saved as outer. endFunc restores that predecessor, so calls must pair in order. For a routine,
// slot 0 holds the result and slot 1 is reserved when the routine is nested. Parameters follow, so
// a nested routine with two parameters puts them in slots 2 and 3 and sets firstLocal to 4.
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
        // All queued variable initialisers are emitted first, then the copies of structured
        // constants from their blocks. Both queues are cleared afterwards, so each is emitted
        // once.
        for (auto &[sym, e] : m_varInits) {
            int r = genReg(e);
            locWrite(Loc{Loc::Reg, sym->slot, 0, sym->type}, r, isTemp(r) && kindOf(r) == KM);
        }
        m_varInits.clear();
        for (auto &[sym, blk] : m_constInits) {
            const int p = allocKind(KU);
            emit(OP_LDK, p, constPtr(blk));
            emit(OP_BLKCOPY, sym->slot, p);
        }
        m_constInits.clear();
        return;
    }
    setKind(0, f->resultManaged ? KM : KU);
    int slot = 1;
    if (f->nested) {
        setKind(1, KU);
        slot = 2;
    }
    for (auto &p : sig->params) {
        // Var, out and untyped parameters hold references, so their registers are KU whatever the
        // parameter type.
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
    // Result is placed in slot 0 and entered directly under "RESULT" in the new scope. It is also
    // listed as a local, and as a block local when its type is a block type.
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
    // Every exit jump recorded in the body is patched to land on the final return.
    for (int j : st.exitJumps)
        patchHere(j);
    emit(OP_RET);
    Func *f = st.f;
    // Managed slots are gathered from the register kinds. In a routine the scan starts at 1 and
    // skips the result slot. In the main block only slots at or above nglobals are taken, because
    // the globals are listed separately.
    for (size_t r = size_t(f->firstLocal > 0 && !st.isMain ? 1 : 0); r < st.kinds.size(); ++r) {
        if (st.kinds[r] == KM && int(r) >= (st.isMain ? M->nglobals : 1))
            f->managedSlots.push_back(int(r));
    }
    // Marking the Func defined is what lets the program-end check and later forward lookups tell
    // it apart from bare headers.
    f->defined = true;
    scopes.pop_back();
    fs = st.outer;
}

// Body = Declarations "begin" Statements "end"   (a routine's own declarations, nested routines included)
void Compiler::compileBody(Func *f, Signature *sig, int bodyPos)
{
    (void)bodyPos;
    FuncState st;
    // A nested routine is compiled recursively through parseRoutine, which calls compileBody with
    // its own FuncState. That state saves this one as outer, and this one becomes current again
    // when the nested routine ends.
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
    // Resetting freereg drops any registers taken while parsing declarations. Statement
    // temporaries then start right after the last local variable.
    st.freereg = f->firstLocal;
    expect(Tok::KwBegin);
    parseStatements({Tok::KwEnd});
    expect(Tok::KwEnd);
    endFunc(st);
}

} // namespace vgc::pascal
