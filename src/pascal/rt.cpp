/*
 * Implements the run-time helpers that rt.h declares: thrown errors, a per-thread byte tally with
 * an optional ceiling, reference-counted strings, dynamic arrays and value blocks, and number
 * formatting and parsing. Strings and arrays here are allocated through heapAlloc, which raises
 * t_heap.used, and freed by destroyHeap through heapFree with the size read back from the header.
 * release calls destroyHeap when a count reaches zero, and destroyHeap releases what the cells
 * hold before freeing the value. A string or array whose count is exactly 1 may be edited in
 * place; otherwise a fresh copy replaces it in the caller's cell.
 */
#include "pascal/rt.h"

#include "pascal/interpreter.h"
#include "pascal/variant.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vgc::pascal {

void rtFail(int code, const char *cls, std::string msg)
{
    throw RtError{code, cls, std::move(msg)};
}

void rtRangeError(std::string detail)
{
    throw RtError{ErrRange, "ERangeError", "Range check error", std::move(detail)};
}

void rtStringIndexError(int64_t index, int64_t length)
{
    // For index 7 and length 5 the detail reads "index 7 outside 1..5"; a length of 0 or less
    // gives "index 7 of an empty string".
    rtRangeError("index " + std::to_string(index) + (length > 0 ? " outside 1.." + std::to_string(length) : std::string(" of an empty string")));
}

void rtOutOfMemory()
{
    rtFail(ErrOutOfMemory, "EOutOfMemory", "Out of memory");
}

thread_local HeapUse t_heap;

void *heapAlloc(size_t n)
{
    HeapUse &h = t_heap;
    // The ceiling is checked before malloc, so a refused request leaves the tally unchanged; a
    // limit of 0 disables the check.
    if (h.limit > 0 && h.used + int64_t(n) > h.limit)
        rtOutOfMemory();
    void *p = std::malloc(n);
    if (!p)
        rtOutOfMemory();
    // The tally rises only after malloc succeeds; heapFree must later be given the same byte count
    // to bring it back.
    h.used += int64_t(n);
    return p;
}

void heapCharge(int64_t n)
{
    HeapUse &h = t_heap;
    // Only counts toward the ceiling; no memory is allocated here.
    if (h.limit > 0 && h.used + n > h.limit)
        rtOutOfMemory();
    h.used += n;
}

void heapFree(void *p, size_t n)
{
    if (!p)
        return;
    t_heap.used -= int64_t(n);
    std::free(p);
}

// Strings and arrays are limited well below 2 GiB so lengths stay 32-bit.
static constexpr int64_t kMaxLen = (int64_t(1) << 30);

// Room for a string growing from len to n: geometric, so loops that grow a string stay linear.
static int64_t grownCap(int64_t len, int64_t n)
{
    // Growing a 10-byte string to 20 reserves 20 + 10 + 16 = 46 bytes; a string grown from empty
    // gets exactly n.
    return len ? std::min<int64_t>(kMaxLen, n + n / 2 + 16) : n;
}

StrRep *strAlloc(int64_t len, int64_t cap)
{
    // cap defaults to -1, which becomes len; sizes above kMaxLen fail as out of memory instead of
    // being truncated to 32 bits.
    if (cap < len)
        cap = len;
    if (len < 0 || cap > kMaxLen)
        rtOutOfMemory();
    // The header's one-byte data array leaves room for the terminator at data[cap], so data[len]
    // is always writable.
    auto *s = static_cast<StrRep *>(heapAlloc(sizeof(StrRep) + size_t(cap)));
    s->rc = 1;
    s->kind = HK_STR;
    s->len = int32_t(len);
    s->cap = int32_t(cap);
    // Only the terminator is written; callers fill data[0..len).
    s->data[len] = 0;
    return s;
}

StrRep *strMake(std::string_view v)
{
    if (v.empty())
        return nullptr;
    StrRep *s = strAlloc(int64_t(v.size()));
    std::memcpy(s->data, v.data(), v.size());
    return s;
}

StrRep *strImmortal(std::string_view v)
{
    StrRep *s = strMake(v);
    // A negative count makes retain and release skip the string, so it is never freed.
    if (s)
        s->rc = -1;
    return s;
}

StrRep *strUnique(Cell &c)
{
    StrRep *s = c.s;
    // An immortal string (rc < 0) also fails the rc == 1 test and is copied before any write.
    if (!s || s->rc == 1)
        return s;
    StrRep *n = strAlloc(s->len);
    std::memcpy(n->data, s->data, size_t(s->len));
    release(s);
    c.s = n;
    return n;
}

void strSetLength(Cell &c, int64_t n)
{
    if (n <= 0) {
        release(c.s);
        c.s = nullptr;
        return;
    }
    StrRep *s = c.s;
    // In place only when unshared and within capacity; bytes exposed by growing are zeroed.
    if (s && s->rc == 1 && n <= s->cap) {
        if (n > s->len)
            std::memset(s->data + s->len, 0, size_t(n - s->len));
        s->len = int32_t(n);
        s->data[n] = 0;
        return;
    }
    // Growing reserves geometric capacity; shrinking allocates exactly n. For a shared 4-byte
    // string cut to 2, a new 2-byte string gets the first 2 bytes.
    StrRep *r = strAlloc(n, n > strLen(s) ? grownCap(strLen(s), n) : n);
    const int32_t keep = std::min<int64_t>(n, strLen(s));
    if (keep)
        std::memcpy(r->data, s->data, size_t(keep));
    if (n > keep)
        std::memset(r->data + keep, 0, size_t(n - keep));
    // Released only after copying, since release may free s.
    release(s);
    c.s = r;
}

void strAppend(Cell &c, std::string_view v)
{
    if (v.empty())
        return;
    StrRep *s = c.s;
    const int64_t len = strLen(s);
    const int64_t n = len + int64_t(v.size());
    if (s && s->rc == 1 && n <= s->cap) {
        // memmove tolerates v lying within s's own bytes.
        std::memmove(s->data + len, v.data(), v.size());
        s->len = int32_t(n);
        s->data[n] = 0;
        return;
    }
    StrRep *r = strAlloc(n, grownCap(len, n));
    if (len)
        std::memcpy(r->data, s->data, size_t(len));
    std::memcpy(r->data + len, v.data(), v.size());
    // v is copied before s is released, because v may point into s and release may free it.
    release(s);
    c.s = r;
}

void strInsert(Cell &c, int64_t at, std::string_view v)
{
    if (v.empty())
        return;
    StrRep *s = c.s;
    const int64_t len = strLen(s);
    const int64_t n = len + int64_t(v.size());
    // Out-of-range positions insert at the nearer end: -3 becomes 0, len + 5 becomes len.
    at = std::clamp<int64_t>(at, 0, len);
    // v may be a part of s itself: it is read before s changes (a new string) or lies
    // before the moved tail (an append).
    const bool inside = s && v.data() >= s->data && v.data() < s->data + len;
    if (s && s->rc == 1 && n <= s->cap && (!inside || at == len)) {
        // The tail moves first to open a gap of v.size() bytes at `at`, then v fills it.
        std::memmove(s->data + at + v.size(), s->data + at, size_t(len - at));
        std::memmove(s->data + at, v.data(), v.size());
        s->len = int32_t(n);
        s->data[n] = 0;
        return;
    }
    StrRep *r = strAlloc(n, grownCap(len, n));
    if (at)
        std::memcpy(r->data, s->data, size_t(at));
    std::memcpy(r->data + at, v.data(), v.size());
    if (len > at)
        std::memcpy(r->data + at + v.size(), s->data + at, size_t(len - at));
    release(s);
    c.s = r;
}

StrRep *strConcat(std::string_view a, std::string_view b)
{
    const int64_t n = int64_t(a.size()) + int64_t(b.size());
    // Two empty inputs give the empty string (nullptr) without allocating.
    if (n == 0)
        return nullptr;
    StrRep *r = strAlloc(n);
    if (!a.empty())
        std::memcpy(r->data, a.data(), a.size());
    if (!b.empty())
        std::memcpy(r->data + a.size(), b.data(), b.size());
    return r;
}

int strCompare(const StrRep *a, const StrRep *b)
{
    const int c = strView(a).compare(strView(b));
    // Bytes compare as unsigned char and a proper prefix sorts first; the result is narrowed to
    // -1, 0 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- blocks and arrays

void cellFinalize(Cell &c, CellDesc cd)
{
    // Scalar cells hold no reference; managed and block cells drop theirs, and the cell is left
    // null either way.
    if (cd.kind != CK_SCALAR)
        release(c.p);
    c.p = nullptr;
}

void cellCopy(Cell &dst, const Cell &src, CellDesc cd)
{
    switch (cd.kind) {
    case CK_SCALAR:
        dst = src;
        break;
    case CK_MANAGED:
        // Retains the new value before releasing the old, so assigning a value to itself cannot
        // free it.
        assignManaged(dst, src.p);
        break;
    case CK_BLOCK:
        // Blocks are values: contents are copied into dst's existing block, never shared; a null
        // source leaves dst unchanged.
        if (src.a)
            blockCopyInto(dst.a, src.a);
        break;
    }
}

static void initCells(ArrRep *a, int64_t from, int64_t to)
{
    const TypeDesc *td = a->td;
    // Zeroing first means a failure while creating nested blocks leaves the rest null, which
    // finalizing tolerates.
    std::memset(static_cast<void *>(a->data + from), 0, size_t(to - from) * sizeof(Cell));
    if (!td->managed)
        return;
    for (int64_t i = from; i < to; ++i) {
        CellDesc cd = td->cell(int(i));
        if (cd.kind == CK_BLOCK)
            a->data[i].a = blockNew(cd.sub);
    }
}

ArrRep *arrAlloc(const TypeDesc *td, int64_t len, uint8_t kind)
{
    // Dividing by 8, the cell size, keeps the cell bytes at or below kMaxLen.
    if (len < 0 || len > kMaxLen / 8)
        rtOutOfMemory();
    auto *a = static_cast<ArrRep *>(heapAlloc(sizeof(ArrRep) + size_t(len) * sizeof(Cell)));
    a->rc = 1;
    a->kind = kind;
    a->len = int32_t(len);
    a->td = td;
    try {
        initCells(a, 0, len);
    } catch (...) {
        // A ceiling reached half-way: the cells not made yet are null.
        destroyHeap(reinterpret_cast<Hdr *>(a));
        throw;
    }
    return a;
}

ArrRep *blockNew(const TypeDesc *td)
{
    return arrAlloc(td, td->ncells, HK_BLK);
}

void blockCopyInto(ArrRep *dst, const ArrRep *src)
{
    if (dst == src || !dst || !src)
        return;
    // Only the common prefix is copied; dst cells past src's length keep their values.
    const int32_t n = std::min(dst->len, src->len);
    if (!dst->td->managed) {
        std::memcpy(static_cast<void *>(dst->data), src->data, size_t(n) * sizeof(Cell));
        return;
    }
    for (int32_t i = 0; i < n; ++i)
        cellCopy(dst->data[i], src->data[i], dst->td->cell(i));
}

ArrRep *blockClone(const ArrRep *src)
{
    ArrRep *b = arrAlloc(src->td, src->len, HK_BLK);
    blockCopyInto(b, src);
    return b;
}

void destroyHeap(Hdr *h)
{
    // A variant owns a reference only when it holds a string.
    if (h->kind == HK_VAR) {
        auto *v = reinterpret_cast<VarRep *>(h);
        if (v->vt == vcString)
            release(v->v.p);
    } else if (h->kind != HK_STR) {
        auto *a = reinterpret_cast<ArrRep *>(h);
        if (a->td->varRec) {
            // For (tag, value) pairs only tags 3 and 7 have their value cell released; an odd
            // trailing cell is skipped.
            for (int32_t i = 0; i + 1 < a->len; i += 2)
                if (a->data[i].i == 3 || a->data[i].i == 7)
                    release(a->data[i + 1].p);
        } else if (a->td->managed)
            for (int32_t i = 0; i < a->len; ++i)
                cellFinalize(a->data[i], a->td->cell(i));
    }
    // The size is recomputed from the header (cap for strings, len for arrays), matching what
    // heapAlloc was charged.
    if (h->kind == HK_VAR)
        heapFree(h, sizeof(VarRep));
    else if (h->kind == HK_STR)
        heapFree(h, strBytes(reinterpret_cast<StrRep *>(h)));
    else
        heapFree(h, arrBytes(reinterpret_cast<ArrRep *>(h)));
}

void arrSetLength(Cell &c, const TypeDesc *td, int64_t n)
{
    ArrRep *a = c.a;
    if (n <= 0) {
        release(a);
        c.a = nullptr;
        return;
    }
    // A new array is always made, even when shrinking. Going from 3 to 5 copies cells 0..2 with
    // cellCopy and leaves 3 and 4 freshly initialized.
    ArrRep *r = arrAlloc(td, n, HK_ARR);
    if (a) {
        const int64_t keep = std::min<int64_t>(n, a->len);
        for (int64_t i = 0; i < keep; ++i)
            cellCopy(r->data[i], a->data[i], td->elem);
        // Released after the copies retained their own references, so shared elements survive.
        release(a);
    }
    c.a = r;
}

ArrRep *arrCopyRange(const ArrRep *src, int64_t from, int64_t count)
{
    const int64_t len = arrLen(src);
    // With length 5, from 3 and count 10, count is cut to 2 and elements 3 and 4 are copied; an
    // empty range gives nullptr.
    if (from < 0)
        from = 0;
    if (from > len)
        from = len;
    if (count > len - from)
        count = len - from;
    if (count <= 0)
        return nullptr;
    ArrRep *r = arrAlloc(src->td, count, HK_ARR);
    for (int64_t i = 0; i < count; ++i)
        cellCopy(r->data[i], src->data[from + i], src->td->elem);
    return r;
}

// ---- text helpers

std::string upper(std::string_view s)
{
    std::string r(s);
    // Only ASCII letters change; other bytes pass through.
    for (char &ch : r)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 32);
    return r;
}

std::string lower(std::string_view s)
{
    std::string r(s);
    for (char &ch : r)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch + 32);
    return r;
}

Decimal toDecimal(double v)
{
    Decimal d;
    if (v == 0 || !std::isfinite(v))
        return d;
    char buf[64];
    // %.14e yields 15 significant digits: 1234.5 gives 1.23450000000000e+03, digits "12345" after
    // trimming, exp10 4.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    const char *e = std::strchr(buf, 'e');
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits += *p;
    // Adding 1 turns d.ddd x 10^e into the 0.ddd x 10^exp10 form.
    d.exp10 = std::atoi(e + 1) + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

void roundDigits(Decimal &d, int keep)
{
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    if (int(d.digits.size()) <= keep)
        return;
    // Digits "1996" kept to 3 round up: the carry turns "199" into "200", trimmed to "2". "99"
    // kept to 1 carries past the front, becoming "1" with exp10 one higher.
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int k = keep - 1;
        for (; k >= 0; --k) {
            if (d.digits[size_t(k)] == '9') {
                d.digits[size_t(k)] = '0';
            } else {
                ++d.digits[size_t(k)];
                break;
            }
        }
        if (k < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp10;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    // Rounding "4" to 0 digits leaves nothing, and exp10 is reset so the value reads as zero, as
    // toDecimal gives for 0.
    if (d.digits.empty())
        d.exp10 = 0;
}


std::string formatReal(double v)
{
    if (std::isnan(v))
        return "Nan";
    if (std::isinf(v))
        return v > 0 ? "+Inf" : "-Inf";
    // Delphi's general format: 15 significant digits without trailing zeros, in exponent
    // form (1.5E-6, 1E15: no plus sign, no padding) below 1E-5 and from 1E15 on.
    const Decimal d = toDecimal(v);
    if (d.digits.empty())
        return "0";
    const std::string &g = d.digits;
    // ex is the power of ten of the first digit: 0.00012 has digits "12", ex -4, giving "0.00012";
    // 1234.5 has ex 3, giving "1234.5".
    const int ex = d.exp10 - 1;
    std::string r = v < 0 ? "-" : "";
    if (ex < -5 || ex >= 15)
        return r + g[0] + (g.size() > 1 ? "." + g.substr(1) : std::string()) + "E" + std::to_string(ex);
    if (ex < 0)
        return r + "0." + std::string(size_t(-ex - 1), '0') + g;
    // 1200 has digits "12" and ex 3, so two zeros are padded: "1200".
    if (g.size() <= size_t(ex) + 1)
        return r + g + std::string(size_t(ex) + 1 - g.size(), '0');
    return r + g.substr(0, size_t(ex) + 1) + "." + g.substr(size_t(ex) + 1);
}

std::string formatRealWrite(double v, int width, int prec)
{
    char buf[512];
    if (prec >= 0) {
        // Width and precision are capped so the output fits buf.
        std::snprintf(buf, sizeof buf, "%*.*f", std::min(width, 255), std::min(prec, 64), v);
        return buf;
    }
    // Without a precision: scientific, 16 decimals (fewer to fit a width), 3-digit exponent.
    if (std::isnan(v))
        return std::string(size_t(std::max(0, width - 3)), ' ') + "Nan";
    if (std::isinf(v))
        return std::string(size_t(std::max(0, width - 4)), ' ') + (v > 0 ? "+Inf" : "-Inf");
    // Width 20 gives 12 significant digits (11 decimals); width 0 gives 17.
    const int digits = 1 + (width > 0 ? std::clamp(width - 8, 1, 16) : 16);
    std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
    std::string s = buf;
    const auto e = s.find('E');
    std::string mant = s.substr(0, e);
    int ex = std::atoi(s.c_str() + e + 1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "E%c%03d", ex < 0 ? '-' : '+', ex < 0 ? -ex : ex);
    // A space stands where the minus would be; signbit lets -0.0 keep the minus that snprintf
    // printed.
    s = (std::signbit(v) ? "" : " ") + mant + eb;
    if (int(s.size()) < width)
        s = std::string(size_t(width) - s.size(), ' ') + s;
    return s;
}

bool parseInt(std::string_view s, int64_t &out)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    if (i >= s.size())
        return false;
    uint64_t v = 0;
    // Hexadecimal is marked by "$" or "0x"; a prefix with no digits after it fails.
    if (s[i] == '$' || ((s[i] == '0') && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X'))) {
        i += s[i] == '$' ? 1 : 2;
        if (i >= s.size())
            return false;
        for (; i < s.size(); ++i) {
            const char c = s[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return false;
            // Refusing when the top four bits are set keeps v * 16 from overflowing.
            if (v >> 60)
                return false;
            v = v * 16 + uint64_t(d);
        }
    } else {
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (c < '0' || c > '9')
                return false;
            // After this check v * 10 + 9 still fits in 64 bits; the exact range is checked below.
            if (v > (uint64_t(1) << 63) / 10)
                return false;
            v = v * 10 + uint64_t(c - '0');
        }
    }
    // A negative number may reach 2^63 (the int64 minimum); a positive one stops at 2^63 - 1.
    if (v > (uint64_t(1) << 63) - (neg ? 0 : 1))
        return false;
    out = neg ? int64_t(0 - v) : int64_t(v);
    return true;
}

bool parseReal(std::string_view s, double &out, char decimalSep)
{
    std::string t;
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    if (b == e)
        return false;
    for (size_t i = b; i < e; ++i) {
        char c = s[i];
        // The given separator becomes '.', and a literal '.' is rejected when the separator is
        // something else.
        if (c == decimalSep)
            c = '.';
        else if (c == '.' && decimalSep != '.')
            return false;
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return false;
        t += c;
    }
    char *end = nullptr;
    out = std::strtod(t.c_str(), &end);
    // strtod must consume the whole filtered text, so "1e" or "1-2" fails.
    return end && *end == 0;
}

} // namespace vgc::pascal
