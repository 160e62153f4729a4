// The bytecode interpreter loop (direct threading through computed goto).

#include "pascal/vm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vgc::pascal {

// A process-wide stop flag shared by every VM. JUMP and each script call test it, so a loop or a
// recursion halts at its next jump or call. Straight-line code runs on until then. Relaxed
// ordering is enough because the flag carries no other data.
std::atomic<bool> g_interrupted{false};

void interruptRuns()
{
    g_interrupted.store(true, std::memory_order_relaxed);
}

// The flag stays set until this runs, so a later run would stop at its first jump or call.
void clearInterrupt()
{
    g_interrupted.store(false, std::memory_order_relaxed);
}

bool runsInterrupted()
{
    return g_interrupted.load(std::memory_order_relaxed);
}

// A HostAbort carries an error code and text rather than a script exception object, so execute
// sends it through its catch-all path: the frames are unwound and the exception is rethrown.
void throwInterrupted()
{
    throw HostAbort{ErrCustom, "Interrupted"};
}

// Allocates room for calls + 2 call records. Failure raises std::bad_alloc.
static CallInfo *allocCalls(size_t calls)
{
    // Left uninitialised: pages are only touched as deep as the calls go.
    auto *p = static_cast<CallInfo *>(std::malloc((calls + 2) * sizeof(CallInfo)));
    if (!p)
        throw std::bad_alloc();
    return p;
}

// Refuses, returning false, while any call record is live, because reallocating the store would
// leave ciTop and the saved records pointing into freed memory. The limit is at least 1. Before
// init has run, only the number is stored, and init allocates the store later.
bool VM::setCallLimit(size_t calls)
{
    if (ciTop != ciBase)
        return false;
    callLimit = std::max<size_t>(calls, 1);
    if (stack) {
        callStore.reset(allocCalls(callLimit));
        ciBase = ciTop = callStore.get();
        ciEnd = ciBase + callLimit;
    }
    return true;
}

// Calling it twice does nothing. calloc zeroes every cell, so managed slots start as nil pointers.
void VM::init(size_t cells)
{
    if (stack)
        return;
    stack = static_cast<Cell *>(std::calloc(cells, sizeof(Cell)));
    if (!stack)
        throw std::bad_alloc();
    stackEnd = stack + cells;
    top = stack;
    callStore.reset(allocCalls(callLimit));
    ciBase = ciTop = callStore.get();
    ciEnd = ciBase + callLimit;
}

void VM::throwError(int code, const char *cls, std::string msg)
{
    throw RtError{code, cls, std::move(msg)};
}

// Used when an exception unwinds a frame. It releases each managed slot, then zeroes from zeroFrom
// to nslots, so the next frame that reuses these cells finds nil managed values.
void VM::finalizeFrame(Func *f, Cell *base)
{
    for (int s : f->managedSlots)
        release(base[s].p);
    for (Cell *p = base + f->zeroFrom, *e = base + f->nslots; p < e; ++p)
        p->i = 0;
}

// ---------------------------------------------------------------- objects

int64_t VM::newObject(ClassInfo *cls, void *host, bool ownedByHost)
{
    uint32_t idx;
    // Freed record indexes are reused. Their generation was raised by freeObject, so handles made
    // before the free no longer match.
    if (!freeObjs.empty()) {
        idx = freeObjs.back();
        freeObjs.pop_back();
    } else {
        idx = uint32_t(objs.size());
        objs.emplace_back();
    }
    ObjRec &o = objs[idx];
    o.cls = cls;
    o.host = host;
    o.alive = true;
    o.ownedByHost = ownedByHost;
    o.message.clear();
    o.detail.clear();
    o.scriptError = -1;
    o.scriptParam.clear();
    o.events.clear();
    // The handle encodes both the index and the generation. object() checks both of them.
    const int64_t h = objHandle(idx, o.gen);
    // Later lookups by the host pointer find this newest handle.
    if (host)
        hostObjects[host] = h;
    return h;
}

// Returns null for the nil handle 0, an index past the table, a dead record, or a handle whose
// generation differs from the record's.
ObjRec *VM::object(int64_t h)
{
    if (!h)
        return nullptr;
    const uint32_t idx = objIndex(h);
    if (idx >= objs.size())
        return nullptr;
    ObjRec &o = objs[idx];
    if (!o.alive || o.gen != objGen(h))
        return nullptr;
    return &o;
}

// A null cls accepts any class. Otherwise the object's class must derive from cls.
ObjRec &VM::checkedObject(int64_t h, ClassInfo *cls)
{
    ObjRec *o = object(h);
    if (!o || (cls && !o->cls->derivesFrom(cls))) {
        RtError e{ErrNilAccess, "EAccessViolation", "Object is nil, or type differs"};
        // The detail names the cause: "is nil" for handle 0, "has been freed" for a stale handle,
        // otherwise both class names.
        e.detail = !h ? "is nil" : !o ? "has been freed" : "is a " + o->cls->name + ", not a " + cls->name;
        throw e;
    }
    return *o;
}

void destroyHostObject(VM &vm, ObjRec &o);

// A nil or stale handle is ignored, so freeing the same handle twice has no effect.
void VM::freeObject(int64_t h)
{
    ObjRec *o = object(h);
    if (!o)
        return;
    // The host-pointer mapping is dropped before the host object is destroyed, so findHostObject
    // cannot return this handle afterwards.
    if (o->host)
        hostObjects.erase(o->host);
    o->alive = false;
    destroyHostObject(*this, *o);
    o->host = nullptr;
    o->message.clear();
    o->detail.clear();
    o->events.clear();
    // Raising the generation invalidates every existing handle to this record before its index
    // goes on the free list.
    ++o->gen;
    freeObjs.push_back(objIndex(h));
}

// Each live record is freed through a handle built from its current generation, so freeObject
// accepts it.
void VM::freeAllObjects()
{
    for (uint32_t i = 0; i < objs.size(); ++i)
        if (objs[i].alive)
            freeObject(objHandle(i, objs[i].gen));
}

int64_t VM::findHostObject(void *host)
{
    auto it = hostObjects.find(host);
    // 0 is the nil handle, returned when the host pointer has no object.
    return it == hostObjects.end() ? 0 : it->second;
}

ClassInfo *findClassInfo(Interpreter::Impl &I, const std::string &upperName);

int64_t VM::makeException(const char *cls, const std::string &msg)
{
    // The class is looked up by its upper-cased name. An unknown name falls back to the EXCEPTION
    // class.
    ClassInfo *c = findClassInfo(*impl, upper(cls));
    if (!c)
        c = findClassInfo(*impl, "EXCEPTION");
    const int64_t h = newObject(c, nullptr);
    object(h)->message = msg;
    return h;
}

void callHostFunction(VM &vm, Func *g, Cell *args);
void getHostProp(VM &vm, PropDef *p, Cell &dst, int64_t obj, Cell *index);
void setHostProp(VM &vm, PropDef *p, int64_t obj, Cell *index, Cell &val);
void callHostMethod(VM &vm, MethodDef *m, Cell *args, ClassInfo *classRef);

[[noreturn]] static void rangeError()
{
    rtFail(ErrRange, "ERangeError", "Range check error");
}

// Records the zero-based index and the array length. faultDetail adds the declared low bound when
// it builds the message.
[[noreturn, gnu::cold]] static void indexError(int64_t index, const ArrRep *a)
{
    RtError e{ErrRange, "ERangeError", "Range check error"};
    e.index = index;
    e.count = arrLen(a);
    throw e;
}

[[noreturn]] static void divError()
{
    rtFail(ErrDivByZero, "EDivByZero", "Division by zero");
}

// A result that left the range of Double from finite operands is an overflow, as in Delphi;
// an infinite operand carries on as infinity.
[[gnu::noinline, gnu::cold]] static void checkOverflow(double a, double b)
{
    // Called only when a result came out infinite. Example: 1e308 * 10 from two finite operands
    // raises EOverflow, while an infinite operand plus 1 stays infinite with no error.
    if (std::isfinite(a) && std::isfinite(b))
        rtFail(ErrInvalidOp, "EOverflow", "Floating point overflow");
}
// Expands only inside execute, where A, B and C name the operand fields. The check runs before the
// store, so on overflow R[A] keeps its old value. A NaN result is not checked.
#define VGC_FLOAT_OP(expr)                                                                                             \
    do {                                                                                                               \
        const double r_ = (expr);                                                                                      \
        if (__builtin_expect(std::isinf(r_), 0))                                                                       \
            checkOverflow(R[B].d, R[C].d);                                                                             \
        R[A].d = r_;                                                                                                   \
    } while (0)

// The detail of a run-time error raised by instruction `at` of f, with what the compiler noted
// about that instruction: an array's bounds as the script declared them, the object's variable.
static std::string faultDetail(const Func *f, bool withHook, size_t at, const RtError &e)
{
    // Notes are indexed by instruction number. The hooked and fast code number instructions
    // differently, so each has its own list. If several notes share an index, the last one wins.
    const Func::Note *note = nullptr;
    for (const Func::Note &n : withHook ? f->notes : f->notesFast)
        if (size_t(n.at) == at)
            note = &n;
    // A non-negative count marks an index error. Example: an array declared 5..9 (count 5), read
    // at zero-based index 7, gives "index 12 outside 5..9".
    if (e.count >= 0) {
        const int64_t low = note ? note->low : 0;
        const std::string index = "index " + std::to_string(e.index + low);
        if (e.count == 0)
            return index + " of an empty array";
        return index + " outside " + std::to_string(low) + ".." + std::to_string(low + e.count - 1);
    }
    if (e.code == ErrNilAccess && !e.detail.empty())
        return (note && !note->name.empty() ? "'" + note->name + "' " : std::string("the object ")) + e.detail;
    return e.detail;
}

// Label addresses can only be taken inside execute, so execute(nullptr, nullptr) publishes its
// table here. prepareCode needs that to have happened.
static const void *const *g_labels = nullptr;

// Jumps that hold their target in field c: the compare-and-jump family and the two for-loop steps.
static bool isJump(uint16_t op) { return (op >= OP_JEQ && op <= OP_JGEK) || op == OP_FORI || op == OP_FORD; }

// Builds two forms of the code. The original keeps OP_STMT marks for the debug hook. The fast copy
// drops them, so jump targets and notes must be renumbered. Native and host routines have no
// bytecode. The prepared flag makes this run once for each function.
void prepareCode(Func *f)
{
    if (f->prepared || f->native || f->hostIndex >= 0)
        return;
    f->prepared = true;
    const size_t n = f->code.size();
    // map[i] counts the kept instructions before i, so a jump to a STMT lands on the next kept
    // instruction. Example: [STMT, LDI, STMT, RET] gives map [0, 0, 1, 1, 2]. The extra entry
    // covers a target one past the end.
    std::vector<int> map(n + 1);
    // Each instruction takes the source position of the latest STMT before it. Instructions before
    // any STMT take the declaration position.
    f->posCode.assign(n, f->declPos);
    int kept = 0, pos = f->declPos;
    for (size_t i = 0; i < n; ++i) {
        Ins &in = f->code[i];
        in.h = g_labels[in.op];
        map[i] = kept;
        if (in.op == OP_STMT)
            pos = in.a;
        else
            ++kept;
        f->posCode[i] = pos;
    }
    map[n] = kept;
    f->notesFast = f->notes;
    for (Func::Note &note : f->notesFast)
        note.at = map[size_t(note.at)];
    f->fast.clear();
    f->posFast.clear();
    for (size_t i = 0; i < n; ++i) {
        Ins in = f->code[i];
        if (in.op == OP_STMT)
            continue;
        // A jump to a return is a return.
        if (in.op == OP_JMP && f->code[size_t(in.a)].op == OP_RET) {
            // The return needs no operands, so the copied jump becomes a return.
            in.op = OP_RET;
            in.h = g_labels[OP_RET];
        }
        // Jump targets name instruction indexes: renumber them for the copy without marks.
        if (in.op == OP_JMP || in.op == OP_TRY || (in.op == OP_PUSHCONT && in.a >= 0))
            in.a = map[size_t(in.a)];
        else if (in.op == OP_JT || in.op == OP_JF)
            in.b = map[size_t(in.b)];
        else if (isJump(in.op))
            in.c = map[size_t(in.c)];
        f->fast.push_back(in);
        f->posFast.push_back(f->posCode[i]);
    }
    // The main function's frame is zeroed from firstLocal. Other functions keep slot 0, which the
    // unwinding code treats as the result and releases only when resultManaged is set.
    f->zeroFrom = f == f->mod->main ? f->firstLocal : 1;
    // Managed slots past the parameters. do_call sets these to nil on entry, because the caller
    // has filled only the parameters.
    f->entryNil.clear();
    for (int sl : f->managedSlots)
        if (sl >= f->paramEnd)
            f->entryNil.push_back(sl);
}

// posActive runs parallel to the chosen code, so an error handler finds the source position from
// the offset of pc.
static void activateFunc(Func *f, bool withHook)
{
    f->active = withHook ? f->code.data() : f->fast.data();
    f->posActive = withHook ? f->posCode.data() : f->posFast.data();
    f->kb = f->mod->consts.data();
    f->gb = f->mod->gbase;
}

// seen ends the recursion when modules refer to each other, and keeps a module shared by several
// routines from being walked twice.
static void activateModule(Module *m, bool withHook, std::vector<Module *> &seen)
{
    if (std::find(seen.begin(), seen.end(), m) != seen.end())
        return;
    seen.push_back(m);
    if (m->main)
        activateFunc(m->main, withHook);
    for (Func *f : m->funcs)
        if (!f->native && f->hostIndex < 0) {
            activateFunc(f, withHook);
            // A routine that belongs to another module pulls in that whole module as well.
            if (f->mod != m)
                activateModule(f->mod, withHook, seen); // routines of an attached unit
        }
}

// Chooses the code form for every reachable function. Only withHook = true runs the STMT marks
// that call the debug hook, because the fast copy has none. Functions must already be prepared.
void activateCode(Module *m, bool withHook)
{
    std::vector<Module *> seen;
    activateModule(m, withHook, seen);
}

static const char *const g_opNames[] = {
#define X(n) #n,
    VGC_PASCAL_OPS(X)
#undef X
};

// Listing of the code, for debugging the compiler (VGC_PASCAL_DUMP=1).
static void dumpFunc(const Func *f)
{
    std::fprintf(stderr, "== %s (slots %d, first local %d)\n", f->name.c_str(), f->nslots, f->firstLocal);
    for (size_t i = 0; i < f->code.size(); ++i) {
        const Ins &in = f->code[i];
        std::fprintf(stderr, "%4zu %-8s %d %d %d\n", i, g_opNames[in.op], in.a, in.b, in.c);
    }
}

static void prepareModule(Module *m)
{
    // The environment is read once per process.
    static const bool dump = std::getenv("VGC_PASCAL_DUMP") != nullptr;
    // Only functions not yet prepared are listed, so each function is dumped once.
    if (dump) {
        if (m->main)
            dumpFunc(m->main);
        for (Func *f : m->funcs)
            if (!f->native && f->hostIndex < 0 && !f->prepared)
                dumpFunc(f);
    }
    if (m->main)
        prepareCode(m->main);
    for (Func *f : m->funcs)
        if (!f->prepared && !f->native && f->hostIndex < 0) {
            prepareCode(f);
            // Recursion ends because each call needs a routine that is still unprepared, and
            // prepareCode marks it prepared first.
            if (f->mod != m)
                prepareModule(f->mod);
        }
}

void prepareAll(VM &vm, Module *m)
{
    // Called with a null entry, execute only fills the label table.
    if (!g_labels)
        vm.execute(nullptr, nullptr); // fills the label table
    prepareModule(m);
}

// Runs entry on a frame at entryBase, where the caller has placed the parameters. It can be
// re-entered from host callbacks. A sentinel call record with a null pc marks where this
// invocation began: RET to it returns, and the unwinding loops stop at it.
void VM::execute(Func *entry, Cell *entryBase)
{
    static const void *const labels[] = {
#define X(n) &&L_##n,
        VGC_PASCAL_OPS(X)
#undef X
    };
    if (!entry) {
        g_labels = labels;
        return;
    }
    // Bounds the C++ recursion when host code called from a script runs script code again.
    if (++nesting > kMaxRunNesting) {
        --nesting;
        throwError(ErrStackOverflow, "EStackOverflow", "Stack overflow");
    }
    // Restores the nesting count on every exit, including exits by exception.
    struct NestGuard
    {
        int &n;
        ~NestGuard() { --n; }
    } guard{nesting};

    // The frame needs nslots cells plus headroom, and one free call record.
    if (ciTop == ciEnd || entryBase + entry->nslots + kFrameHeadroom > stackEnd)
        throwError(ErrStackOverflow, "EStackOverflow", "Stack overflow");
    *ciTop++ = CallInfo{nullptr, nullptr, nullptr, nullptr};
    // Handlers recorded at this depth or deeper belong to this invocation. Shallower ones are left
    // to the enclosing execute.
    const size_t entryDepth = depth();
    Func *f = entry;
    Cell *R = entryBase;
    Cell *G = f->gb;
    // Slots past the parameters start at zero, so managed locals begin as nil.
    if (f->nslots > f->paramEnd)
        std::memset(static_cast<void *>(R + f->paramEnd), 0, size_t(f->nslots - f->paramEnd) * sizeof(Cell));
    // Each block-typed local gets a fresh block on every entry.
    for (auto &[slot, desc] : f->blockLocals)
        R[slot].a = blockNew(desc);
    const Ins *code = f->active;
    const Ins *pc = code;
    const Cell *K = f->kb;

// The unsigned comparison also rejects negative indexes: -1 becomes a huge value. A nil array
// counts as empty.
#define VGC_CHECK_INDEX(a, i)                                                                                          \
    if (!(a) || uint64_t(i) >= uint64_t((a)->len))                                                                     \
    indexError(i, a)
#define A (pc->a)
#define B (pc->b)
#define C (pc->c)
// NEXT does not test the interrupt flag. Only jumps and calls do.
#define NEXT                                                                                                           \
    do {                                                                                                               \
        ++pc;                                                                                                          \
        goto *pc->h;                                                                                                   \
    } while (0)
// Every taken jump tests the interrupt flag, which is what makes loops stoppable.
#define JUMP(t)                                                                                                        \
    do {                                                                                                               \
        if (__builtin_expect(g_interrupted.load(std::memory_order_relaxed), 0))                                        \
            throwInterrupted();                                                                                        \
        pc = code + (t);                                                                                               \
        goto *pc->h;                                                                                                   \
    } while (0)

    // Each pass resumes dispatch at pc. A caught script exception sets pc to its handler and
    // continues the loop.
    for (;;) {
        // The handle of the script exception that left the try block on this pass.
        int64_t excObj = 0;
        Func *g = nullptr;
        try {
            goto *pc->h;

        L_NOP:
            NEXT;
        L_STMT:
            // The current position, frame and stack top are published so the hook can inspect
            // them. A result of ErrExit, or a stop request, ends the run. Any other nonzero code
            // aborts it with that code.
            if (hookSet) {
                curPos = A;
                curFunc = f;
                curBase = R;
                top = R + f->nslots;
                inHook = true;
                std::string included;
                const int rc = impl->hook(*owner, f->mod->includes.empty() ? A : localPosition(f->mod->includes, A, included));
                inHook = false;
                if (rc == ErrExit || stopRequested)
                    throw StopRun{};
                if (rc != 0)
                    throw HostAbort{rc, errorText(rc)};
            }
            NEXT;
        L_JMP:
            JUMP(A);
        L_JT:
            // Any nonzero value counts as true.
            if (R[A].i)
                JUMP(B);
            NEXT;
        L_JF:
            if (!R[A].i)
                JUMP(B);
            NEXT;
        // comparisons: value into a register, and compare-and-jump
#define VGC_CMP(name, op)                                                                                              \
    L_##name : R[A].i = R[B].i op R[C].i;                                                                              \
    NEXT;                                                                                                              \
    L_##name##K : R[A].i = R[B].i op C;                                                                                \
    NEXT;                                                                                                              \
    L_##name##F : R[A].i = R[B].d op R[C].d;                                                                           \
    NEXT;                                                                                                              \
    L_S##name : R[A].i = strCompare(R[B].s, R[C].s) op 0;                                                              \
    NEXT;                                                                                                              \
    L_J##name : if (R[A].i op R[B].i) JUMP(C);                                                                         \
    NEXT;                                                                                                              \
    L_J##name##K : if (R[A].i op B) JUMP(C);                                                                           \
    NEXT;
        VGC_CMP(EQ, ==)
        VGC_CMP(NE, !=)
        VGC_CMP(LT, <)
        VGC_CMP(LE, <=)
        VGC_CMP(GT, >)
        VGC_CMP(GE, >=)
#undef VGC_CMP
        L_FORI:
            if (R[A].i < R[B].i) {
                ++R[A].i;
                JUMP(C);
            }
            NEXT;
        L_FORD:
            if (R[A].i > R[B].i) {
                --R[A].i;
                JUMP(C);
            }
            NEXT;
        L_MOV:
            R[A] = R[B];
            NEXT;
        L_LDI:
            // B is the immediate value itself.
            R[A].i = B;
            NEXT;
        L_LDK:
            R[A] = K[B];
            NEXT;
        // The forms ending in MC and MM use assignManaged and moveManaged instead of a plain cell
        // copy, so reference counts stay correct.
        L_MOVMC:
            assignManaged(R[A], R[B].p);
            NEXT;
        L_MOVMM:
            moveManaged(R[A], R[B]);
            NEXT;
        L_LDS: {
            void *old = R[A].p;
            R[A].s = f->mod->strs[size_t(B)];
            release(old);
            NEXT;
        }
        L_CLR: {
            void *old = R[A].p;
            R[A].p = nullptr;
            release(old);
            NEXT;
        }
        L_GETG:
            R[A] = G[B];
            NEXT;
        L_GETGM:
            assignManaged(R[A], G[B].p);
            NEXT;
        L_SETG:
            G[A] = R[B];
            NEXT;
        L_SETGMC:
            assignManaged(G[A], R[B].p);
            NEXT;
        L_SETGMM:
            moveManaged(G[A], R[B]);
            NEXT;
        L_ADDRL:
            R[A].ref = &R[B];
            NEXT;
        L_ADDRG:
            R[A].ref = &G[B];
            NEXT;
        // Slot 1 of each frame holds the base of the enclosing frame. B hops along those links,
        // then the address of slot C is taken. Example: B = 2 reaches the frame two levels out.
        L_UPADDR: {
            Cell *p = R;
            for (int d = B; d > 0; --d)
                p = p[1].ref;
            R[A].ref = &p[C];
            NEXT;
        }
        // The register gets this frame's base, the value that nested frames read from slot 1.
        L_LINK:
            R[A].ref = R;
            NEXT;
        L_LINKUP: {
            Cell *p = R;
            for (int d = B; d > 0; --d)
                p = p[1].ref;
            R[A].ref = p;
            NEXT;
        }
        L_LDIND:
            R[A] = *R[B].ref;
            NEXT;
        L_LDINDM:
            assignManaged(R[A], R[B].ref->p);
            NEXT;
        L_STIND:
            *R[A].ref = R[B];
            NEXT;
        L_STINDMC:
            assignManaged(*R[A].ref, R[B].p);
            NEXT;
        L_STINDMM:
            moveManaged(*R[A].ref, R[B]);
            NEXT;
        // Integer arithmetic is done unsigned, then cut to 32 bits and sign-extended, which avoids
        // signed overflow. Example: 2147483647 + 1 gives -2147483648.
        L_ADD:
            R[A].i = int32_t(uint32_t(uint64_t(R[B].i) + uint64_t(R[C].i)));
            NEXT;
        L_SUB:
            R[A].i = int32_t(uint32_t(uint64_t(R[B].i) - uint64_t(R[C].i)));
            NEXT;
        L_MUL:
            R[A].i = int32_t(uint32_t(uint64_t(R[B].i) * uint64_t(R[C].i)));
            NEXT;
        L_IDIV: {
            const int64_t d = R[C].i;
            if (d == 0)
                divError();
            // A divisor of -1 is handled apart, because the lowest 32-bit value divided by -1
            // overflows in C++. Negating through unsigned gives that lowest value back. Division
            // truncates toward zero: -7 div 2 is -3.
            R[A].i = d == -1 ? int32_t(0u - uint32_t(R[B].i)) : int32_t(R[B].i) / int32_t(d);
            NEXT;
        }
        L_IMOD: {
            const int64_t d = R[C].i;
            if (d == 0)
                divError();
            // x mod -1 is always 0, which also covers the overflowing case. The remainder takes
            // the dividend's sign: -7 mod 2 is -1.
            R[A].i = d == -1 ? 0 : int32_t(R[B].i) % int32_t(d);
            NEXT;
        }
        L_IDIVK: // constant divisor, never 0 or -1
            R[A].i = int32_t(R[B].i) / C;
            NEXT;
        L_IMODK:
            R[A].i = int32_t(R[B].i) % C;
            NEXT;
        L_NEG:
            R[A].i = int32_t(0u - uint32_t(R[B].i));
            NEXT;
        L_ADDK:
            R[A].i = int32_t(uint32_t(R[B].i) + uint32_t(C));
            NEXT;
        L_SUBK:
            R[A].i = int32_t(uint32_t(R[B].i) - uint32_t(C));
            NEXT;
        L_MULK:
            R[A].i = int32_t(uint32_t(R[B].i) * uint32_t(C));
            NEXT;
        // The same wrapping arithmetic at 64 bits.
        L_ADD64:
            R[A].i = int64_t(uint64_t(R[B].i) + uint64_t(R[C].i));
            NEXT;
        L_SUB64:
            R[A].i = int64_t(uint64_t(R[B].i) - uint64_t(R[C].i));
            NEXT;
        L_MUL64:
            R[A].i = int64_t(uint64_t(R[B].i) * uint64_t(R[C].i));
            NEXT;
        L_DIV64: {
            const int64_t d = R[C].i;
            if (d == 0)
                divError();
            R[A].i = d == -1 ? int64_t(0 - uint64_t(R[B].i)) : R[B].i / d;
            NEXT;
        }
        L_MOD64: {
            const int64_t d = R[C].i;
            if (d == 0)
                divError();
            R[A].i = d == -1 ? 0 : R[B].i % d;
            NEXT;
        }
        L_NEG64:
            R[A].i = int64_t(0 - uint64_t(R[B].i));
            NEXT;
        L_ADDK64:
            R[A].i = int64_t(uint64_t(R[B].i) + uint64_t(int64_t(C)));
            NEXT;
        L_BAND:
            R[A].i = R[B].i & R[C].i;
            NEXT;
        L_BOR:
            R[A].i = R[B].i | R[C].i;
            NEXT;
        L_BXOR:
            R[A].i = R[B].i ^ R[C].i;
            NEXT;
        L_BNOT:
            R[A].i = ~R[B].i;
            NEXT;
        L_BNOT32:
            // Keeps the result in 32-bit signed range: not 0 gives -1.
            R[A].i = int32_t(~uint32_t(R[B].i));
            NEXT;
        L_SHL:
            // The count is masked to 0..31, so 1 shl 33 gives 2. SHR shifts the 32-bit pattern
            // logically, so -1 shr 28 gives 15.
            R[A].i = int32_t(uint32_t(R[B].i) << (R[C].i & 31));
            NEXT;
        L_SHR:
            R[A].i = int32_t(uint32_t(R[B].i) >> (R[C].i & 31));
            NEXT;
        L_SHL64:
            // 64-bit shifts mask the count to 0..63 and also fill with zeros.
            R[A].i = int64_t(uint64_t(R[B].i) << (R[C].i & 63));
            NEXT;
        L_SHR64:
            R[A].i = int64_t(uint64_t(R[B].i) >> (R[C].i & 63));
            NEXT;
        L_NOTB:
            R[A].i = !R[B].i;
            NEXT;
        L_TR8S:
            // These cut a value to 8, 16 or 32 bits, then sign- or zero-extend it. Example: 300
            // cut to a Byte is 44, and 200 read as a ShortInt is -56.
            R[A].i = int8_t(uint8_t(R[B].i));
            NEXT;
        L_TR8U:
            R[A].i = uint8_t(R[B].i);
            NEXT;
        L_TR16S:
            R[A].i = int16_t(uint16_t(R[B].i));
            NEXT;
        L_TR16U:
            R[A].i = uint16_t(R[B].i);
            NEXT;
        L_TR32S:
            R[A].i = int32_t(uint32_t(R[B].i));
            NEXT;
        L_TR32U:
            R[A].i = uint32_t(R[B].i);
            NEXT;
        L_CHKR:
            // Both bounds are inclusive.
            if (R[A].i < B || R[A].i > C)
                rangeError();
            NEXT;
        L_ADDF:
            VGC_FLOAT_OP(R[B].d + R[C].d);
            NEXT;
        L_SUBF:
            VGC_FLOAT_OP(R[B].d - R[C].d);
            NEXT;
        L_MULF:
            VGC_FLOAT_OP(R[B].d * R[C].d);
            NEXT;
        L_DIVF:
            // Checked before dividing. Zero or NaN divided by zero raises EInvalidOp, and any
            // other value divided by zero raises EZeroDivide. Negative zero compares equal to
            // zero.
            if (R[C].d == 0.0) {
                if (R[B].d == 0.0 || std::isnan(R[B].d))
                    rtFail(ErrInvalidOp, "EInvalidOp", "Invalid floating point operation");
                rtFail(ErrDivByZero, "EZeroDivide", "Floating point division by zero");
            }
            VGC_FLOAT_OP(R[B].d / R[C].d);
            NEXT;
        L_NEGF:
            R[A].d = -R[B].d;
            NEXT;
        L_I2F:
            R[A].d = double(R[B].i);
            NEXT;
        L_F2S: {
            // Narrowing to Single: a finite double past Single's range, such as 1e39, becomes
            // infinite and raises EOverflow.
            const double r = double(float(R[B].d));
            if (__builtin_expect(std::isinf(r), 0))
                checkOverflow(R[B].d, 0);
            R[A].d = r;
            NEXT;
        }
        L_F2C:
            // Rounds to four decimal places, so 1.23456 becomes 1.2346.
            R[A].d = std::round(R[B].d * 10000.0) / 10000.0;
            NEXT;
        L_CONCAT:
            // The in-place append covers s := s + t. When C is also A, appending could read from
            // the buffer being grown, so a new string is built instead.
            if (A == B && A != C) {
                strAppend(R[A], strView(R[C].s));
            } else {
                StrRep *n = strConcat(strView(R[B].s), strView(R[C].s));
                void *old = R[A].p;
                R[A].s = n;
                release(old);
            }
            NEXT;
        L_APPENDIND:
            strAppend(*R[A].ref, strView(R[B].s));
            NEXT;
        L_C2S: {
            // Only the low 8 bits of the code are kept.
            const char ch = char(R[B].i);
            StrRep *n = strMake(std::string_view(&ch, 1));
            void *old = R[A].p;
            R[A].s = n;
            release(old);
            NEXT;
        }
        L_SCHAR: {
            const StrRep *s = R[B].s;
            const int64_t i = R[C].i;
            // String indexes start at 1, so index i reads data[i - 1]. The character is returned
            // as an unsigned byte, 0..255.
            if (i < 1 || i > strLen(s))
                rtStringIndexError(i, strLen(s));
            R[A].i = uint8_t(s->data[i - 1]);
            NEXT;
        }
        L_SETCH:
        L_SETCHI: {
            // SETCH writes to a register's string, and SETCHI writes to the string a reference
            // points to.
            Cell &c = pc->op == OP_SETCH ? R[A] : *R[A].ref;
            const int64_t i = R[B].i;
            if (i < 1 || i > strLen(c.s))
                rtStringIndexError(i, strLen(c.s));
            // The write goes to the rep that strUnique returns for the cell, not to the rep that
            // was read.
            strUnique(c)->data[i - 1] = char(R[C].i);
            NEXT;
        }
        L_SLEN:
            R[A].i = strLen(R[B].s);
            NEXT;
        L_ALEN:
            R[A].i = arrLen(R[B].a);
            NEXT;
        L_GETE: {
            const ArrRep *a = R[B].a;
            const int64_t i = R[C].i;
            // Array indexes here are zero-based. The declared low bound appears only in error
            // messages, through faultDetail.
            VGC_CHECK_INDEX(a, i);
            R[A] = a->data[i];
            NEXT;
        }
        L_GETEM: {
            const ArrRep *a = R[B].a;
            const int64_t i = R[C].i;
            VGC_CHECK_INDEX(a, i);
            assignManaged(R[A], a->data[i].p);
            NEXT;
        }
        L_SETE: {
            ArrRep *a = R[A].a;
            const int64_t i = R[B].i;
            VGC_CHECK_INDEX(a, i);
            a->data[i] = R[C];
            NEXT;
        }
        L_SETEMC: {
            ArrRep *a = R[A].a;
            const int64_t i = R[B].i;
            VGC_CHECK_INDEX(a, i);
            assignManaged(a->data[i], R[C].p);
            NEXT;
        }
        L_SETEMM: {
            ArrRep *a = R[A].a;
            const int64_t i = R[B].i;
            VGC_CHECK_INDEX(a, i);
            moveManaged(a->data[i], R[C]);
            NEXT;
        }
        L_ADDRE: {
            ArrRep *a = R[B].a;
            const int64_t i = R[C].i;
            VGC_CHECK_INDEX(a, i);
            R[A].ref = &a->data[i];
            NEXT;
        }
        L_GETF:
            // Field access uses a constant cell offset with no nil check.
            R[A] = R[B].a->data[C];
            NEXT;
        L_GETFM:
            assignManaged(R[A], R[B].a->data[C].p);
            NEXT;
        L_SETF:
            R[A].a->data[B] = R[C];
            NEXT;
        L_SETFMC:
            assignManaged(R[A].a->data[B], R[C].p);
            NEXT;
        L_SETFMM:
            moveManaged(R[A].a->data[B], R[C]);
            NEXT;
        L_ADDRF:
            R[A].ref = &R[B].a->data[C];
            NEXT;
        L_BLKNEW: {
            // A new block of C cells using descriptor B.
            ArrRep *n = arrAlloc(f->mod->descs[size_t(B)], C, HK_ARR);
            void *old = R[A].p;
            R[A].a = n;
            release(old);
            NEXT;
        }
        L_BLKCOPY:
            blockCopyInto(R[A].a, R[B].a);
            NEXT;
        L_BLKCLONE: {
            ArrRep *n = R[B].a ? blockClone(R[B].a) : nullptr;
            void *old = R[A].p;
            R[A].a = n;
            release(old);
            NEXT;
        }
        L_BLKCOPYI:
            blockCopyInto(R[A].ref->a, R[B].a);
            NEXT;
        L_BLKINIT:
            arrSetLength(*R[A].ref, f->mod->descs[size_t(C)], R[B].i);
            NEXT;
        L_INSET: {
            const int64_t v = R[C].i;
            // A set is a bitmap in 64-bit cells: value v sits in cell v >> 6, bit v & 63. Example:
            // 70 is cell 1, bit 6. Values outside 0..kSetMax are never members, and SETINCL and
            // SETEXCL ignore them.
            R[A].i = v >= 0 && v <= kSetMax && ((R[B].a->data[v >> 6].i >> (v & 63)) & 1);
            NEXT;
        }
        L_SETINCL: {
            const int64_t v = R[B].i;
            if (v >= 0 && v <= kSetMax)
                R[A].a->data[v >> 6].i |= int64_t(1) << (v & 63);
            NEXT;
        }
        L_SETEXCL: {
            const int64_t v = R[B].i;
            if (v >= 0 && v <= kSetMax)
                R[A].a->data[v >> 6].i &= ~(int64_t(1) << (v & 63));
            NEXT;
        }
        L_SETRANGE: {
            // The range is clamped to 0..kSetMax. If lo > hi, no bit is set.
            const int64_t lo = std::max<int64_t>(0, R[B].i), hi = std::min<int64_t>(kSetMax, R[C].i);
            for (int64_t v = lo; v <= hi; ++v)
                R[A].a->data[v >> 6].i |= int64_t(1) << (v & 63);
            NEXT;
        }
        L_SETUNION:
        L_SETDIFF:
        L_SETINTER: {
            const ArrRep *x = R[B].a, *y = R[C].a;
            // The result is a new block with the left operand's descriptor. Its bits are combined
            // cell by cell, following the opcode.
            ArrRep *n = arrAlloc(x->td, kSetCells, HK_BLK);
            for (int k = 0; k < kSetCells; ++k)
                n->data[k].i = pc->op == OP_SETUNION ? (x->data[k].i | y->data[k].i)
                             : pc->op == OP_SETDIFF  ? (x->data[k].i & ~y->data[k].i)
                                                     : (x->data[k].i & y->data[k].i);
            void *old = R[A].p;
            R[A].a = n;
            release(old);
            NEXT;
        }
        L_SETEQ: {
            const ArrRep *x = R[B].a, *y = R[C].a;
            bool eq = true;
            for (int k = 0; k < kSetCells; ++k)
                eq = eq && x->data[k].i == y->data[k].i;
            R[A].i = eq;
            NEXT;
        }
        L_SETLE: {
            const ArrRep *x = R[B].a, *y = R[C].a;
            bool le = true;
            for (int k = 0; k < kSetCells; ++k)
                le = le && (x->data[k].i & ~y->data[k].i) == 0;
            R[A].i = le;
            NEXT;
        }
        L_CALL:
            // The callee's frame starts at R + A, so values the caller placed from slot A on
            // become its parameters. The record saved on ciTop holds the return pc, base, function
            // and globals that RET restores.
            g = f->mod->funcs[size_t(B)];
        do_call: {
            if (__builtin_expect(g_interrupted.load(std::memory_order_relaxed), 0))
                throwInterrupted();
            Cell *nb = R + A;
            // Stack or call-record exhaustion becomes an EStackOverflow that scripts can catch.
            if (__builtin_expect(nb + g->nslots + kFrameHeadroom > stackEnd || ciTop == ciEnd, 0))
                rtFail(ErrStackOverflow, "EStackOverflow", "Stack overflow");
            for (int sl : g->entryNil)
                nb[sl].p = nullptr;
            if (__builtin_expect(!g->blockLocals.empty(), 0))
                for (auto &[slot, desc] : g->blockLocals)
                    nb[slot].a = blockNew(desc);
            *ciTop++ = CallInfo{pc + 1, R, f, G};
            f = g;
            R = nb;
            G = g->gb;
            code = g->active;
            K = g->kb;
            pc = code;
            goto *pc->h;
        }
        L_CALLN:
            g = f->mod->funcs[size_t(B)];
        do_calln: {
            // Native and host routines work on the caller's registers in place. The stack top and
            // current frame are published for them first.
            Cell *args = R + A;
            top = R + f->nslots;
            curFunc = f;
            curBase = R;
            if (g->native)
                g->native(*this, args);
            else
                callHostFunction(*this, g, args);
            // Managed arguments are released and set to nil afterwards, so the caller's registers
            // hold no leftover references.
            for (int s : g->managedArgs) {
                void *old = args[s].p;
                args[s].p = nullptr;
                release(old);
            }
            NEXT;
        }
        L_CALLV: {
            // A procedure variable holds a Func pointer. The kind of routine decides which call
            // path runs.
            g = static_cast<Func *>(R[B].p);
            if (!g)
                rtFail(ErrNilAccess, "EAccessViolation", "Access violation: nil procedure called");
            if (g->native || g->hostIndex >= 0)
                goto do_calln;
            goto do_call;
        }
        L_LDFUNC:
            R[A].p = f->mod->funcs[size_t(B)];
            NEXT;
        L_RET: {
            for (int sl : f->managedSlots)
                release(R[sl].p);
            // Frames are small: plain stores beat a call to memset.
            for (Cell *p = R + f->zeroFrom, *e = R + f->nslots; p < e; ++p) {
                p->i = 0;
                // The empty asm ties p to a register, so the compiler cannot merge the loop into a
                // memset.
                asm("" : "+r"(p));
            }
            const CallInfo ci = *--ciTop;
            // A null pc is the sentinel pushed on entry: the outermost frame of this invocation
            // has returned.
            if (!ci.pc)
                return;
            f = ci.f;
            R = ci.base;
            G = ci.gbase;
            code = f->active;
            K = f->kb;
            pc = ci.pc;
            goto *pc->h;
        }
        L_TRY:
            // Records the call depth, the continuation and exception stack sizes, the handler
            // address, and the frame to restore. B = 1 marks a finally block.
            handlers.push_back(Handler{depth(), conts.size(), excStack.size(), code + A, R, f, G, B == 1});
            NEXT;
        L_POPTRY:
            handlers.pop_back();
            NEXT;
        L_PUSHCONT:
            // A continuation for ENDFIN: an instruction index, or -1 to fall through.
            conts.push_back(A);
            NEXT;
        L_ENDFIN: {
            // -2 means the block was entered by an exception. With A = 1 a pending exception is
            // freed, and the run goes on past the block. Otherwise -1 falls through, -2 rethrows
            // the exception with its first position kept, and an index resumes at that target.
            const int64_t c = conts.back();
            conts.pop_back();
            if (A == 1) {
                if (c == -2) {
                    const int64_t h = excStack.back();
                    excStack.pop_back();
                    freeObject(h);
                }
                NEXT;
            }
            if (c == -1)
                NEXT;
            if (c == -2) {
                const int64_t h = excStack.back();
                excStack.pop_back();
                throw ScriptThrow{h, true};
            }
            JUMP(c);
        }
        L_RAISE: {
            const int64_t h = R[A].i;
            // Raising nil or a freed object is an access violation.
            if (!object(h))
                rtFail(ErrNilAccess, "EAccessViolation", "Access violation");
            throw ScriptThrow{h};
        }
        L_RERAISE: {
            const int64_t h = excStack.back();
            excStack.pop_back();
            throw ScriptThrow{h};
        }
        L_EXCIS: {
            ObjRec *o = object(excStack.back());
            // Tests the current exception against class B, as an exception clause for a given type
            // does.
            R[A].i = o && o->cls->derivesFrom(f->mod->classes[size_t(B)]);
            NEXT;
        }
        L_EXCGET:
            R[A].i = excStack.back();
            NEXT;
        L_EXCDONE: {
            // The handler is finished, so the exception object is freed.
            const int64_t h = excStack.back();
            excStack.pop_back();
            freeObject(h);
            NEXT;
        }
        L_OBJIS: {
            ObjRec *o = object(R[B].i);
            R[A].i = o && o->cls->derivesFrom(f->mod->classes[size_t(C)]);
            NEXT;
        }
        L_OBJAS: {
            const int64_t h = R[B].i;
            // nil passes through unchanged. A freed handle is an access violation, and a live
            // object of the wrong class raises EInvalidCast.
            if (h) {
                ObjRec *o = object(h);
                if (!o)
                    rtFail(ErrNilAccess, "EAccessViolation", "Object is nil, or type differs");
                if (!o->cls->derivesFrom(f->mod->classes[size_t(C)]))
                    rtFail(ErrInvalidOp, "EInvalidCast", "Invalid class typecast");
            }
            R[A].i = h;
            NEXT;
        }
        L_GETP: {
            PropDef *p = f->mod->props[size_t(C)];
            // The next instruction's a field names the index register, or is negative for none.
            // The extra ++pc skips that instruction.
            const int idx = pc[1].a;
            top = R + f->nslots;
            curFunc = f;
            curBase = R;
            getHostProp(*this, p, R[A], R[B].i, idx >= 0 ? &R[idx] : nullptr);
            ++pc;
            NEXT;
        }
        L_SETP: {
            PropDef *p = f->mod->props[size_t(B)];
            const int idx = pc[1].a;
            top = R + f->nslots;
            curFunc = f;
            curBase = R;
            setHostProp(*this, p, R[A].i, idx >= 0 ? &R[idx] : nullptr, R[C]);
            ++pc;
            NEXT;
        }
        L_CALLM: {
            MethodDef *m = f->mod->methods[size_t(B)];
            top = R + f->nslots;
            curFunc = f;
            curBase = R;
            // C holds the class index plus one, so 0 means no class. Parameters start at slot A +
            // 2.
            callHostMethod(*this, m, R + A, C ? f->mod->classes[size_t(C - 1)] : nullptr);
            for (size_t i = 0; i < m->sig->params.size(); ++i) {
                const Param &p = m->sig->params[i];
                // Only managed parameters passed by value are released. Var and out parameters
                // belong to the caller.
                if (p.mode != PMode::Var && p.mode != PMode::Out && p.type->isManaged()) {
                    Cell &c = R[A + 2 + int(i)];
                    void *old = c.p;
                    c.p = nullptr;
                    release(old);
                }
            }
            NEXT;
        }
        L_LDNIL:
            R[A].i = 0;
            NEXT;
        L_HALT:
            // StopRun takes the catch-all path, which leaves every frame of this invocation.
            throw StopRun{};
        } catch (RtError &e) {
            // The faulting pc gives the source position. Comparing code with f->code tells
            // faultDetail which note list applies.
            curPos = f->posActive[pc - code];
            curFunc = f;
            excObj = makeException(e.cls.c_str(), e.msg);
            object(excObj)->detail = faultDetail(f, code == f->code.data(), size_t(pc - code), e);
        } catch (ScriptThrow &t) {
            // A located exception already had its position recorded, for example by a callee's
            // execute or by ENDFIN, so that position is kept.
            if (!t.located) {
                curPos = f->posActive[pc - code];
                curFunc = f;
            }
            excObj = t.obj;
        } catch (std::bad_alloc &) {
            curPos = f->posActive[pc - code];
            curFunc = f;
            // Running out of memory becomes an exception object that scripts can catch.
            excObj = makeException("EOutOfMemory", "Out of memory");
        } catch (...) {
            // During the hook, STMT has already set the position.
            if (!inHook) {
                curPos = f->posActive[pc - code];
                curFunc = f;
            }
            // Stop, host abort or a C++ failure: leave every frame of this invocation.
            for (;;) {
                finalizeFrame(f, R);
                if (f->resultManaged)
                    release(R[0].p), R[0].p = nullptr;
                const CallInfo ci = *--ciTop;
                if (!ci.pc)
                    break;
                f = ci.f;
                R = ci.base;
            }
            // Handlers of frames that no longer exist are dropped. Handlers of outer invocations
            // stay.
            while (!handlers.empty() && handlers.back().ciDepth >= entryDepth)
                handlers.pop_back();
            throw;
        }
        curBase = R;
        // A script exception: find the innermost handler of this invocation.
        if (!handlers.empty() && handlers.back().ciDepth >= entryDepth) {
            const Handler hd = handlers.back();
            handlers.pop_back();
            // Frames deeper than the handler's are finalized and popped, releasing their managed
            // values.
            while (depth() > hd.ciDepth) {
                finalizeFrame(f, R);
                if (f->resultManaged)
                    release(R[0].p), R[0].p = nullptr;
                const CallInfo ci = *--ciTop;
                f = ci.f;
                R = ci.base;
            }
            f = hd.f;
            R = hd.base;
            G = hd.gbase;
            conts.resize(hd.contDepth);
            // Exceptions pending inside the handler's block are freed. The one now raised is
            // skipped, because it may be the same object raised again.
            while (excStack.size() > hd.excDepth) {
                const int64_t h = excStack.back();
                excStack.pop_back();
                if (h != excObj)
                    freeObject(h);
            }
            excStack.push_back(excObj);
            // A finally block runs with continuation -2, so its ENDFIN raises the exception again.
            if (hd.isFinally)
                conts.push_back(-2);
            code = f->active;
            K = f->kb;
            pc = hd.target;
            continue;
        }
        // No handler here: every frame down to the sentinel is unwound. The exception is then
        // rethrown marked as located, so the caller keeps its position.
        for (;;) {
            finalizeFrame(f, R);
            if (f->resultManaged)
                release(R[0].p), R[0].p = nullptr;
            const CallInfo ci = *--ciTop;
            if (!ci.pc)
                break;
            f = ci.f;
            R = ci.base;
        }
        throw ScriptThrow{excObj, true};
    }
#undef A
#undef VGC_FLOAT_OP
#undef VGC_CHECK_INDEX
#undef B
#undef C
#undef NEXT
#undef JUMP
}

} // namespace vgc::pascal
