#pragma once

// Internal structures shared by the compiler, the VM and the standard routines.

#include "pascal/interpreter.h"
#include "pascal/lexer.h"
#include "pascal/rt.h"

#include <deque>
#include <map>
#include <memory>
#include <unordered_map>

namespace vgc::pascal {

// ---------------------------------------------------------------- instructions

#define VGC_PASCAL_OPS(X) \
    X(NOP) X(STMT) X(JMP) X(JT) X(JF) \
    X(JEQ) X(JNE) X(JLT) X(JLE) X(JGT) X(JGE) \
    X(JEQK) X(JNEK) X(JLTK) X(JLEK) X(JGTK) X(JGEK) \
    X(FORI) X(FORD) \
    X(MOV) X(LDI) X(LDK) X(MOVMC) X(MOVMM) X(LDS) X(CLR) \
    X(GETG) X(GETGM) X(SETG) X(SETGMC) X(SETGMM) \
    X(ADDRL) X(ADDRG) X(UPADDR) X(LINK) X(LINKUP) \
    X(LDIND) X(LDINDM) X(STIND) X(STINDMC) X(STINDMM) \
    X(ADD) X(SUB) X(MUL) X(IDIV) X(IMOD) X(NEG) X(ADDK) X(SUBK) X(MULK) X(IDIVK) X(IMODK) \
    X(ADD64) X(SUB64) X(MUL64) X(DIV64) X(MOD64) X(NEG64) X(ADDK64) \
    X(BAND) X(BOR) X(BXOR) X(BNOT) X(BNOT32) X(SHL) X(SHR) X(SHL64) X(SHR64) X(NOTB) \
    X(TR8S) X(TR8U) X(TR16S) X(TR16U) X(TR32S) X(TR32U) X(CHKR) \
    X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE) X(EQK) X(NEK) X(LTK) X(LEK) X(GTK) X(GEK) \
    X(ADDF) X(SUBF) X(MULF) X(DIVF) X(NEGF) X(I2F) X(F2S) X(F2C) \
    X(EQF) X(NEF) X(LTF) X(LEF) X(GTF) X(GEF) \
    X(CONCAT) X(APPENDIND) X(C2S) X(SCHAR) X(SETCH) X(SETCHI) X(SLEN) X(ALEN) \
    X(SEQ) X(SNE) X(SLT) X(SLE) X(SGT) X(SGE) \
    X(GETE) X(GETEM) X(SETE) X(SETEMC) X(SETEMM) X(ADDRE) \
    X(GETF) X(GETFM) X(SETF) X(SETFMC) X(SETFMM) X(ADDRF) \
    X(BLKNEW) X(BLKCOPY) X(BLKCLONE) X(BLKCOPYI) X(BLKINIT) \
    X(INSET) X(SETINCL) X(SETEXCL) X(SETRANGE) X(SETUNION) X(SETDIFF) X(SETINTER) X(SETEQ) X(SETLE) \
    X(CALL) X(CALLN) X(CALLV) X(LDFUNC) X(RET) \
    X(TRY) X(POPTRY) X(PUSHCONT) X(ENDFIN) X(RAISE) X(RERAISE) X(EXCIS) X(EXCGET) X(EXCDONE) \
    X(OBJIS) X(OBJAS) X(GETP) X(SETP) X(CALLM) X(LDNIL) X(HALT)

enum Op : uint16_t {
#define X(n) OP_##n,
    VGC_PASCAL_OPS(X)
#undef X
    OP__COUNT
};

struct Ins
{
    const void *h = nullptr; // handler address, filled before the first run
    int32_t a = 0, b = 0, c = 0;
    uint16_t op = OP_NOP;
};

// ---------------------------------------------------------------- types

enum class TK : uint8_t { Void, Int, Bool, Char, Enum, Real, Str, Set, Record, Array, DynArray, OpenArray, ConstArray, Proc, Class, Nil, Pointer, Variant };

enum class IntK : uint8_t { Integer, Int64, Cardinal, Byte, Word, ShortInt, SmallInt };
enum class RealK : uint8_t { Double, Single, Currency };

struct Type;
struct Signature;
struct ClassInfo;

struct Field
{
    std::string name, upper;
    Type *type = nullptr;
    int cell = 0;
};

struct Type
{
    TK kind = TK::Void;
    std::string name;
    int64_t lo = 0, hi = 0;          // ordinal bounds; static array index bounds
    IntK ik = IntK::Integer;
    RealK rk = RealK::Double;
    Type *base = nullptr;            // element / set element / subrange base
    Type *index = nullptr;           // static array index type
    std::vector<Field> fields;       // records
    std::vector<std::string> enumNames;
    Signature *sig = nullptr;        // procedural types
    ClassInfo *cls = nullptr;        // classes
    TypeDesc *desc = nullptr;        // block layout (record, static array, set) or dynarray element layout

    bool isOrdinal() const { return kind == TK::Int || kind == TK::Bool || kind == TK::Char || kind == TK::Enum; }
    bool isManagedRef() const { return kind == TK::Str || kind == TK::Variant || kind == TK::DynArray || kind == TK::OpenArray || kind == TK::ConstArray; }
    bool isBlock() const { return kind == TK::Record || kind == TK::Array || kind == TK::Set; }
    bool isManaged() const { return isManagedRef() || isBlock(); }
    CellDesc cellDesc() const
    {
        if (isManagedRef())
            return {CK_MANAGED, nullptr};
        if (isBlock())
            return {CK_BLOCK, desc};
        return {};
    }
};

enum class PMode : uint8_t { Value, Var, Const, Out };

struct Param
{
    std::string name, upper;
    Type *type = nullptr;
    PMode mode = PMode::Value;
    bool hasDefault = false;
    Cell def{};
    std::string defStr;
};

struct Signature
{
    std::vector<Param> params;
    Type *result = nullptr; // nullptr for procedures
    bool ofObject = false;
};

struct Module;
struct VM;
struct PropDef;
struct MethodDef;
struct ClassInfo;
using NativeImpl = void (*)(VM &vm, Cell *args);

struct LocalName
{
    std::string upper;
    int slot;
    Type *type;
    bool byRef;
};

struct Func
{
    std::string name, upper;
    Module *mod = nullptr;
    Signature *sig = nullptr;
    std::vector<Ins> code;
    int nslots = 1;
    int firstLocal = 1;          // first slot after the parameters and locals (temps start here)
    int paramEnd = 1;            // first slot after the parameters
    std::vector<int> managedSlots;
    std::vector<std::pair<int, const TypeDesc *>> blockLocals; // locals made at entry
    bool nested = false;
    int level = 1;
    bool defined = false;        // body compiled (forward declarations)
    bool prepared = false;
    int declPos = 0;
    std::vector<LocalName> locals;
    // Run form: the code with statement marks (hook set) or without them, and for each
    // instruction the offset of its statement, for error positions.
    std::vector<Ins> fast;
    std::vector<int> posCode, posFast;
    const Ins *active = nullptr;
    const int *posActive = nullptr;
    const Cell *kb = nullptr;
    Cell *gb = nullptr;
    std::vector<int> entryNil; // managed locals that must start as nil
    int zeroFrom = 1;
    // What a run-time error message names, by instruction (index into `code`, and into `fast`
    // for notesFast): the low bound of the static array an element instruction indexes, the
    // variable that holds the object of a member access.
    struct Note
    {
        int at;
        int64_t low;
        std::string name;
    };
    std::vector<Note> notes, notesFast;
    // natives
    NativeImpl native = nullptr;
    std::vector<int> managedArgs; // argument slots a native call releases afterwards
    int hostIndex = -1;          // registered host function
    // A native's declaration is parsed when a program first names it: most programs use a few
    // of the hundreds there are. Until then `sig` is null; `declScopes` is how many scopes were
    // visible when it was registered (its types are looked up there, not in the program).
    const char *pendingDecl = nullptr;
    size_t declScopes = 0;
    bool resultManaged = false;
};

struct ClassInfo;

// One compiled program or unit.
struct Module
{
    std::string name = "MAIN";
    std::string source;
    std::deque<IncludedText> includes; // their positions follow the source's
    std::vector<Func *> funcs;   // index = operand of CALL (may point into other modules)
    std::vector<Cell> consts;
    std::vector<StrRep *> strs;
    std::vector<const TypeDesc *> descs;
    std::vector<Cell> globals;   // the globals of a unit; the main module keeps them at the stack base
    int nglobals = 0;
    std::vector<int> managedGlobals;
    std::vector<std::pair<int, const TypeDesc *>> blockGlobals;
    std::vector<LocalName> globalNames;
    Func *main = nullptr;
    Cell *gbase = nullptr;
    std::vector<PropDef *> props;
    std::vector<MethodDef *> methods;
    std::vector<ClassInfo *> classes;
};

// ---------------------------------------------------------------- objects

struct PropDef
{
    std::string name, upper;
    Type *type = nullptr;
    std::function<int(void *self, Value &out)> getter;
    std::function<int(void *self, const Value &in)> setter;
    bool isEvent = false;
    int builtin = 0; // 1 exception message
    ClassInfo *owner = nullptr;
    bool isDefault = false;
    Type *indexType = nullptr; // indexed property
    std::function<int(void *self, const Value &index, Value &out)> igetter;
    std::function<int(void *self, const Value &index, const Value &in)> isetter;
};

struct MethodDef
{
    std::string name, upper;
    Signature *sig = nullptr;
    std::function<int(void *self, std::vector<Value> &args, Value *result, std::string &message)> fn;
    bool isConstructor = false;
    bool isDestructor = false;
    int builtin = 0; // 1 create exception, 2 Free, 3 ClassName, 4 plain create, 5 host create
    ClassInfo *owner = nullptr;
};

struct ClassInfo
{
    std::string name, upper;
    ClassInfo *base = nullptr;
    Type *type = nullptr;
    int id = 0;
    std::function<void *(void *owner)> create;
    std::function<void(void *)> destroy;
    std::vector<PropDef> props;
    std::vector<MethodDef> methods;
    // A host class's members are read when a program first reaches one (see Compiler::members).
    ClassDef *pendingMembers = nullptr;
    size_t declScopes = 0;
    bool createTakesOwner = false;
    bool isExceptionClass = false;
    bool derivesFrom(const ClassInfo *c) const
    {
        for (const ClassInfo *k = this; k; k = k->base)
            if (k == c)
                return true;
        return false;
    }
};

struct ObjRec
{
    ClassInfo *cls = nullptr;
    void *host = nullptr;
    std::string message; // exceptions
    std::string detail;  // of a run-time error: what the run's error report adds to the message
    int scriptError = -1;    // the TIFException code given to RaiseException, -1 for others
    std::string scriptParam; // and its parameter text
    uint32_t gen = 1;
    bool alive = false;
    bool ownedByHost = false; // wraps an object the host owns (not freed at run end)
    std::vector<std::pair<const PropDef *, Func *>> events; // event property -> script procedure
};

enum class SK : uint8_t { Const, Type, Var, Func, Intrinsic, Unit, Prop };

enum Intr {
    I_INC = 1, I_DEC, I_ORD, I_CHR, I_SUCC, I_PRED, I_LOW, I_HIGH, I_LENGTH, I_SETLENGTH, I_ASSIGNED,
    I_WRITE, I_WRITELN, I_READLN, I_EXIT, I_BREAK, I_CONTINUE, I_INCLUDE, I_EXCLUDE, I_COPY, I_ABS,
    I_SQR, I_ODD, I_HALT, I_GETTYPE, I_MAX, I_MIN, I_SIZEOF, I_RANDOM, I_FREEANDNIL, I_STR, I_FILLCHAR, I_CONCAT,
};

struct Sym
{
    SK kind = SK::Var;
    std::string name;
    Type *type = nullptr;
    // constants
    Cell cval{};
    std::string sval;
    // variables
    int level = 0;       // 0 = global
    int slot = 0;
    bool byRef = false;
    bool readOnly = false;
    bool upRef = false;    // a local some nested routine reaches through the static links
    Module *mod = nullptr; // owner of a global
    Cell *extAddr = nullptr; // global of an attached unit
    // routines (overloads)
    std::vector<Func *> funcs;
    bool pending = false; // some of `funcs` still have their declaration unparsed
    int intr = 0;
    // with-scope record fields
    int withReg = -1;
    int fieldCell = 0;
    PropDef *prop = nullptr;
};

struct Scope
{
    std::unordered_map<std::string, Sym *> syms;
};


} // namespace vgc::pascal
