#pragma once

#include "pascal/compiler.h"

#include <atomic>

namespace vgc::pascal {

// Runs of the interpreter loop inside one another. Script calls never nest VM::execute (their
// frames live on the cell stack), but a native routine, host method or event that calls back
// into the script starts a new execute() on the C++ stack, and that script may call the host
// again. 64 such levels are far more than any real chain of callbacks, and keep a runaway chain
// (an event handler that fires its own event) well inside a thread's C++ stack.
constexpr int kMaxRunNesting = 64;
// A callback's frame starts this many cells above the running frame (`VM::top`): the gap keeps
// the frame it interrupts, and the cells a native routine is still using, out of its way.
constexpr int kCallbackGap = 8;
// Cells that must stay free above every frame entered: a callback's caller writes its arguments
// at top + kCallbackGap before execute() checks the callback's own frame, so that first write
// must never fall off the stack.
constexpr int kFrameHeadroom = 2 * kCallbackGap;

struct CallInfo
{
    const Ins *pc;
    Cell *base;
    Func *f;
    Cell *gbase;
};

struct Handler
{
    size_t ciDepth;
    size_t contDepth;
    size_t excDepth;
    const Ins *target;
    Cell *base;
    Func *f;
    Cell *gbase;
    bool isFinally;
};

// Ends a run without an error (statement hook or host stop request).
struct StopRun
{
};

// A host error that stops the script without passing through its handlers.
struct HostAbort
{
    int code;
    std::string message;
};

struct HostFunc
{
    std::string upper;
    NativeFunction fn;
};

struct VM
{
    Interpreter *owner = nullptr;
    Interpreter::Impl *impl = nullptr;
    std::vector<Cell> stackStore;
    Cell *stack = nullptr;
    Cell *stackEnd = nullptr;
    Cell *top = nullptr; // first free cell above the running frame, for callbacks
    struct FreeDeleter
    {
        void operator()(void *p) const { std::free(p); }
    };
    std::unique_ptr<CallInfo, FreeDeleter> callStore;
    size_t callLimit = RunLimits{}.callDepth;
    CallInfo *ciBase = nullptr, *ciTop = nullptr, *ciEnd = nullptr;
    size_t depth() const { return size_t(ciTop - ciBase); }
    std::vector<Handler> handlers;
    std::vector<int64_t> conts;
    std::vector<int64_t> excStack;
    std::vector<ObjRec> objs;
    std::vector<uint32_t> freeObjs;
    std::unordered_map<void *, int64_t> hostObjects;
    int curPos = 0;
    Func *curFunc = nullptr;
    Cell *curBase = nullptr;
    bool hookSet = false;
    bool stopRequested = false;
    bool inHook = false;
    int nesting = 0;
    uint64_t randSeed = 0x2545F4914F6CDD1DULL;

    void init(size_t cells);
    // False while a run is in progress.
    bool setCallLimit(size_t calls);
    // Runs f with its frame at base until it returns.
    void execute(Func *f, Cell *base);
    void finalizeFrame(Func *f, Cell *base);

    // objects
    int64_t newObject(ClassInfo *cls, void *host, bool ownedByHost = false);
    ObjRec *object(int64_t h); // nullptr for nil or freed
    ObjRec &checkedObject(int64_t h, ClassInfo *cls);
    void freeObject(int64_t h);
    void freeAllObjects();
    int64_t makeException(const char *cls, const std::string &msg);
    int64_t findHostObject(void *host);

    [[noreturn]] void throwError(int code, const char *cls, std::string msg);
};

inline uint32_t objIndex(int64_t h) { return uint32_t(h & 0xffffffff) - 1; }
inline uint32_t objGen(int64_t h) { return uint32_t(uint64_t(h) >> 32); }
inline int64_t objHandle(uint32_t idx, uint32_t gen) { return int64_t((uint64_t(gen) << 32) | (idx + 1)); }

class Compiler;

struct Interpreter::Impl
{
    Interpreter *self = nullptr;
    StatementHook hook;
    UsesHook usesHook;
    IncludeHook includeHook;
    FileGuard fileGuard;
    std::function<void(std::string_view)> write;
    std::function<bool(std::string &)> readLine;
    std::function<std::string(double, int)> dateFormat;
    std::function<bool(std::string_view, int, double &)> dateParse;
    Error err;
    VM vm;
    std::unique_ptr<Module> mod;
    RunLimits limits;
    bool compiled = false;
    bool globalsLive = false;
    bool initialized = false; // a unit's initialization has run

    // registrations: persistent ones and those made during one compile's SYSTEM step
    struct Reg
    {
        std::string decl;
        int hostIndex;
    };
    std::vector<HostFunc> hostFuncs;
    std::deque<Reg> regs; // a deque: compiled routines point into the texts
    struct ConstReg
    {
        std::string name, type, value;
    };
    std::vector<ConstReg> constRegs;
    std::vector<std::unique_ptr<ClassDef>> classDefs;
    // what the SYSTEM step of the uses hook registers again at every compile
    std::deque<Reg> compileRegs;
    std::vector<ConstReg> compileConstRegs;
    std::vector<std::unique_ptr<ClassDef>> compileClassDefs;
    size_t persistentHostFuncs = 0;
    bool parseAllDeclarations = false;
    std::vector<std::shared_ptr<Interpreter>> units;
    Compiler *compiling = nullptr;
    std::unordered_map<std::string, Sym> exported; // a unit's interface

    // compile-time objects that live as long as the compiled code
    std::deque<Type> types;
    std::deque<Signature> sigs;
    std::deque<Func> funcs;
    std::deque<TypeDesc> descs;
    std::deque<ClassInfo> classes;
    std::vector<StrRep *> immortals;
    std::vector<ArrRep *> constBlocks;
    Cell formatSettings{}; // the script's FormatSettings record (FS_ cells)

    ~Impl();
    void resetCompiled();
    void releaseGlobals();
};

extern std::atomic<bool> g_interrupted;
[[noreturn]] void throwInterrupted();

// The memory ceiling of a run, for as long as the run lasts.
struct HeapCeiling
{
    int64_t saved;
    explicit HeapCeiling(int64_t bytes) : saved(t_heap.limit) { t_heap.limit = bytes; }
    ~HeapCeiling() { t_heap.limit = saved; }
    HeapCeiling(const HeapCeiling &) = delete;
    HeapCeiling &operator=(const HeapCeiling &) = delete;
};

// Cells of the FormatSettings record.
enum FormatSettingsCell {
    FS_DECIMAL, FS_THOUSAND, FS_DATESEP, FS_TIMESEP, FS_SHORTDATE, FS_LONGDATE, FS_SHORTTIME, FS_LONGTIME, FS_COUNT
};
void resetFormatSettings(Cell &c, const TypeDesc *desc);
// The separators and formats in force for the run of this VM.
char decimalSeparator(const VM &vm);
char thousandSeparator(const VM &vm);
// A number written with '.' and ',' in the script's separators.
std::string localNumber(const VM &vm, std::string s);

// Date helpers of the standard routines, shared with the date steps of DateUtils.
bool scriptEncodeDate(int64_t y, int64_t m, int64_t d, double &out);
void scriptDecodeDate(double dt, int64_t &y, int64_t &m, int64_t &d);
void scriptDecodeTime(double dt, int64_t &h, int64_t &mi, int64_t &s, int64_t &ms);
bool scriptDateParse(VM &vm, std::string_view text, int what, double &out);
std::string formatSetting(const VM &vm, int cell);
bool scriptDateFormatSet(const VM &vm, int what);
std::string scriptFormat(const VM &vm, std::string_view fmt, const ArrRep *args);
// Replaces the first or every occurrence, optionally ignoring case.
std::string replaceText(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase, bool all);

// The names of the TIFException values, in order.
inline constexpr const char *kScriptErrorNames[] = {
    "erNoError", "erCannotImport", "erInvalidType", "erInternalError", "erInvalidHeader", "erInvalidOpcode",
    "erInvalidOpcodeParameter", "erNoMainProc", "erOutOfGlobalVarsRange", "erOutOfProcRange", "erOutOfRange",
    "erOutOfStackRange", "erTypeMismatch", "erUnexpectedEof", "erVersionError", "erDivideByZero", "erMathError",
    "erCouldNotCallProc", "erOutofRecordRange", "erOutOfMemory", "erException", "erNullPointerException",
    "erNullVariantError", "erInterfaceNotSupported", "erCustomError",
};
enum ScriptError {
    erNoError = 0, erOutOfRange = 10, erTypeMismatch = 12, erDivideByZero = 15, erMathError = 16,
    erCouldNotCallProc = 17, erOutOfMemory = 19, erException = 20, erNullPointerException = 21,
    erNullVariantError = 22, erCustomError = 24,
};
// The error kind of an exception object, and the error code a run ends with when it is not caught.
int scriptErrorOf(const ObjRec *o);
int runErrorOf(const ObjRec *o);

// Registration from the standard library and from the host.
void registerStdlib(Compiler &c);
void registerTextRoutines(Compiler &c);
// After the classes: some of these take or give objects.
void registerUtilRoutines(Compiler &c);
void addNativeImpl(Compiler &c, const char *decl, NativeImpl fn, int hostIndex);
struct NativeDecl
{
    const char *decl;
    NativeImpl fn;
};
template<size_t N>
void addNatives(Compiler &c, const NativeDecl (&table)[N])
{
    for (const NativeDecl &e : table)
        addNativeImpl(c, e.decl, e.fn, -1);
}
bool compileModule(Interpreter::Impl &impl, std::string_view src, std::string_view name);
void prepareCode(Func *f);
// Chooses the code with or without statement marks for every routine the module reaches.
void activateCode(Module *m, bool withHook);

} // namespace vgc::pascal
