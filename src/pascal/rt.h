#pragma once

// Run-time values of the interpreter: 8-byte cells, reference-counted byte strings,
// arrays and value blocks (records, static arrays, sets), objects by checked handle.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vgc::pascal {

struct StrRep;
struct ArrRep;

union Cell {
    int64_t i;
    double d;
    void *p;
    StrRep *s;
    ArrRep *a;
    Cell *ref;
};
static_assert(sizeof(Cell) == 8);

enum HeapKind : uint8_t { HK_STR = 1, HK_ARR = 2, HK_BLK = 3, HK_VAR = 4 };

// Every managed heap value starts with this header. rc < 0 marks an immortal literal.
struct Hdr
{
    int32_t rc;
    uint8_t kind;
};

struct StrRep
{
    int32_t rc;
    uint8_t kind;
    int32_t len;
    int32_t cap;
    char data[1];
};

// How one cell of a block or array is owned.
enum CellKind : uint8_t { CK_SCALAR = 0, CK_MANAGED = 1, CK_BLOCK = 2 };

struct TypeDesc;
struct CellDesc
{
    CellKind kind = CK_SCALAR;
    const TypeDesc *sub = nullptr; // layout of a nested block
};

// Layout of a block (record, static array, set) or of the elements of a dynamic array.
struct TypeDesc
{
    int ncells = 0;
    bool isArray = false;
    bool managed = false; // any cell needs more than a bit copy
    bool varRec = false;  // array of const: (tag, value) pairs, tag 3 holds a string
    CellDesc elem;        // arrays
    std::vector<CellDesc> cells; // records
    CellDesc cell(int i) const { return isArray ? elem : cells[size_t(i)]; }
};

struct ArrRep
{
    int32_t rc;
    uint8_t kind; // HK_ARR (shared dynamic array) or HK_BLK (owned value)
    int32_t len;
    const TypeDesc *td;
    Cell data[1];
};

// A script exception travelling through C++ frames. The payload is an object handle.
struct ScriptThrow
{
    int64_t obj;
    bool located = false; // curPos already names where it was raised
};

// Thrown from run-time helpers; the VM turns it into a script exception object.
struct RtError
{
    int code;
    std::string cls;
    std::string msg;
    // What went wrong in this case ("index 7 outside 1..5"): the run's error report adds it
    // to the message, which stays the one Delphi gives (a script may compare it).
    std::string detail = {};
    // An array index out of bounds: index and length as the code sees them (from 0); the VM
    // knows the array's low bound and writes the detail.
    int64_t index = 0;
    int64_t count = -1;
};

[[noreturn]] void rtFail(int code, const char *cls, std::string msg);
[[noreturn]] void rtRangeError(std::string detail);
// A string index out of 1..Length.
[[noreturn]] void rtStringIndexError(int64_t index, int64_t length);
[[noreturn]] void rtOutOfMemory();

void destroyHeap(Hdr *h);

// Bytes of script values held on this thread, and the ceiling of the run in progress (0: none)
// above which allocations fail as "Out of memory".
struct HeapUse
{
    int64_t used = 0;
    int64_t limit = 0;
};
extern thread_local HeapUse t_heap;
void *heapAlloc(size_t bytes);
void heapFree(void *p, size_t bytes);
// Memory that host objects keep for a script (a TStringList's texts) counts toward the same
// ceiling; heapCharge fails as "Out of memory" before the object grows past it.
void heapCharge(int64_t bytes);
inline void heapUncharge(int64_t bytes) { t_heap.used -= bytes; }

inline void retain(void *p)
{
    if (p) {
        Hdr *h = static_cast<Hdr *>(p);
        if (h->rc > 0)
            ++h->rc;
    }
}

inline void release(void *p)
{
    if (p) {
        Hdr *h = static_cast<Hdr *>(p);
        if (h->rc > 0 && --h->rc == 0)
            destroyHeap(h);
    }
}

inline void assignManaged(Cell &dst, void *v)
{
    retain(v);
    void *old = dst.p;
    dst.p = v;
    release(old);
}

inline void moveManaged(Cell &dst, Cell &src)
{
    void *old = dst.p;
    dst.p = src.p;
    src.p = nullptr;
    if (old != dst.p)
        release(old);
}

// ---- strings (nullptr is the empty string)
StrRep *strAlloc(int64_t len, int64_t cap = -1);
StrRep *strMake(std::string_view v);
StrRep *strImmortal(std::string_view v);
inline size_t strBytes(const StrRep *s) { return sizeof(StrRep) + size_t(s->cap); }
inline int32_t strLen(const StrRep *s) { return s ? s->len : 0; }
inline const char *strData(const StrRep *s) { return s ? s->data : ""; }
inline std::string_view strView(const StrRep *s) { return s ? std::string_view(s->data, uint32_t(s->len)) : std::string_view(); }
inline std::string strStd(const StrRep *s) { return std::string(strView(s)); }
// Makes the string in the cell uniquely owned (copy on write) and returns it.
StrRep *strUnique(Cell &c);
void strSetLength(Cell &c, int64_t n);
inline std::string_view sv(const Cell &c) { return strView(c.s); }
// Stores a new string in the cell, releasing the one it held.
inline void setStr(Cell &c, std::string_view v)
{
    StrRep *n = strMake(v);
    void *old = c.p;
    c.s = n;
    release(old);
}
// c := c + v, in place when the string is not shared.
void strAppend(Cell &c, std::string_view v);
// Inserts v before byte `at` (from 0) of the string in the cell, in place when it has room.
void strInsert(Cell &c, int64_t at, std::string_view v);
StrRep *strConcat(std::string_view a, std::string_view b);
int strCompare(const StrRep *a, const StrRep *b);
inline bool strEqual(const StrRep *a, const StrRep *b)
{
    if (a == b)
        return true;
    return strView(a) == strView(b);
}

// ---- arrays and blocks
ArrRep *arrAlloc(const TypeDesc *td, int64_t len, uint8_t kind);
ArrRep *blockNew(const TypeDesc *td);
void blockCopyInto(ArrRep *dst, const ArrRep *src);
ArrRep *blockClone(const ArrRep *src);
void arrSetLength(Cell &c, const TypeDesc *td, int64_t n);
ArrRep *arrCopyRange(const ArrRep *src, int64_t from, int64_t count);
inline size_t arrBytes(const ArrRep *a) { return sizeof(ArrRep) + size_t(a->len) * sizeof(Cell); }
inline int32_t arrLen(const ArrRep *a) { return a ? a->len : 0; }
void cellCopy(Cell &dst, const Cell &src, CellDesc cd);
void cellFinalize(Cell &c, CellDesc cd);

// ---- text helpers shared by the standard routines and the host binding
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// The decimal digits of |v| rounded to 15 significant ones, as Delphi's formatting sees
// them: v = 0.DIGITS * 10^exp10. Empty digits for zero.
struct Decimal
{
    std::string digits;
    int exp10 = 0;
};
Decimal toDecimal(double v);
// Rounds to `keep` digits (half away from zero); a carry may add a digit in front.
void roundDigits(Decimal &d, int keep);
std::string formatReal(double v);              // FloatToStr
// |v| with exactly `decimals` decimals, rounded half away from zero; no "-" when it rounds to 0.
std::string formatFixed(double v, int decimals, bool thousands);
std::string formatRealWrite(double v, int width, int prec); // Write(x:w:p)
bool parseInt(std::string_view s, int64_t &out);
bool parseReal(std::string_view s, double &out, char decimalSep = '.');

} // namespace vgc::pascal
