/*
 * Implements the host-facing Interpreter over an Impl that holds the compiled module, one VM with
 * a single cell stack, and the host's registrations. compile builds the module and places its
 * globals at the base of the stack. run first runs the initializations of attached units and then
 * the main block, turning every way a run can end into an Error. callProcedure, fireEvent and
 * callRoutine re-enter the VM with a frame placed above whatever is already running. Value lets
 * host code read and write script cells. callHostFunction, getHostProp, setHostProp and
 * callHostMethod are where the VM calls back into the host, and they map host return codes and C++
 * exceptions to script errors.
 */
#include "pascal/interpreter.h"

#include "pascal/variant.h"
#include "pascal/vm.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vgc::pascal {

// compile calls this last, once the globals have been zeroed and given their blocks.
void prepareAll(VM &vm, Module *m);

// The cell stack of a run: 2 Mi cells (16 MiB), room for the default call depth of 100000
// with frames of up to 20 cells, which covers ordinary recursive routines; calloc leaves the
// pages untouched until a run goes that deep.
static constexpr size_t kStackCells = size_t(1) << 21;

// Codes missing from the table get "Error " followed by the number, so 1234 gives "Error 1234".
// callHostFunction and memberFailed use this text for host return codes other than ErrCustom.
std::string errorText(int code)
{
    switch (code) {
    case ErrNone: return "No error";
    case ErrSyntax: return "Syntax error";
    case ErrUnknownIdentifier: return "Unknown identifier";
    case ErrTypeMismatch: return "Type mismatch";
    case ErrDuplicate: return "Duplicate identifier";
    case ErrUnitNotFound: return "Unit is not found";
    case ErrCompile: return "Compile error";
    case ErrException: return "Exception";
    case ErrDivByZero: return "Division by zero";
    case ErrRange: return "Range check error";
    case ErrConvert: return "Invalid conversion";
    case ErrNilAccess: return "Object is nil, or type differs";
    case ErrStackOverflow: return "Stack overflow";
    case ErrOutOfMemory: return "Out of memory";
    case ErrInvalidOp: return "Invalid operation";
    case ErrCouldNotCall: return "Could not call function";
    case ErrCustom: return "Custom error";
    case ErrExit: return "Exit";
    default: return "Error " + std::to_string(code);
    }
}

// Walks the bytes up to pos, clamped to the range [0, text.size()], starting from TextPlace's
// initial values. A newline moves to the next line and sets column 1. Every other byte that is not
// a UTF-8 continuation byte (10xxxxxx) adds one column, so columns count characters. For "ab\ncé"
// at pos 6, the newline sets column 1, "c" makes it 2, the lead byte of é makes it 3, and its
// second byte is skipped.
TextPlace textPlace(std::string_view text, int pos)
{
    TextPlace at;
    const size_t end = std::min(text.size(), size_t(std::max(pos, 0)));
    for (size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++at.line;
            at.column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++at.column;
        }
    }
    return at;
}

// ---------------------------------------------------------------- Impl

Interpreter::Impl::~Impl()
{
    // The order matters here. resetCompiled releases globals that live in cells at the base of
    // vm.stack, so the stack is freed only after that.
    resetCompiled();
    std::free(vm.stack);
}

void Interpreter::Impl::releaseGlobals()
{
    // globalsLive is set only by compile, once gbase points into the stack. The flag keeps this
    // from touching cells before then, or from releasing them twice.
    if (!mod || !globalsLive)
        return;
    for (int g : mod->managedGlobals)
        release(mod->gbase[g].p), mod->gbase[g].p = nullptr;
    // Zeroing every global, and not only the managed ones, leaves the area in the same state
    // compile starts from.
    std::memset(static_cast<void *>(mod->gbase), 0, size_t(mod->nglobals) * sizeof(Cell));
    globalsLive = false;
}

void Interpreter::Impl::resetCompiled()
{
    // Objects are freed and globals released while mod still exists, because releaseGlobals reads
    // mod->managedGlobals and mod->gbase.
    vm.freeAllObjects();
    releaseGlobals();
    // Before the literals go: the script may have stored one in it.
    release(formatSettings.p);
    formatSettings.p = nullptr;
    mod.reset();
    compiled = false;
    // The immortal strings and constant array blocks are freed with heapFree, using the sizes
    // their own headers report; null entries are skipped.
    for (StrRep *s : immortals)
        if (s)
            heapFree(s, strBytes(s));
    immortals.clear();
    for (ArrRep *b : constBlocks)
        if (b)
            heapFree(b, arrBytes(b));
    constBlocks.clear();
    // Only the per-compile tables are emptied. Host registrations in regs, constRegs and classDefs
    // survive a reset.
    exported.clear();
    units.clear();
    types.clear();
    sigs.clear();
    funcs.clear();
    descs.clear();
    classes.clear();
}

// A linear search by exact upper-case name, so callers pass upper(name) or an upper-case literal
// such as "TOBJECT". Returns null when no compiled class matches.
ClassInfo *findClassInfo(Interpreter::Impl &I, const std::string &upperName)
{
    for (auto &c : I.classes)
        if (c.upper == upperName)
            return &c;
    return nullptr;
}

// ---------------------------------------------------------------- Interpreter

Interpreter::Interpreter() : m_impl(std::make_unique<Impl>())
{
    // These back-pointers let host callbacks that receive only a VM reach the Interpreter and its
    // Impl. Impl lives in a unique_ptr, so vm.impl stays valid for the Interpreter's lifetime.
    m_impl->self = this;
    m_impl->vm.owner = this;
    m_impl->vm.impl = m_impl.get();
}

Interpreter::~Interpreter() = default;

void Interpreter::setStatementHook(StatementHook hook)
{
    m_impl->hook = std::move(hook);
    // vm.hookSet mirrors whether a hook is present, and run passes it to activateCode rather than
    // testing the std::function.
    m_impl->vm.hookSet = bool(m_impl->hook);
}

void Interpreter::setUsesHook(UsesHook hook)
{
    m_impl->usesHook = std::move(hook);
}

void Interpreter::setFileGuard(FileGuard guard)
{
    m_impl->fileGuard = std::move(guard);
}

FileVerdict Interpreter::checkFile(FileAccess access, std::string &path) const
{
    // With no guard installed, every access is allowed.
    if (!m_impl->fileGuard)
        return FileVerdict::Allow;
    std::string message;
    const FileVerdict v = m_impl->fileGuard(access, path, message);
    // A refusal becomes a ScriptException of class EInOutError, carrying the guard's message or a
    // default that names the path. Any other verdict is returned, and the guard may rewrite path
    // through the reference.
    if (v == FileVerdict::Refuse)
        throw ScriptException(message.empty() ? "Access to \"" + path + "\" is not allowed" : message, "EInOutError");
    return v;
}

// Gives the coarse kind names used in RoutineInfo. All three array kinds report "Array", class and
// nil report "Object", a null type gives an empty string, and any kind not listed gives "Other".
static std::string kindOf(const Type *t)
{
    if (!t)
        return {};
    switch (t->kind) {
    case TK::Int: return "Integer";
    case TK::Real: return "Real";
    case TK::Str: return "String";
    case TK::Char: return "Char";
    case TK::Bool: return "Boolean";
    case TK::Enum: return "Enum";
    case TK::DynArray:
    case TK::OpenArray:
    case TK::ConstArray: return "Array";
    case TK::Class:
    case TK::Nil: return "Object";
    case TK::Variant: return "Variant";
    case TK::Pointer: return "Pointer";
    default: return "Other";
    }
}

std::vector<RoutineInfo> Interpreter::routines() const
{
    std::vector<RoutineInfo> out;
    // Keeps host-registered functions (hostIndex >= 0) and natives whose names do not start with
    // "_". Compiled script routines are skipped, and so is any entry without a signature.
    for (const Func &f : m_impl->funcs) {
        // Natives named with "_" are the compiler's own helpers, which programs cannot call.
        if ((!f.native && f.hostIndex < 0) || (f.native && f.name.rfind('_', 0) == 0) || !f.sig)
            continue;
        RoutineInfo r;
        r.name = f.name;
        for (const Param &p : f.sig->params)
            r.params.push_back({kindOf(p.type), p.type ? p.type->name : std::string(), p.mode == PMode::Var || p.mode == PMode::Out});
        r.result = kindOf(f.sig->result);
        out.push_back(std::move(r));
    }
    return out;
}

void Interpreter::setParseAllDeclarations(bool on)
{
    m_impl->parseAllDeclarations = on;
}

void Interpreter::setIncludeHook(IncludeHook hook)
{
    m_impl->includeHook = std::move(hook);
}

void Interpreter::setConsole(std::function<void(std::string_view)> write, std::function<bool(std::string &)> readLine)
{
    m_impl->write = std::move(write);
    m_impl->readLine = std::move(readLine);
}

void Interpreter::setDateFormatter(std::function<std::string(double, int)> format, std::function<bool(std::string_view, int, double &)> parse)
{
    m_impl->dateFormat = std::move(format);
    m_impl->dateParse = std::move(parse);
}

const Error &Interpreter::error() const
{
    return m_impl->err;
}

void Interpreter::setError(int code, std::string message, int pos)
{
    m_impl->err.code = code;
    m_impl->err.message = std::move(message);
    // A negative pos keeps the previous position. The module name falls back to "MAIN" when
    // nothing is compiled.
    if (pos >= 0)
        m_impl->err.pos = pos;
    m_impl->err.module = m_impl->mod ? m_impl->mod->name : std::string("MAIN");
}

std::string Interpreter::currentModuleName() const
{
    const VM &vm = m_impl->vm;
    // While a routine is executing, the name starts from that routine's module, and localPosition
    // receives it together with vm.curPos and the module's include list, as setRunError does.
    // Otherwise the compiled module's name is returned.
    if (vm.curFunc) {
        std::string name = vm.curFunc->mod->name;
        localPosition(vm.curFunc->mod->includes, vm.curPos, name);
        return name;
    }
    return moduleName();
}

void Interpreter::setErrorModule(std::string module)
{
    m_impl->err.module = std::move(module);
}

std::string Interpreter::moduleName() const
{
    return m_impl->mod ? m_impl->mod->name : std::string();
}

// Compiling or running again from inside the hook (a host event loop during a pause)
// would pull the running program away from under itself; the running program's error
// state is left alone.
static bool refuseWhileRunning(Interpreter::Impl &I)
{
    // A run is active while the call-info stack holds entries above its base. run and
    // callProcedure's callers rely on ciTop returning to ciBase, which run forces at its end.
    return I.vm.ciBase && I.vm.ciTop != I.vm.ciBase;
}

bool Interpreter::compile(std::string_view source, std::string_view moduleName)
{
    Impl &I = *m_impl;
    if (refuseWhileRunning(I))
        return false;
    I.err = Error{};
    // The stack is set up before compiling, so gbase can point at its base once the module exists.
    I.vm.init(kStackCells);
    // Registrations made during a previous compile are dropped, and hostFuncs is cut back to the
    // persistent count. Host functions registered while compiling therefore last only for that
    // compile.
    I.compileRegs.clear();
    I.compileConstRegs.clear();
    I.compileClassDefs.clear();
    I.hostFuncs.resize(I.persistentHostFuncs);
    if (!compileModule(I, source, moduleName))
        return false;
    Module *M = I.mod.get();
    M->gbase = I.vm.stack;
    // The globals live at the base of the stack and keep their values between runs.
    std::memset(static_cast<void *>(M->gbase), 0, size_t(M->nglobals) * sizeof(Cell));
    // Each block-holding global gets a fresh block from its descriptor after the zeroing, so it
    // never starts out null.
    for (auto &[slot, desc] : M->blockGlobals)
        M->gbase[slot].a = blockNew(desc);
    I.globalsLive = true;
    I.compiled = true;
    // Cleared so that, when this interpreter is attached to another as a unit, its main block runs
    // again after a recompile.
    I.initialized = false;
    prepareAll(I.vm, M);
    return true;
}

// Blames the module of the routine that was running. With a routine, the position is passed
// through localPosition with that module's includes, and err.module may be adjusted there. Without
// one, the raw vm.curPos is used.
static void setRunError(Interpreter::Impl &I, int code, const std::string &msg)
{
    VM &vm = I.vm;
    I.err.code = code;
    I.err.message = msg;
    I.err.module = vm.curFunc ? vm.curFunc->mod->name : (I.mod ? I.mod->name : std::string("MAIN"));
    I.err.pos = vm.curFunc ? localPosition(vm.curFunc->mod->includes, vm.curPos, I.err.module) : vm.curPos;
}

static int codeOfException(const ObjRec *o)
{
    return runErrorOf(o);
}

// An exception that ends the run: its message, and what the run-time error adds to it.
static std::string reportOf(const ObjRec *o)
{
    if (!o)
        return "Exception";
    // For a message "Bad" with detail "x", the report is "Bad: x". A null object gives just
    // "Exception".
    return o->detail.empty() ? o->message : o->message + ": " + o->detail;
}

// A unit runs its initialization once, before the first run of the program that uses it,
// after the units it uses.
static void runUnitInitializations(Interpreter::Impl &I, VM &vm)
{
    for (auto &u : I.units) {
        Interpreter::Impl &ui = *u->impl();
        // The recursion comes first, so a unit's own units initialize before it does. Because of
        // the initialized flag, a unit that is reached twice still runs once.
        runUnitInitializations(ui, vm);
        Module *um = ui.mod.get();
        activateCode(um, vm.hookSet);
        // A main body whose code holds at most one entry is skipped and stays uninitialized. Each
        // unit runs against its own globals, um->gbase.
        if (!ui.initialized && um->main && um->main->code.size() > 1) {
            ui.initialized = true;
            vm.execute(um->main, um->gbase);
        }
    }
}

bool Interpreter::run()
{
    Impl &I = *m_impl;
    if (refuseWhileRunning(I))
        return false;
    I.err = Error{};
    if (!I.compiled) {
        I.err.code = ErrCompile;
        I.err.message = "No compiled program";
        I.err.module = "MAIN";
        return false;
    }
    VM &vm = I.vm;
    // The ceiling object lives until run returns and is built from limits.memoryBytes.
    const HeapCeiling ceiling(I.limits.memoryBytes);
    vm.stopRequested = false;
    vm.curPos = 0;
    activateCode(I.mod.get(), vm.hookSet);
    vm.curFunc = I.mod->main;
    Module *M = I.mod.get();
    // Each way the run can end is turned into err. StopRun, raised by requestStop or by a host
    // returning ErrExit, leaves no error. A script exception's object supplies the code and the
    // report, and is then freed. Runtime errors and bad_alloc map directly.
    try {
        runUnitInitializations(I, vm);
        vm.execute(M->main, M->gbase);
    } catch (StopRun &) {
    } catch (HostAbort &a) {
        setRunError(I, a.code, a.message);
    } catch (ScriptThrow &t) {
        ObjRec *o = vm.object(t.obj);
        setRunError(I, codeOfException(o), reportOf(o));
        vm.freeObject(t.obj);
    } catch (RtError &e) {
        setRunError(I, e.code, e.msg);
    } catch (std::bad_alloc &) {
        setRunError(I, ErrOutOfMemory, "Out of memory");
    }
    // The unwound state is cleared whatever happened. Exception objects still pending are freed,
    // and ciTop is reset so that refuseWhileRunning reports idle again.
    vm.handlers.clear();
    vm.conts.clear();
    for (int64_t h : vm.excStack)
        vm.freeObject(h);
    vm.excStack.clear();
    vm.ciTop = vm.ciBase;
    return I.err.code == ErrNone;
}

void Interpreter::releaseRunData()
{
    // Does nothing while a run is active, for example when called from a hook, because live frames
    // still refer to the objects.
    if (m_impl->vm.ciTop == m_impl->vm.ciBase)
        m_impl->vm.freeAllObjects();
}

void Interpreter::requestStop()
{
    m_impl->vm.stopRequested = true;
}

bool Interpreter::setRunLimits(const RunLimits &limits)
{
    Impl &I = *m_impl;
    // A depth below 1 is raised to 1. If the VM rejects the call limit, the previous limits stay
    // in force and false is returned.
    if (!I.vm.setCallLimit(size_t(std::max(limits.callDepth, 1))))
        return false;
    I.limits = limits;
    return true;
}

RunLimits Interpreter::runLimits() const
{
    return m_impl->limits;
}

bool Interpreter::registerConstant(std::string_view name, std::string_view typeName, std::string_view value)
{
    (m_impl->compiling ? m_impl->compileConstRegs : m_impl->constRegs)
        .push_back({std::string(name), std::string(typeName), std::string(value)});
    return true;
}

bool Interpreter::registerConstantInt(std::string_view name, int64_t value)
{
    return registerConstant(name, "Integer", std::to_string(value));
}

bool Interpreter::registerFunction(std::string_view declaration, NativeFunction fn)
{
    Impl &I = *m_impl;
    // The name is the word after PROCEDURE/FUNCTION.
    Lexer lx(declaration);
    Token t;
    std::string e;
    // Only the keyword and the name are parsed here. The whole declaration text is stored and
    // compiled later.
    if (!lx.next(t, e) || (t.kind != Tok::KwFunction && t.kind != Tok::KwProcedure) || !lx.next(t, e) || t.kind != Tok::Ident)
        return false;
    I.hostFuncs.push_back(HostFunc{t.upper, std::move(fn)});
    // The function's index is its slot in hostFuncs. Outside a compile, persistentHostFuncs moves
    // up to cover it, so compile's truncation keeps it. An index taken while compiling lasts only
    // until the next compile.
    const int idx = int(I.hostFuncs.size() - 1);
    if (I.compiling) {
        I.compileRegs.push_back({std::string(declaration), idx});
        return true;
    }
    I.regs.push_back({std::string(declaration), idx});
    I.persistentHostFuncs = I.hostFuncs.size();
    return true;
}

bool Interpreter::attachUnit(std::shared_ptr<Interpreter> unit)
{
    // Only a unit that has already compiled is accepted. Its initialization runs from this
    // interpreter's run, through runUnitInitializations.
    if (!unit || !unit->impl()->compiled)
        return false;
    m_impl->units.push_back(std::move(unit));
    return true;
}

// Fills VariableInfo from a cell according to its static type. A Variant is described by what it
// currently holds: booleans, strings, the four floating codes as Real, empty and null as Other,
// and every other code as Integer. Each branch returns true.
static bool describe(const Cell &c, const Type *t, VariableInfo &out)
{
    switch (t->kind) {
    case TK::Variant: {
        // Shown as what it holds.
        const auto *v = static_cast<const VarRep *>(c.p);
        const uint16_t vt = varCode(v);
        if (vt == vcBoolean) {
            out.type = VarType::Boolean;
            out.boolValue = v->v.i != 0;
        } else if (vt == vcString) {
            out.type = VarType::String;
            out.text = strStd(v->v.s);
        } else if (vt == vcEmpty || vt == vcNull) {
            out.type = VarType::Other;
        } else if (vt == vcSingle || vt == vcDouble || vt == vcCurrency || vt == vcDate) {
            out.type = VarType::Real;
            out.realValue = v->v.d;
        } else {
            out.type = VarType::Integer;
            out.intValue = v->v.i;
        }
        return true;
    }
    case TK::Int:
    case TK::Enum:
        out.type = VarType::Integer;
        out.intValue = c.i;
        return true;
    case TK::Char:
        out.type = VarType::String;
        // Only the low byte of the character code is kept.
        out.text = std::string(1, char(c.i));
        return true;
    case TK::Str:
        out.type = VarType::String;
        out.text = strStd(c.s);
        return true;
    case TK::Real:
        out.type = VarType::Real;
        out.realValue = c.d;
        return true;
    case TK::Bool:
        out.type = VarType::Boolean;
        out.boolValue = c.i != 0;
        return true;
    default:
        out.type = VarType::Other;
        return true;
    }
}

bool Interpreter::lookupVariable(std::string_view name, VariableInfo &out) const
{
    const Impl &I = *m_impl;
    if (!I.mod)
        return false;
    const std::string u = upper(name);
    const VM &vm = I.vm;
    // Outside a hook, only the compiled module's globals are searched. Inside a hook, the current
    // routine's locals are searched last-declared first, unless that routine is a main block.
    // By-reference locals are read through their ref.
    if (vm.inHook && vm.curFunc && vm.curBase && vm.curFunc != vm.curFunc->mod->main) {
        for (auto it = vm.curFunc->locals.rbegin(); it != vm.curFunc->locals.rend(); ++it)
            if (it->upper == u) {
                const Cell &c = it->byRef ? *vm.curBase[it->slot].ref : vm.curBase[it->slot];
                return describe(c, it->type, out);
            }
    }
    // Inside a hook, the globals searched are those of the running routine's module, which may be
    // an attached unit.
    Module *M = (vm.inHook && vm.curFunc) ? vm.curFunc->mod : I.mod.get();
    for (auto &g : M->globalNames)
        if (g.upper == u)
            return describe(M->gbase[g.slot], g.type, out);
    // Locals of a main block are looked at only after the globals, so a global of the same name is
    // found first.
    if (vm.inHook && vm.curFunc && vm.curFunc == M->main)
        for (auto &l : vm.curFunc->locals)
            if (l.upper == u)
                return describe(vm.curBase[l.slot], l.type, out);
    return false;
}

bool Interpreter::callProcedure(std::string_view name)
{
    Impl &I = *m_impl;
    if (!I.mod)
        return false;
    const std::string u = upper(name);
    for (auto &f : I.funcs)
        if (f.upper == u && f.mod == I.mod.get() && f.sig && f.sig->params.empty() && !f.native && f.hostIndex < 0) {
            I.err = Error{};
            const HeapCeiling ceiling(I.limits.memoryBytes);
            try {
                // When idle, the frame goes past the main block's slots. During a run, it goes
                // past vm.top. In both cases kCallbackGap cells separate it from what lies below.
                Cell *base = I.vm.ciTop == I.vm.ciBase ? I.mod->gbase + I.mod->main->nslots + kCallbackGap
                                                       : I.vm.top + kCallbackGap;
                I.vm.execute(&f, base);
            } catch (ScriptThrow &t) {
                ObjRec *o = I.vm.object(t.obj);
                setRunError(I, codeOfException(o), reportOf(o));
                I.vm.freeObject(t.obj);
            } catch (StopRun &) {
            } catch (HostAbort &a) {
                setRunError(I, a.code, a.message);
            } catch (RtError &e) {
                setRunError(I, e.code, e.msg);
            }
            // A StopRun leaves err clear, so a call that was stopped reports success.
            return I.err.code == ErrNone;
        }
    return false;
}

ClassDef *Interpreter::registerClass(std::string_view name, std::string_view baseName)
{
    auto def = std::make_unique<ClassDef>();
    def->name = std::string(name);
    def->baseName = std::string(baseName);
    // The returned pointer stays valid while the list keeps its unique_ptr. A class registered
    // during a compile is dropped by the next compile.
    auto &list = m_impl->compiling ? m_impl->compileClassDefs : m_impl->classDefs;
    list.push_back(std::move(def));
    return list.back().get();
}

Interpreter::HostDeclarations Interpreter::hostDeclarations() const
{
    const Impl &I = *m_impl;
    HostDeclarations out;
    // Persistent registrations come first, then those of the current compile, in registration
    // order.
    for (const auto *list : {&I.regs, &I.compileRegs})
        for (const Impl::Reg &r : *list)
            out.routines.push_back(r.decl);
    for (const auto *list : {&I.constRegs, &I.compileConstRegs})
        for (const Impl::ConstReg &c : *list)
            out.constants.push_back({c.name, c.type, c.value});
    for (const auto *list : {&I.classDefs, &I.compileClassDefs})
        for (const auto &d : *list)
            out.classes.push_back(d.get());
    return out;
}

ClassDef *Interpreter::findClass(std::string_view name) const
{
    const std::string u = upper(name);
    // Matching ignores case through upper(). A persistent class wins over a per-compile class of
    // the same name.
    for (auto *list : {&m_impl->classDefs, &m_impl->compileClassDefs})
        for (auto &d : *list)
            if (upper(d->name) == u)
                return d.get();
    return nullptr;
}

// Each builder returns *this, so property, method and event calls can be chained on one ClassDef.
ClassDef &ClassDef::property(std::string_view decl, Getter get, Setter set)
{
    props.push_back(Prop{std::string(decl), std::move(get), std::move(set), {}, {}, false});
    return *this;
}

ClassDef &ClassDef::indexedProperty(std::string_view decl, IndexedGetter get, IndexedSetter set, bool isDefault)
{
    props.push_back(Prop{std::string(decl), {}, {}, std::move(get), std::move(set), isDefault});
    return *this;
}

ClassDef &ClassDef::method(std::string_view decl, Method fn)
{
    methods.push_back(Meth{std::string(decl), std::move(fn)});
    return *this;
}

ClassDef &ClassDef::event(std::string_view name, std::string_view typeName)
{
    events.push_back(Event{std::string(name), std::string(typeName)});
    return *this;
}

bool Interpreter::fireEvent(void *host, std::string_view eventName, const std::function<void(std::vector<Value> &)> &before,
                            const std::function<void(std::vector<Value> &)> &after)
{
    VM &vm = m_impl->vm;
    const int64_t h = vm.findHostObject(host);
    ObjRec *o = vm.object(h);
    // A host pointer with no live script object gives false, and so does an object with no handler
    // for the event. When several entries match, the last one is used.
    if (!o)
        return false;
    const std::string u = upper(eventName);
    Func *fn = nullptr;
    for (auto &[p, f] : o->events)
        if (p->upper == u)
            fn = f;
    if (!fn)
        return false;
    // The frame goes above vm.top when a run is active. Otherwise it goes above the main block's
    // slots plus kCallbackGap, as in callProcedure.
    Cell *base = vm.top > vm.stack ? vm.top : vm.stack + (m_impl->mod ? m_impl->mod->main->nslots : 0) + kCallbackGap;
    const auto &params = fn->sig->params;
    // Var parameters point into cells of their own; value parameters live in the frame.
    std::vector<Cell> varCells(params.size());
    std::vector<Value> args;
    // Cell 0 is the result and cell 1 receives the object's handle as the handler's first
    // parameter. That first parameter is not offered to before or after, and parameter k sits at
    // cell 1 + k.
    base[0].i = 0;
    base[1].i = h;
    for (size_t k = 1; k < params.size(); ++k) {
        const bool byRef = params[k].mode == PMode::Var || params[k].mode == PMode::Out;
        Cell &cell = byRef ? varCells[k] : base[1 + k];
        cell.i = 0;
        if (byRef)
            base[1 + k].ref = &varCells[k];
        args.emplace_back(&vm, params[k].type, &cell);
    }
    if (before)
        before(args);
    Cell *savedTop = vm.top;
    // vm.top is raised past the whole frame so that calls made by the handler stack above it.
    vm.top = base + fn->nslots;
    // Restore runs even when execute throws. It puts vm.top back and releases managed values left
    // in the by-reference cells. Script errors themselves propagate to fireEvent's caller.
    struct Restore
    {
        VM &vm;
        Cell *top;
        std::vector<Cell> &cells;
        const std::vector<Param> &params;
        ~Restore()
        {
            vm.top = top;
            for (size_t k = 1; k < params.size(); ++k)
                if (params[k].type->isManagedRef())
                    release(cells[k].p);
        }
    } restore{vm, savedTop, varCells, params};
    vm.execute(fn, base);
    if (after) {
        args.clear();
        // The Values are rebuilt after the call so that after sees the final contents: value
        // parameters from the frame, by-reference ones from varCells.
        for (size_t k = 1; k < params.size(); ++k)
            args.emplace_back(&vm, params[k].type, params[k].mode == PMode::Var || params[k].mode == PMode::Out ? &varCells[k] : &base[1 + k]);
        after(args);
    }
    return true;
}

bool Interpreter::callRoutine(const Value &routine, const std::function<void(std::vector<Value> &)> &before,
                              const std::function<void(const Value &)> &after)
{
    VM &vm = m_impl->vm;
    // The routine value's cell holds a Func pointer. Nested, native, host and signature-less
    // routines are refused.
    Func *fn = static_cast<Func *>(static_cast<Cell *>(routine.m_cell)->p);
    if (!fn || fn->nested || fn->native || fn->hostIndex >= 0 || !fn->sig)
        return false;
    Cell *base = vm.top > vm.stack ? vm.top : vm.stack + (m_impl->mod ? m_impl->mod->main->nslots : 0) + kCallbackGap;
    const auto &params = fn->sig->params;
    std::vector<Cell> varCells(params.size());
    std::vector<Value> args;
    base[0].i = 0;
    // Unlike fireEvent, every parameter is passed to before, with parameter k at cell 1 + k.
    for (size_t k = 0; k < params.size(); ++k) {
        const bool byRef = params[k].mode == PMode::Var || params[k].mode == PMode::Out;
        Cell &cell = byRef ? varCells[k] : base[1 + k];
        cell.i = 0;
        if (byRef)
            base[1 + k].ref = &varCells[k];
        args.emplace_back(&vm, params[k].type, &cell);
    }
    if (before)
        before(args);
    Cell *savedTop = vm.top;
    vm.top = base + fn->nslots;
    struct Restore
    {
        VM &vm;
        Cell *top;
        std::vector<Cell> &cells;
        const std::vector<Param> &params;
        Cell &result;
        bool managedResult;
        ~Restore()
        {
            vm.top = top;
            for (size_t k = 0; k < params.size(); ++k)
                if (params[k].type->isManagedRef())
                    release(cells[k].p);
            if (managedResult) {
                release(result.p);
                result.p = nullptr;
            }
        }
    } restore{vm, savedTop, varCells, params, base[0], fn->sig->result && fn->sig->result->isManagedRef()};
    vm.execute(fn, base);
    if (after && fn->sig->result)
        after(Value(&vm, fn->sig->result, &base[0]));
    return true;
}

// ---------------------------------------------------------------- Value

static VM &vmOf(void *p) { return *static_cast<VM *>(p); }
// Value keeps its VM, type and cell as untyped pointers, and these helpers cast them back.
static const Type *typeOf(const void *p) { return static_cast<const Type *>(p); }

static bool isVariant(const void *type) { return typeOf(type)->kind == TK::Variant; }
static const VarRep *variantIn(const void *cell) { return static_cast<const VarRep *>(static_cast<const Cell *>(cell)->p); }
static void setVariant(void *cell, VarRep *v)
{
    // The old value is released only after the cell points at the new one, so the cell never
    // refers to a released value.
    Cell &c = *static_cast<Cell *>(cell);
    void *old = c.p;
    c.p = v;
    release(old);
}

VarType Value::type() const
{
    if (isVariant(m_type)) {
        VariableInfo info;
        describe(*static_cast<Cell *>(m_cell), typeOf(m_type), info);
        return info.type;
    }
    switch (typeOf(m_type)->kind) {
    case TK::Int: case TK::Enum: return VarType::Integer;
    case TK::Str: case TK::Char: return VarType::String;
    case TK::Real: return VarType::Real;
    case TK::Bool: return VarType::Boolean;
    default: return VarType::Other;
    }
}

int64_t Value::toInt() const
{
    if (isVariant(m_type)) {
        double d = 0;
        // A variant converts through its real value, rounded to nearest under the current rounding
        // mode, so 2.5 gives 2 by default. Values of magnitude 9e18 or more, and values that
        // cannot convert, give 0, which stays inside int64's range of about 9.22e18.
        return varTryReal(variantIn(m_cell), d) && std::fabs(d) < 9e18 ? int64_t(std::nearbyint(d)) : 0;
    }
    const Cell &c = *static_cast<Cell *>(m_cell);
    // A Real cell truncates toward zero, so -2.9 gives -2.
    return typeOf(m_type)->kind == TK::Real ? int64_t(c.d) : c.i;
}

double Value::toReal() const
{
    if (isVariant(m_type)) {
        double d = 0;
        return varTryReal(variantIn(m_cell), d) ? d : 0;
    }
    const Cell &c = *static_cast<Cell *>(m_cell);
    return typeOf(m_type)->kind == TK::Real ? c.d : double(c.i);
}

bool Value::toBool() const
{
    if (isVariant(m_type)) {
        const VarRep *v = variantIn(m_cell);
        std::string t;
        // A variant string equal to "true" or "false", in any case, gives that value. Any other
        // variant is true when its real value is non-zero, so text that cannot convert gives
        // False.
        if (varCode(v) == vcString && varTryText(v, t) && (upper(t) == "TRUE" || upper(t) == "FALSE"))
            return upper(t) == "TRUE";
        return toReal() != 0;
    }
    return static_cast<Cell *>(m_cell)->i != 0;
}

std::string Value::toString() const
{
    if (isVariant(m_type)) {
        std::string t;
        return varTryText(variantIn(m_cell), t) ? t : std::string();
    }
    const Cell &c = *static_cast<Cell *>(m_cell);
    switch (typeOf(m_type)->kind) {
    case TK::Str: return strStd(c.s);
    case TK::Char: return std::string(1, char(c.i));
    case TK::Real: return formatReal(c.d);
    case TK::Bool: return c.i ? "True" : "False";
    case TK::Int: case TK::Enum: return std::to_string(c.i);
    default: return std::string();
    }
}

void *Value::object() const
{
    // Gives the host pointer behind the handle. It is null for nil, for a stale handle, or for a
    // script-only object.
    ObjRec *o = vmOf(m_vm).object(static_cast<Cell *>(m_cell)->i);
    return o ? o->host : nullptr;
}

int64_t Value::handle() const
{
    return static_cast<Cell *>(m_cell)->i;
}

void Value::setHandle(int64_t h)
{
    // A handle that names no live object is stored as nil (0).
    static_cast<Cell *>(m_cell)->i = vmOf(m_vm).object(h) ? h : 0;
}

bool Value::isNil() const
{
    return static_cast<Cell *>(m_cell)->i == 0;
}

void Value::setInt(int64_t v)
{
    // A variant gets the Integer code when the value fits in 32 bits, and Int64 otherwise. So 5 is
    // stored as vcInteger and 1 << 40 as vcInt64.
    if (isVariant(m_type))
        return setVariant(m_cell, varMakeInt(v, v >= INT32_MIN && v <= INT32_MAX ? vcInteger : vcInt64));
    Cell &c = *static_cast<Cell *>(m_cell);
    if (typeOf(m_type)->kind == TK::Real)
        c.d = double(v);
    else
        c.i = v;
}

void Value::setReal(double v)
{
    if (isVariant(m_type))
        return setVariant(m_cell, varMakeReal(v));
    Cell &c = *static_cast<Cell *>(m_cell);
    if (typeOf(m_type)->kind == TK::Real)
        c.d = v;
    else
        c.i = int64_t(v);
}

void Value::setBool(bool v)
{
    if (isVariant(m_type))
        return setVariant(m_cell, varMakeBool(v));
    static_cast<Cell *>(m_cell)->i = v;
}

void Value::setString(std::string_view v)
{
    if (isVariant(m_type))
        return setVariant(m_cell, varMakeStr(v));
    Cell &c = *static_cast<Cell *>(m_cell);
    if (typeOf(m_type)->kind == TK::Char) {
        // A Char cell takes the first byte of the text, or 0 when the text is empty.
        c.i = v.empty() ? 0 : static_cast<unsigned char>(v[0]);
        return;
    }
    // The new string is built before the old one is released.
    StrRep *n = strMake(v);
    void *old = c.p;
    c.s = n;
    release(old);
}

void Value::setNil()
{
    if (isVariant(m_type))
        return setVariant(m_cell, nullptr);
    static_cast<Cell *>(m_cell)->i = 0;
}

void Value::setObject(void *host, std::string_view className, bool owned)
{
    VM &vm = vmOf(m_vm);
    Cell &c = *static_cast<Cell *>(m_cell);
    // A null host stores nil.
    if (!host) {
        c.i = 0;
        return;
    }
    // A host already wrapped reuses its handle, so a given host pointer maps to a single script
    // object.
    if (const int64_t h = vm.findHostObject(host)) {
        c.i = h;
        return;
    }
    // An unknown class name falls back to TObject. newObject receives !owned, and
    // destroyHostObject destroys the host only when it is not ownedByHost. An owned object is
    // therefore destroyed along with its script object.
    ClassInfo *cls = findClassInfo(*vm.impl, upper(className));
    if (!cls)
        cls = findClassInfo(*vm.impl, "TOBJECT");
    c.i = vm.newObject(cls, host, !owned);
}

// ---------------------------------------------------------------- host calls

void callHostFunction(VM &vm, Func *g, Cell *args)
{
    // Parameter i is wrapped from args[i + 1], and through its ref pointer when it is
    // by-reference. args[0] is the result cell.
    Interpreter::Impl &I = *vm.impl;
    std::vector<Value> vals;
    vals.reserve(g->sig->params.size());
    for (size_t i = 0; i < g->sig->params.size(); ++i) {
        const Param &p = g->sig->params[i];
        const bool byRef = p.mode == PMode::Var || p.mode == PMode::Out;
        vals.emplace_back(&vm, p.type, byRef ? args[i + 1].ref : &args[i + 1]);
    }
    std::optional<Value> result;
    if (g->sig->result)
        result.emplace(&vm, g->sig->result, &args[0]);
    std::string message;
    HostFunc &hf = I.hostFuncs[size_t(g->hostIndex)];
    int rc;
    try {
        // A ScriptException becomes a script exception of the thrown class. Any other
        // std::exception counts as ErrCustom carrying its what() text.
        rc = hf.fn(hf.upper, vals, result ? &*result : nullptr, message);
    } catch (ScriptException &e) {
        rtFail(ErrException, e.className.c_str(), e.what());
    } catch (std::exception &e) {
        rc = ErrCustom;
        message = e.what();
    }
    // A stop requested during the host call takes effect as soon as the call returns, even when it
    // succeeded. ErrExit also ends the run quietly.
    if (vm.stopRequested)
        throw StopRun{};
    if (rc == ErrExit)
        throw StopRun{};
    // Other non-zero codes abort the run. The host's message is used only for ErrCustom; every
    // other code gets errorText.
    if (rc != 0)
        throw HostAbort{rc, rc == ErrCustom ? message : errorText(rc)};
}

void destroyHostObject(VM &, ObjRec &o)
{
    // Only objects the script owns have their host destroyed, by the nearest destroy found up the
    // base-class chain. The host pointer is cleared in every case.
    if (o.host && !o.ownedByHost) {
        for (ClassInfo *c = o.cls; c; c = c->base)
            if (c->destroy) {
                c->destroy(o.host);
                break;
            }
    }
    o.host = nullptr;
}

// Host code reports failures by throwing; they become script exceptions.
template<typename F>
static int guardedHostCall(F &&fn, std::string &message)
{
    try {
        return fn();
    } catch (ScriptException &e) {
        // ScriptException becomes a script exception of its class and bad_alloc becomes the
        // out-of-memory error. Any other std::exception returns ErrCustom, with its text placed in
        // message.
        rtFail(ErrException, e.className.c_str(), e.what());
    } catch (std::bad_alloc &) {
        rtOutOfMemory();
    } catch (std::exception &e) {
        message = e.what();
        return ErrCustom;
    }
}

[[noreturn]] static void memberFailed(int rc, const std::string &message)
{
    // ErrCustom is raised as a plain Exception with the host's message. Every other code keeps its
    // number and uses errorText.
    rtFail(rc == ErrCustom ? ErrException : rc, "Exception", rc == ErrCustom ? message : errorText(rc));
}

void getHostProp(VM &vm, PropDef *p, Cell &dst, int64_t obj, Cell *index)
{
    // checkedObject validates the handle against the property's owning class before any access.
    ObjRec &o = vm.checkedObject(obj, p->owner);
    // Built-in property 1 reads the object's message string. The new string is made before the old
    // one is released.
    if (p->builtin == 1) {
        StrRep *n = strMake(o.message);
        void *old = dst.p;
        dst.s = n;
        release(old);
        return;
    }
    // An event property yields the stored handler Func, or null when none was assigned.
    if (p->isEvent) {
        dst.p = nullptr;
        for (auto &[ep, f] : o.events)
            if (ep == p)
                dst.p = f;
        return;
    }
    Value out(&vm, p->type, &dst);
    std::string message;
    const int rc = guardedHostCall(
        [&] {
            if (p->indexType) {
                if (!p->igetter)
                    return int(ErrCouldNotCall);
                const Value idx(&vm, p->indexType, index);
                return p->igetter(o.host, idx, out);
            }
            // A property with no getter of the required kind, plain or indexed, fails with
            // ErrCouldNotCall.
            return p->getter ? p->getter(o.host, out) : int(ErrCouldNotCall);
        },
        message);
    if (rc)
        memberFailed(rc, message);
}

void setHostProp(VM &vm, PropDef *p, int64_t obj, Cell *index, Cell &val)
{
    ObjRec &o = vm.checkedObject(obj, p->owner);
    if (p->builtin == 1) {
        o.message = strStd(val.s);
        return;
    }
    // Assigning an event replaces the object's entry for that property, or appends one when there
    // is none yet.
    if (p->isEvent) {
        Func *f = static_cast<Func *>(val.p);
        for (auto &e : o.events)
            if (e.first == p) {
                e.second = f;
                return;
            }
        o.events.push_back({p, f});
        return;
    }
    const Value in(&vm, p->type, &val);
    std::string message;
    const int rc = guardedHostCall(
        [&] {
            if (p->indexType) {
                if (!p->isetter)
                    return int(ErrCouldNotCall);
                const Value idx(&vm, p->indexType, index);
                return p->isetter(o.host, idx, in);
            }
            return p->setter ? p->setter(o.host, in) : int(ErrCouldNotCall);
        },
        message);
    if (rc)
        memberFailed(rc, message);
}

void callHostMethod(VM &vm, MethodDef *m, Cell *args, ClassInfo *classRef)
{
    switch (m->builtin) {
    // Built-in numbers pick the behaviour. In this frame args[0] is the result, args[1] is Self,
    // and the parameters start at args[2]. classRef, when set, is the class the constructor was
    // called on, and it defaults to EXCEPTION.
    case 1: { // Exception.Create(Msg)
        const int64_t h = vm.newObject(classRef ? classRef : findClassInfo(*vm.impl, "EXCEPTION"), nullptr);
        vm.object(h)->message = strStd(args[2].s);
        args[0].i = h;
        return;
    }
    case 6: { // Exception.CreateFmt(Msg, Args)
        const std::string message = scriptFormat(vm, strView(args[2].s), args[3].a);
        const int64_t h = vm.newObject(classRef ? classRef : findClassInfo(*vm.impl, "EXCEPTION"), nullptr);
        vm.object(h)->message = message;
        args[0].i = h;
        return;
    }
    case 4: // TObject.Create
        // Called on a class, this makes a new script object. Called on an instance (null
        // classRef), it returns Self unchanged.
        args[0].i = classRef ? vm.newObject(classRef, nullptr) : args[1].i;
        return;
    case 5: { // constructor of a host class
        if (!classRef) {
            args[0].i = args[1].i;
            return;
        }
        std::function<void *(void *)> create;
        // The nearest create function found up the base-class chain is used.
        for (ClassInfo *c = classRef; c && !create; c = c->base)
            create = c->create;
        void *owner = nullptr;
        // When the constructor has parameters and the first names a live object, that object's
        // host pointer becomes the owner. Otherwise the owner is null.
        if (!m->sig->params.empty() && args[2].i) {
            ObjRec *ow = vm.object(args[2].i);
            owner = ow ? ow->host : nullptr;
        }
        std::string message;
        void *host = nullptr;
        const int rc = guardedHostCall(
            [&] {
                host = create ? create(owner) : nullptr;
                // A null host from create, or no create at all, counts as ErrCouldNotCall.
                return host ? 0 : int(ErrCouldNotCall);
            },
            message);
        if (rc)
            memberFailed(rc, message);
        args[0].i = vm.newObject(classRef, host);
        return;
    }
    case 2: // Free
        // Freeing nil does nothing. Freeing a handle that is no longer live raises
        // EAccessViolation with the detail "has been freed".
        if (args[1].i) {
            if (!vm.object(args[1].i)) {
                RtError e{ErrNilAccess, "EAccessViolation", "Object is nil, or type differs"};
                e.detail = "has been freed";
                throw e;
            }
            vm.freeObject(args[1].i);
        }
        return;
    case 3: { // ClassName
        ObjRec &o = vm.checkedObject(args[1].i, nullptr);
        StrRep *n = strMake(o.cls->name);
        release(args[0].p);
        args[0].s = n;
        return;
    }
    default:
        break;
    }
    // Non-built-in methods need a live Self of the owning class. Their parameters are wrapped from
    // args[2] onward, by-reference ones through ref.
    ObjRec &o = vm.checkedObject(args[1].i, m->owner);
    if (!m->fn)
        rtFail(ErrCouldNotCall, "EInvalidOperation", "Could not call function");
    std::vector<Value> vals;
    vals.reserve(m->sig->params.size());
    for (size_t i = 0; i < m->sig->params.size(); ++i) {
        const Param &p = m->sig->params[i];
        const bool byRef = p.mode == PMode::Var || p.mode == PMode::Out;
        vals.emplace_back(&vm, p.type, byRef ? args[i + 2].ref : &args[i + 2]);
    }
    std::optional<Value> result;
    if (m->sig->result)
        result.emplace(&vm, m->sig->result, &args[0]);
    std::string message;
    const int rc = guardedHostCall([&] { return m->fn(o.host, vals, result ? &*result : nullptr, message); }, message);
    if (rc)
        memberFailed(rc, message);
}


} // namespace vgc::pascal
