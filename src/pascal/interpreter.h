#pragma once

// Embedded interpreter for the Delphi-style Pascal dialect that scripts are written in.
// Compile once, run the main block many times (globals keep their values), a hook before
// every statement, native functions and classes registered by their declaration text.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vgc::pascal {

enum ErrorCode : int {
    ErrNone = 0,
    ErrSyntax = 1,          // malformed source
    ErrUnknownIdentifier,
    ErrTypeMismatch,
    ErrDuplicate,           // identifier declared twice
    ErrUnitNotFound,
    ErrCompile,             // other semantic errors
    ErrException = 20,      // an uncaught exception raised by the script
    ErrDivByZero,
    ErrRange,               // index or range out of bounds
    ErrConvert,             // invalid text to number/date conversion
    ErrNilAccess,           // nil or freed object, or an object of another class
    ErrStackOverflow,
    ErrOutOfMemory,
    ErrInvalidOp,           // anything else that cannot be carried out
    ErrCouldNotCall,
    ErrCustom = 40,         // host error with its own message
    ErrExit = 41,           // returned by the statement hook: end the run without an error
};

struct Error
{
    int code = ErrNone;
    int pos = 0;            // character offset in the module's text
    std::string module;     // "MAIN" or the unit's name
    std::string message;
};

// The message the interpreter uses for a code.
std::string errorText(int code);

// Codes of errors found while compiling: their position is where the fault lies, so a
// column means something (a run-time error's position is the start of its statement).
inline bool isCompileError(int code) { return code > ErrNone && code < ErrException; }

// Where an offset lies in a text: 1-based line and column. The column counts characters,
// a UTF-8 sequence being one, as an editor shows them.
struct TextPlace
{
    int line = 1;
    int column = 1;
};
TextPlace textPlace(std::string_view text, int pos);

enum class VarType { Integer, String, Real, Boolean, Other };

struct VariableInfo
{
    VarType type = VarType::Other;
    int64_t intValue = 0;
    double realValue = 0;
    bool boolValue = false;
    std::string text;
};

// One argument or result of a native function as the host sees it. A Variant reports and
// converts what it holds (Other when empty or Null); the setters store a value of their kind.
class Value
{
public:
    Value(void *vm, const void *type, void *cell) : m_vm(vm), m_type(type), m_cell(cell) {}
    VarType type() const;
    int64_t toInt() const;
    double toReal() const;
    bool toBool() const;
    std::string toString() const;
    void *object() const; // host pointer of an object, nullptr for nil (or a freed object)
    bool isNil() const;

    void setInt(int64_t v);
    void setReal(double v);
    void setBool(bool v);
    void setString(std::string_view v);
    // An object result. With `owned` the interpreter destroys `host` through its class when
    // the script frees it or the run data is released; an object it already knows keeps its handle.
    void setObject(void *host, std::string_view className, bool owned = true);
    void setNil();
    // The script's handle of an object, for a host that keeps objects it does not own; a
    // handle of a freed object later reads as nil.
    int64_t handle() const;
    void setHandle(int64_t h);

private:
    friend class Interpreter;
    void *m_vm;
    const void *m_type;
    void *m_cell;
};

class Interpreter;

// Bounds of a run, so that endless recursion or a value grown without end ends the script with
// "Stack overflow" or "Out of memory" instead of taking the program down. Normal scripts stay
// far below the defaults.
struct RunLimits
{
    int callDepth = 100000;                 // nested calls of script routines
    int64_t memoryBytes = int64_t(1) << 30; // strings, arrays, records and variants; 0: no ceiling
};

// Ends every run of the process at its next statement, loop turn or call with the error
// "Interrupted", and runs started later too, until clearInterrupt(). Safe in a signal handler.
void interruptRuns();
void clearInterrupt();
// Whether interruptRuns() is in force; safe from any thread.
bool runsInterrupted();

// Thrown by host code (class members, native routines) to raise a script exception of the
// named class (Exception when empty), which the script can catch.
struct ScriptException : std::runtime_error
{
    ScriptException(const std::string &message, std::string exceptionClass = "Exception")
        : std::runtime_error(message), className(std::move(exceptionClass))
    {
    }
    std::string className;
};

// A native routine: upper-case name, arguments (var ones writable), result (nullptr for a
// procedure). Returns 0, or an error code; ErrCustom stops the script with `message`.
using NativeFunction = std::function<int(const std::string &name, std::vector<Value> &args, Value *result, std::string &message)>;

// The statement hook: offset of the statement about to run. 0 continues, ErrExit stops.
using StatementHook = std::function<int(Interpreter &, int pos)>;
// The uses hook: "SYSTEM" first, then each unit of `uses` (the names of the usual run-time
// library units, SysUtils, Classes, Math, StrUtils, ..., are accepted without asking).
// 0 or an error code.
using UsesHook = std::function<int(Interpreter &, const std::string &unitName)>;
// The include hook, for {$I NAME} and {$INCLUDE NAME}: `from` names the text the directive is
// in (the module's name, or what the hook gave as `resolved` for an include). Fills `text` and
// `resolved`, the name under which errors, the statement hook and currentModuleName() report
// positions in that text (offsets into it). False when the file cannot be read or is not
// allowed: a compile error. Without a hook every include fails.
using IncludeHook = std::function<bool(Interpreter &, const std::string &name, const std::string &from, std::string &text, std::string &resolved)>;

// Files the standard classes read or write (TStringList.LoadFromFile, the XML document's
// LoadFromFile and SaveToFile).
enum class FileAccess { Read, Write };
// The host's answer for one file: Allow, with `path` replaced by the one to use; Skip, a write
// left undone (a dry run) that the routine reports as done; Refuse, a script error (EInOutError)
// with the host's message.
enum class FileVerdict { Allow, Skip, Refuse };
using FileGuard = std::function<FileVerdict(FileAccess access, std::string &path, std::string &message)>;

// One native routine as registered: its parameters' and result's kinds, for tests and fuzzers
// that call every routine. Kinds: Integer, Real, String, Char, Boolean, Enum, Array (dynamic or
// open), Object, Variant, Pointer, Other; an empty result kind for a procedure.
struct RoutineInfo
{
    struct Param
    {
        std::string kind, typeName;
        bool byRef = false;
    };
    std::string name;
    std::vector<Param> params;
    std::string result;
};

// A native class: members are added by their declaration texts (stringlist.cpp and
// xmlclasses.cpp bind real classes this way). A member fails by throwing ScriptException
// (a script exception the script can catch) or by returning an error code.
struct ClassDef
{
    std::string name, baseName;
    std::function<void *(void *owner)> create; // for Create; `owner` is the owner argument's host pointer
    std::function<void(void *)> destroy;
    bool createTakesOwner = false;
    using Getter = std::function<int(void *self, Value &out)>;
    using Setter = std::function<int(void *self, const Value &in)>;
    using IndexedGetter = std::function<int(void *self, const Value &index, Value &out)>;
    using IndexedSetter = std::function<int(void *self, const Value &index, const Value &in)>;
    using Method = std::function<int(void *self, std::vector<Value> &args, Value *result, std::string &message)>;
    struct Prop
    {
        std::string decl;
        Getter get;
        Setter set;
        IndexedGetter iget;
        IndexedSetter iset;
        bool isDefault = false;
    };
    struct Meth
    {
        std::string decl;
        Method fn;
    };
    struct Event
    {
        std::string name, typeName;
    };
    std::vector<Prop> props;
    std::vector<Meth> methods;
    std::vector<Event> events;

    // "property Count: Integer", getter, optional setter
    ClassDef &property(std::string_view decl, Getter get, Setter set = {});
    // "property Strings[Index: Integer]: string", indexed accessors; the default property of the class when isDefault
    ClassDef &indexedProperty(std::string_view decl, IndexedGetter get, IndexedSetter set = {}, bool isDefault = false);
    // "function IndexOf(S: string): Integer;"
    ClassDef &method(std::string_view decl, Method fn);
    // an event property that takes a script procedure of the given procedural type
    ClassDef &event(std::string_view name, std::string_view typeName);
};

class Interpreter
{
public:
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter &) = delete;
    Interpreter &operator=(const Interpreter &) = delete;

    void setStatementHook(StatementHook hook);
    void setUsesHook(UsesHook hook);
    void setIncludeHook(IncludeHook hook);
    // Without a guard every file is allowed (standalone programs).
    void setFileGuard(FileGuard guard);
    // For host routines and classes: the guard's verdict on `path` (which it may rewrite);
    // a refusal throws ScriptException of class EInOutError with the guard's message.
    FileVerdict checkFile(FileAccess access, std::string &path) const;
    // Console routines (Write, WriteLn, ReadLn) for standalone programs.
    void setConsole(std::function<void(std::string_view)> write, std::function<bool(std::string &)> readLine);
    // Texts of dates and times in the user's format; both default to ISO forms.
    void setDateFormatter(std::function<std::string(double dateTime, int what)> format,
                          std::function<bool(std::string_view text, int what, double &out)> parse);

    // Parses and compiles; the globals are created here and keep their values between runs.
    bool compile(std::string_view source, std::string_view moduleName = "MAIN");
    bool run();
    void releaseRunData();
    // Stops a run from outside the hook's return value (e.g. from a native routine).
    void requestStop();
    // Apply from the next run on (false while a run is in progress). The memory ceiling counts
    // every script value held on the calling thread while this interpreter runs.
    bool setRunLimits(const RunLimits &limits);
    RunLimits runLimits() const;

    const Error &error() const;
    void setError(int code, std::string message, int pos = -1);

    // Registration, valid inside the uses hook or before compile.
    bool registerFunction(std::string_view declaration, NativeFunction fn);
    bool registerConstant(std::string_view name, std::string_view typeName, std::string_view value);
    bool registerConstantInt(std::string_view name, int64_t value);
    ClassDef *registerClass(std::string_view name, std::string_view baseName);
    ClassDef *findClass(std::string_view name) const;
    // What the host registered, persistent and in the last compile, in order of registration
    // (for references of a host's API). Valid until the next compile.
    struct HostDeclarations
    {
        std::vector<std::string> routines; // the declarations as registered
        struct Constant
        {
            std::string name, typeName, value;
        };
        std::vector<Constant> constants;
        std::vector<const ClassDef *> classes;
    };
    HostDeclarations hostDeclarations() const;
    // Adds a separately compiled unit so the script can call it.
    bool attachUnit(std::shared_ptr<Interpreter> unit);

    // Variable by name: locals of the routine paused in (while in the hook) first, then globals.
    bool lookupVariable(std::string_view name, VariableInfo &out) const;
    // The native routines the compiled program can call: standard ones and the host's. A compile
    // reads a native's declaration only when the program names it, so list after a compile with
    // setParseAllDeclarations(true), which also checks every declaration the host registered.
    std::vector<RoutineInfo> routines() const;
    void setParseAllDeclarations(bool on);
    // Calls a script procedure by name (no arguments) after compile.
    bool callProcedure(std::string_view name);
    // Runs the script procedure assigned to an event property of a host object (Sender is the
    // object). False when none is assigned. Call it from inside a native member while the script runs.
    // `before` sets the arguments after Sender, `after` reads them back (var parameters).
    bool fireEvent(void *host, std::string_view eventName,
                   const std::function<void(std::vector<Value> &args)> &before = {},
                   const std::function<void(std::vector<Value> &args)> &after = {});
    // Calls the script routine a procedural argument of a native member holds; `before` sets
    // its arguments, `after` reads its result. False when the argument holds no top-level routine.
    bool callRoutine(const Value &routine, const std::function<void(std::vector<Value> &args)> &before,
                     const std::function<void(const Value &result)> &after = {});
    std::string moduleName() const;
    // Module of the statement being run (in the hook), else of the compiled program.
    std::string currentModuleName() const;
    void setErrorModule(std::string module);

    struct Impl;
    Impl *impl() const { return m_impl.get(); }

private:
    std::unique_ptr<Impl> m_impl;
};

std::string version();

} // namespace vgc::pascal
