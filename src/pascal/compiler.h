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

// ---------------------------------------------------------------- limits of the language

// A set holds the ordinals 0..kSetMax, one bit each, in kSetCells cells of 64 bits: the range
// of Byte and Char, as in Delphi, so a set is always a small fixed block.
constexpr int64_t kSetMax = 255;
constexpr int kSetCells = int(kSetMax + 1) / 64;
// string[N]: N at most 255, as in Delphi, whose short strings keep their length in one byte.
constexpr int64_t kShortStringMax = 255;

// ---------------------------------------------------------------- instructions

// The instruction set. An instruction is `Ins{op, a, b, c}`; the comment beside each opcode
// gives its operands and effect in this notation:
//   R[x]  register x: cell x of the running routine's frame. Cell 0 holds a function's result;
//         a nested routine's cell 1 links to the frame it is nested in; parameters follow.
//   G[x]  global cell x of the routine's module; K[x] its constant x; S[x] its string literal x;
//         F[x], P[x], M[x], T[x], D[x] its routine, host property, host method, class and block
//         layout number x (the tables of `Module`).
//   pc    the instruction index jumped to (jump operands name indexes into `Func::code`).
// A cell holds a scalar (`.i`: Integer, Int64, Cardinal, Boolean, Char, enum, object handle;
// `.d`: Double, Single, Currency), a managed reference (`.s` string, `.a` dynamic array,
// variant: reference counted, nil is empty), a block (`.a` pointing to the record, static array
// or set the cell owns alone) or an address (`.ref`, for var parameters and stores through a
// location). A final M, MC or MM marks the form for managed cells: M and MC copy (the value
// gains a reference, the old one of the target is released), MM moves (the source register is
// left nil). Integer opcodes without 64 in their name compute in 32 bits, wrapping around, and
// sign-extend the result; the 64 forms serve Int64 and Cardinal. A set is a block of kSetCells
// cells, one bit per member 0..kSetMax.
#define VGC_PASCAL_OPS(X) \
    X(NOP)      /* nothing; after GETP/SETP, a = the index register of an indexed property (-1: none) */ \
    X(STMT)     /* a statement starts at source offset a: the statement hook runs (dropped from the fast code) */ \
    X(JMP)      /* pc := a */ \
    X(JT)       /* if R[a] <> 0 then pc := b */ \
    X(JF)       /* if R[a] = 0 then pc := b */ \
    X(JEQ)      /* if R[a].i = R[b].i then pc := c */ \
    X(JNE)      /* if R[a].i <> R[b].i then pc := c */ \
    X(JLT)      /* if R[a].i < R[b].i then pc := c */ \
    X(JLE)      /* if R[a].i <= R[b].i then pc := c */ \
    X(JGT)      /* if R[a].i > R[b].i then pc := c */ \
    X(JGE)      /* if R[a].i >= R[b].i then pc := c */ \
    X(JEQK)     /* if R[a].i = b then pc := c */ \
    X(JNEK)     /* if R[a].i <> b then pc := c */ \
    X(JLTK)     /* if R[a].i < b then pc := c */ \
    X(JLEK)     /* if R[a].i <= b then pc := c */ \
    X(JGTK)     /* if R[a].i > b then pc := c */ \
    X(JGEK)     /* if R[a].i >= b then pc := c */ \
    X(FORI)     /* for-to step: if R[a] < R[b] then begin Inc(R[a]); pc := c end */ \
    X(FORD)     /* for-downto step: if R[a] > R[b] then begin Dec(R[a]); pc := c end */ \
    X(MOV)      /* R[a] := R[b] (bit copy: scalars, or a managed cell the caller gives up) */ \
    X(LDI)      /* R[a].i := b */ \
    X(LDK)      /* R[a] := K[b] (numbers too wide for b, reals, addresses) */ \
    X(MOVMC)    /* R[a] := R[b], managed, copied */ \
    X(MOVMM)    /* R[a] := R[b], managed, moved: R[b] := nil */ \
    X(LDS)      /* R[a] := S[b] (string literal, never freed) */ \
    X(CLR)      /* R[a] := nil, releasing the managed value it held */ \
    X(GETG)     /* R[a] := G[b] */ \
    X(GETGM)    /* R[a] := G[b], managed, copied */ \
    X(SETG)     /* G[a] := R[b] */ \
    X(SETGMC)   /* G[a] := R[b], managed, copied */ \
    X(SETGMM)   /* G[a] := R[b], managed, moved */ \
    X(ADDRL)    /* R[a].ref := @R[b] */ \
    X(ADDRG)    /* R[a].ref := @G[b] */ \
    X(UPADDR)   /* R[a].ref := @cell c of the frame b static links up (a variable of an enclosing routine) */ \
    X(LINK)     /* R[a].ref := this frame: the static link of a routine nested in this one */ \
    X(LINKUP)   /* R[a].ref := the frame b static links up: the link of a routine nested further out */ \
    X(LDIND)    /* R[a] := R[b].ref^ */ \
    X(LDINDM)   /* R[a] := R[b].ref^, managed, copied */ \
    X(STIND)    /* R[a].ref^ := R[b] */ \
    X(STINDMC)  /* R[a].ref^ := R[b], managed, copied */ \
    X(STINDMM)  /* R[a].ref^ := R[b], managed, moved */ \
    X(ADD)      /* R[a] := R[b] + R[c] (Integer) */ \
    X(SUB)      /* R[a] := R[b] - R[c] (Integer) */ \
    X(MUL)      /* R[a] := R[b] * R[c] (Integer) */ \
    X(IDIV)     /* R[a] := R[b] div R[c] (Integer; EDivByZero) */ \
    X(IMOD)     /* R[a] := R[b] mod R[c] (Integer; EDivByZero) */ \
    X(NEG)      /* R[a] := -R[b] (Integer) */ \
    X(ADDK)     /* R[a] := R[b] + c (Integer) */ \
    X(SUBK)     /* R[a] := R[b] - c (Integer) */ \
    X(MULK)     /* R[a] := R[b] * c (Integer) */ \
    X(IDIVK)    /* R[a] := R[b] div c (Integer; c is never 0 or -1) */ \
    X(IMODK)    /* R[a] := R[b] mod c (Integer; c is never 0 or -1) */ \
    X(ADD64)    /* R[a] := R[b] + R[c] (64-bit) */ \
    X(SUB64)    /* R[a] := R[b] - R[c] (64-bit) */ \
    X(MUL64)    /* R[a] := R[b] * R[c] (64-bit) */ \
    X(DIV64)    /* R[a] := R[b] div R[c] (64-bit; EDivByZero) */ \
    X(MOD64)    /* R[a] := R[b] mod R[c] (64-bit; EDivByZero) */ \
    X(NEG64)    /* R[a] := -R[b] (64-bit) */ \
    X(ADDK64)   /* R[a] := R[b] + c (64-bit, c sign-extended) */ \
    X(BAND)     /* R[a] := R[b] and R[c] (bitwise; Boolean and) */ \
    X(BOR)      /* R[a] := R[b] or R[c] */ \
    X(BXOR)     /* R[a] := R[b] xor R[c] */ \
    X(BNOT)     /* R[a] := not R[b] (all 64 bits) */ \
    X(BNOT32)   /* R[a] := not R[b] (Integer) */ \
    X(SHL)      /* R[a] := R[b] shl (R[c] and 31) (Integer) */ \
    X(SHR)      /* R[a] := R[b] shr (R[c] and 31) (Integer, logical) */ \
    X(SHL64)    /* R[a] := R[b] shl (R[c] and 63) */ \
    X(SHR64)    /* R[a] := R[b] shr (R[c] and 63) (logical) */ \
    X(NOTB)     /* R[a] := not R[b] (Boolean: 0 or 1) */ \
    X(TR8S)     /* R[a] := ShortInt(R[b]) (keep 8 bits, signed) */ \
    X(TR8U)     /* R[a] := Byte(R[b]) */ \
    X(TR16S)    /* R[a] := SmallInt(R[b]) */ \
    X(TR16U)    /* R[a] := Word(R[b]) */ \
    X(TR32S)    /* R[a] := Integer(R[b]) */ \
    X(TR32U)    /* R[a] := Cardinal(R[b]) */ \
    X(CHKR)     /* ERangeError unless b <= R[a] <= c */ \
    X(EQ)       /* R[a] := R[b].i = R[c].i (ordinals, handles, pointers) */ \
    X(NE)       /* R[a] := R[b].i <> R[c].i */ \
    X(LT)       /* R[a] := R[b].i < R[c].i */ \
    X(LE)       /* R[a] := R[b].i <= R[c].i */ \
    X(GT)       /* R[a] := R[b].i > R[c].i */ \
    X(GE)       /* R[a] := R[b].i >= R[c].i */ \
    X(EQK)      /* R[a] := R[b].i = c */ \
    X(NEK)      /* R[a] := R[b].i <> c */ \
    X(LTK)      /* R[a] := R[b].i < c */ \
    X(LEK)      /* R[a] := R[b].i <= c */ \
    X(GTK)      /* R[a] := R[b].i > c */ \
    X(GEK)      /* R[a] := R[b].i >= c */ \
    X(ADDF)     /* R[a] := R[b] + R[c] (Double; EOverflow when finite operands give infinity) */ \
    X(SUBF)     /* R[a] := R[b] - R[c] (Double; EOverflow likewise) */ \
    X(MULF)     /* R[a] := R[b] * R[c] (Double; EOverflow likewise) */ \
    X(DIVF)     /* R[a] := R[b] / R[c] (Double; EZeroDivide, EInvalidOp for 0/0) */ \
    X(NEGF)     /* R[a] := -R[b] (Double) */ \
    X(I2F)      /* R[a].d := R[b].i */ \
    X(F2S)      /* R[a] := R[b] rounded to Single precision (EOverflow out of range) */ \
    X(F2C)      /* R[a] := R[b] rounded to 4 decimals (Currency) */ \
    X(EQF)      /* R[a] := R[b].d = R[c].d */ \
    X(NEF)      /* R[a] := R[b].d <> R[c].d */ \
    X(LTF)      /* R[a] := R[b].d < R[c].d */ \
    X(LEF)      /* R[a] := R[b].d <= R[c].d */ \
    X(GTF)      /* R[a] := R[b].d > R[c].d */ \
    X(GEF)      /* R[a] := R[b].d >= R[c].d */ \
    X(CONCAT)   /* R[a] := R[b] + R[c] (strings; appended in place when a = b <> c) */ \
    X(APPENDIND) /* R[a].ref^ := R[a].ref^ + R[b] (the string at an address, appended in place) */ \
    X(C2S)      /* R[a] := string of the one character R[b] */ \
    X(SCHAR)    /* R[a] := Ord(R[b][R[c]]) (string index from 1, checked) */ \
    X(SETCH)    /* R[a][R[b]] := Chr(R[c]) (string register, made unique first) */ \
    X(SETCHI)   /* R[a].ref^[R[b]] := Chr(R[c]) (string through an address) */ \
    X(SLEN)     /* R[a] := Length(R[b]) (string) */ \
    X(ALEN)     /* R[a] := Length(R[b]) (array) */ \
    X(SEQ)      /* R[a] := R[b] = R[c] (strings, byte order) */ \
    X(SNE)      /* R[a] := R[b] <> R[c] (strings) */ \
    X(SLT)      /* R[a] := R[b] < R[c] (strings) */ \
    X(SLE)      /* R[a] := R[b] <= R[c] (strings) */ \
    X(SGT)      /* R[a] := R[b] > R[c] (strings) */ \
    X(SGE)      /* R[a] := R[b] >= R[c] (strings) */ \
    X(GETE)     /* R[a] := R[b][R[c]] (array element, index from 0, checked) */ \
    X(GETEM)    /* R[a] := R[b][R[c]], managed, copied */ \
    X(SETE)     /* R[a][R[b]] := R[c] */ \
    X(SETEMC)   /* R[a][R[b]] := R[c], managed, copied */ \
    X(SETEMM)   /* R[a][R[b]] := R[c], managed, moved */ \
    X(ADDRE)    /* R[a].ref := @R[b][R[c]] */ \
    X(GETF)     /* R[a] := cell c of the block R[b] (record field, static array element) */ \
    X(GETFM)    /* R[a] := cell c of the block R[b], managed, copied */ \
    X(SETF)     /* cell b of the block R[a] := R[c] */ \
    X(SETFMC)   /* cell b of the block R[a] := R[c], managed, copied */ \
    X(SETFMM)   /* cell b of the block R[a] := R[c], managed, moved */ \
    X(ADDRF)    /* R[a].ref := @cell c of the block R[b] */ \
    X(BLKNEW)   /* R[a] := a new array of layout D[b] with c zeroed cells (array constants, sets) */ \
    X(BLKCOPY)  /* block R[a] := contents of block R[b] (value copy: nested blocks copied, managed cells shared) */ \
    X(BLKCLONE) /* R[a] := a new block with a value copy of block R[b] (nil stays nil) */ \
    X(BLKCOPYI) /* block R[a].ref^ := contents of block R[b] */ \
    X(BLKINIT)  /* SetLength(R[a].ref^, R[b]) for a dynamic array of element layout D[c] */ \
    X(INSET)    /* R[a] := R[c] in set R[b] */ \
    X(SETINCL)  /* Include(set R[a], R[b]) (members outside 0..255 ignored) */ \
    X(SETEXCL)  /* Exclude(set R[a], R[b]) */ \
    X(SETRANGE) /* set R[a] += [R[b]..R[c]] (cut to 0..255) */ \
    X(SETUNION) /* R[a] := R[b] + R[c] (new set) */ \
    X(SETDIFF)  /* R[a] := R[b] - R[c] (new set) */ \
    X(SETINTER) /* R[a] := R[b] * R[c] (new set) */ \
    X(SETEQ)    /* R[a] := R[b] = R[c] (sets) */ \
    X(SETLE)    /* R[a] := R[b] <= R[c] (sets: subset) */ \
    X(CALL)     /* call script routine F[b] with its frame at R[a]: result R[a], then the static link */ \
                /* or Self when there is one, then the arguments */ \
    X(CALLN)    /* call native or host routine F[b], frame at R[a] as for CALL; managed arguments released after */ \
    X(CALLV)    /* call the procedural value R[b] (nil: EAccessViolation) with its frame at R[a..] */ \
    X(LDFUNC)   /* R[a] := F[b] as a procedural value */ \
    X(RET)      /* return: release the frame's managed cells, clear it, resume the caller */ \
    X(TRY)      /* push a handler at pc a (b = 1: a finally block, else except) */ \
    X(POPTRY)   /* pop the innermost handler: its block ended normally */ \
    X(PUSHCONT) /* push where a finally block goes on when it ends: pc a, or -1 (the next instruction) */ \
    X(ENDFIN)   /* a = 0: end of a finally block: pop the continuation and go there, or re-raise (-2) */ \
                /* a = 1: leave a finally block early (exit, break): drop its continuation and exception */ \
    X(RAISE)    /* raise the exception object R[a] */ \
    X(RERAISE)  /* raise the exception being handled again */ \
    X(EXCIS)    /* R[a] := the exception being handled is a T[b] */ \
    X(EXCGET)   /* R[a] := the exception being handled (for "on E: ...") */ \
    X(EXCDONE)  /* the handler ended: free the exception being handled */ \
    X(OBJIS)    /* R[a] := R[b] is T[c] */ \
    X(OBJAS)    /* R[a] := R[b] as T[c] (EInvalidCast; nil passes) */ \
    X(GETP)     /* R[a] := property P[c] of object R[b]; the next instruction (NOP) names the index register */ \
    X(SETP)     /* property P[b] of object R[a] := R[c]; the next instruction (NOP) names the index register */ \
    X(CALLM)    /* call host method M[b]: result R[a], object R[a+1], arguments from R[a+2]; */ \
                /* c = 0 on an object, else a constructor called on class T[c-1] */ \
    X(LDNIL)    /* R[a] := nil (object, pointer or procedural value) */ \
    X(HALT)     /* end the run without an error */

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
