/*
 * Backs the script classes TStrings and TStringList with a native StringList, and registers
 * TPersistent and TComponent beside them. Each script method and property reaches its list through
 * self, adds, removes or rewrites items through insertItem, eraseItem, replace, clear or Assign's
 * bulk copy, so the bytes charged against the memory ceiling follow the items, and then calls
 * changed to fire OnChange unless an update is open. A sorted list keeps its order through add,
 * find and placeAll, with Duplicates choosing between skipping, keeping or refusing an equal item.
 * Text, CommaText and DelimitedText turn the items into one string, and reading such a string back
 * rebuilds the items.
 */
#include "pascal/interpreter.h"
#include "pascal/rt.h"
#include "pascal/units.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vgc::pascal {

namespace {

// Instance data for TComponent: it holds no state, so creating one only gives the script an object
// to hold.
struct Component
{
};

// What one item costs against the script's memory ceiling: its slot (with the vector's room to
// grow) and, beyond the short-string buffer, its heap block.
int64_t cost(const std::string &s)
{
    // With a 32-byte std::string, a 20-character item costs 64 + 20 + 17 = 101 bytes, while any
    // item of 15 characters or fewer costs only its 64 bytes of slot.
    return int64_t(2 * sizeof(std::string) + (s.size() > 15 ? s.size() + 17 : 0));
}

// Native state of one TStringList: the items, the optional object handle per item, the settings
// that govern sorting and text conversion, and the bytes it has charged against the memory
// ceiling.
struct StringList
{
    Interpreter *in = nullptr;
    std::vector<std::string> items;
    std::vector<int64_t> objects; // empty while no item has an object, else one per item
    bool sorted = false;
    int duplicates = 0; // dupIgnore, dupAccept, dupError
    bool caseSensitive = false;
    bool strictDelimiter = false;
    char delimiter = ',';
    char quoteChar = '"';
    char nameValueSeparator = '=';
    // Written after every item by textOf; when it is CRLF or LF, setText splits at any CR, LF or
    // CRLF, and otherwise it splits only at this exact string.
    std::string lineBreak = "\r\n";
    // Nesting depth of BeginUpdate calls; OnChange is held back while it is above zero.
    int updating = 0;
    // Only stored and reported by the Capacity property; nothing here reserves room from it.
    int64_t capacity = 0;
    int64_t bytes = 0; // charged to the script's memory ceiling

    // Copying is deleted because the destructor gives back `bytes`; two lists sharing one charge
    // would give it back twice.
    StringList() = default;
    StringList(const StringList &) = delete;
    StringList &operator=(const StringList &) = delete;
    ~StringList() { heapUncharge(bytes); }

    // Charged before the list grows, so a list filled in a loop stops at the ceiling.
    void account(int64_t delta)
    {
        if (delta > 0)
            heapCharge(delta);
        else
            heapUncharge(-delta);
        // Keeping `bytes` as the running sum lets clear and the destructor give back exactly what
        // was charged.
        bytes += delta;
    }
    void replace(size_t i, std::string s)
    {
        // The delta may be negative, e.g. replacing a 20-character item with a 3-character one
        // gives back the 37-byte heap block.
        account(cost(s) - cost(items[i]));
        items[i] = std::move(s);
    }
    // Placing a text by index would break the order.
    void refuseIfSorted() const
    {
        if (sorted)
            throw ScriptException("Operation not allowed on sorted list", "EStringListError");
    }

    // After texts were appended in one go: a sorted list puts them in order and applies its
    // Duplicates rule, as adding them one by one would.
    void placeAll();

    void changed()
    {
        // While BeginUpdate is open, changes fire nothing; EndUpdate fires once when the count
        // returns to zero.
        if (!updating)
            in->fireEvent(this, "OnChange");
    }

    size_t checkIndex(int64_t i, bool allowEnd = false) const
    {
        // With allowEnd, i may equal the count so Insert can append; without it, the empty test is
        // what rejects every index on an empty list, since items.size() - 1 wraps to a huge value
        // there.
        if (i < 0 || size_t(i) > items.size() - (allowEnd ? 0 : 1) || (!allowEnd && items.empty()))
            throw ScriptException("List index out of bounds (" + std::to_string(i) + ")", "EListError");
        return size_t(i);
    }

    int compare(const std::string &a, const std::string &b) const;

    void insertItem(size_t at, std::string s, int64_t obj = 0)
    {
        // Objects are kept lazily: the first non-zero handle fills in zeros for every existing
        // item, so the two vectors line up.
        if (obj && objects.empty())
            objects.resize(items.size());
        account(cost(s));
        items.insert(items.begin() + int64_t(at), std::move(s));
        if (!objects.empty())
            objects.insert(objects.begin() + int64_t(at), obj);
    }

    void eraseItem(size_t i)
    {
        // The cost is read before the erase, since the item is gone afterwards.
        const int64_t c = cost(items[i]);
        items.erase(items.begin() + int64_t(i));
        account(-c);
        if (!objects.empty())
            objects.erase(objects.begin() + int64_t(i));
    }

    void clear()
    {
        items.clear();
        objects.clear();
        // Giving back all of `bytes` leaves the count at zero, whatever the items cost.
        account(-bytes);
    }

    // Binary search of a sorted list: true when found; `at` is the first match or where s belongs.
    bool find(const std::string &s, size_t &at) const
    {
        // Example with items a, b, b, c and s = b: mid 2 matches (hi 2), mid 1 matches (hi 1), mid
        // 0 is less (lo 1), so at is 1, the first b; equal items keep the search moving left.
        size_t lo = 0, hi = items.size();
        bool found = false;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            const int c = compare(items[mid], s);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid;
                if (c == 0)
                    found = true;
            }
        }
        at = lo;
        return found;
    }

    // Add as the list's rules have it: a sorted list keeps its order and its Duplicates rule.
    int64_t add(std::string s, int64_t obj = 0)
    {
        size_t at = items.size();
        if (sorted) {
            // For a sorted list, `at` becomes the first equal item or the place that keeps the
            // order; an unsorted list appends at the end.
            if (find(s, at)) {
                // dupIgnore returns the index of the existing equal item and inserts nothing;
                // dupAccept falls through and inserts before the first equal item.
                if (duplicates == 0)
                    return int64_t(at);
                if (duplicates == 2)
                    throw ScriptException("String list does not allow duplicates", "EStringListError");
            }
        }
        insertItem(at, std::move(s), obj);
        return int64_t(at);
    }

    // Reorders items (and their objects) by the permutation `order`.
    void permute(const std::vector<size_t> &order)
    {
        std::vector<std::string> it;
        std::vector<int64_t> ob;
        it.reserve(items.size());
        // order[k] is the old index of the item that ends up at position k, so each old item is
        // moved exactly once when order is a permutation.
        for (size_t k : order) {
            it.push_back(std::move(items[k]));
            if (!objects.empty())
                ob.push_back(objects[k]);
        }
        items = std::move(it);
        if (!objects.empty())
            objects = std::move(ob);
    }
};

// Case-insensitive ordering by bytes folded with toupper; for "abc" and "ABD" the result is 'C' -
// 'D' = -1, and when one string is a prefix of the other, the shorter sorts first.
int compareText(const std::string &a, const std::string &b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::toupper(static_cast<unsigned char>(a[i])), y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x - y;
    }
    return int(a.size()) - int(b.size());
}

void sortItems(StringList &l);

void StringList::placeAll()
{
    // An unsorted list keeps the appended texts in the order they came.
    if (!sorted)
        return;
    sortItems(*this);
    if (duplicates == 1)
        return;
    // After the stable sort, equal items sit side by side in their original order; dupIgnore
    // erases the later of each pair, so b, a, B with case-insensitive compare sorts to a, b, B and
    // then becomes a, b. dupError throws at the first pair, leaving the items sorted.
    for (size_t k = 1; k < items.size();) {
        if (compare(items[k - 1], items[k]) != 0) {
            ++k;
        } else if (duplicates == 2) {
            throw ScriptException("String list does not allow duplicates", "EStringListError");
        } else {
            eraseItem(k);
        }
    }
}

int StringList::compare(const std::string &a, const std::string &b) const
{
    if (!caseSensitive)
        return compareText(a, b);
    // std::string::compare may return any magnitude; it is folded to -1, 0 or 1.
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0;
}

// A stable merge sort of positions: safe with any comparison, even one that is not consistent.
template<typename Less>
void mergeSortOrder(std::vector<size_t> &v, Less less)
{
    std::vector<size_t> tmp(v.size());
    // Bottom-up: runs of width 1, 2, 4 … are merged pairwise into tmp, then tmp becomes v, so 5
    // positions take three passes.
    for (size_t width = 1; width < v.size(); width *= 2) {
        for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid)
                tmp[k++] = v[i++];
            while (j < hi)
                tmp[k++] = v[j++];
        }
        v.swap(tmp);
    }
}

void sortItems(StringList &l)
{
    std::vector<size_t> order(l.items.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    // Sorting indices rather than strings lets permute carry the object handles along with their
    // items.
    mergeSortOrder(order, [&l](size_t a, size_t b) { return l.compare(l.items[a], l.items[b]) < 0; });
    l.permute(order);
}

std::string nameOf(const StringList &l, const std::string &s)
{
    // Only the first separator counts: with '=', "a=b=c" has the name "a" and the value "b=c"; an
    // item without one has an empty name and value.
    const size_t eq = s.find(l.nameValueSeparator);
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

std::string valueOf(const StringList &l, const std::string &s)
{
    const size_t eq = s.find(l.nameValueSeparator);
    return eq == std::string::npos ? std::string() : s.substr(eq + 1);
}

int64_t indexOfName(const StringList &l, const std::string &name)
{
    for (size_t i = 0; i < l.items.size(); ++i)
        if (l.items[i].find(l.nameValueSeparator) != std::string::npos && l.compare(nameOf(l, l.items[i]), name) == 0)
            return int64_t(i);
    return -1;
}

std::string textOf(const StringList &l)
{
    size_t n = 0;
    // The exact length is summed first so the result is built with a single allocation.
    for (const auto &s : l.items)
        n += s.size() + l.lineBreak.size();
    std::string r;
    r.reserve(n);
    for (const auto &s : l.items) {
        // Every item, the last included, is followed by the line break: a and b with CRLF give
        // "a\r\nb\r\n".
        r += s;
        r += l.lineBreak;
    }
    return r;
}

// The length of the start of `text` that is the list's Text as it stands, when reading that
// start back would give the same items: then `Text := Text + More` reads only More.
size_t unchangedStart(const StringList &l, const std::string &text)
{
    const std::string &br = l.lineBreak;
    // Reuse is refused where reading the text back could differ from the items as they stand: a
    // sorted list would reorder them, objects would be lost, and other breaks are split
    // differently.
    if (l.sorted || !l.objects.empty() || (br != "\r\n" && br != "\n"))
        return 0;
    size_t at = 0;
    for (const auto &s : l.items) {
        // An item holding CR or LF would read back as several items, so its text cannot be kept as
        // it is.
        if (at + s.size() + br.size() > text.size() || s.find_first_of("\r\n") != std::string::npos
            || text.compare(at, s.size(), s) != 0 || text.compare(at + s.size(), br.size(), br) != 0)
            return 0;
        at += s.size() + br.size();
    }
    // Example: items x and y with CRLF and the text "x\r\ny\r\nz" give 6, so only "z" is read and
    // appended.
    return at;
}

void setText(StringList &l, const std::string &text)
{
    size_t i = unchangedStart(l, text);
    // Nothing matched, so all items go before reading; a non-zero start keeps the existing items
    // and their charge.
    if (!i)
        l.clear();
    // An empty LineBreak falls back to splitting at CR and LF, since searching for an empty string
    // would never advance.
    const bool ownBreak = !l.lineBreak.empty() && l.lineBreak != "\r\n" && l.lineBreak != "\n";
    while (i < text.size()) {
        size_t e = ownBreak ? text.find(l.lineBreak, i) : text.find_first_of("\r\n", i);
        if (e == std::string::npos)
            e = text.size();
        // A break at the very end adds no empty item: "a\r\n" gives one item, while "a\r\n\r\nb"
        // gives a, an empty item and b.
        l.insertItem(l.items.size(), text.substr(i, e - i));
        if (ownBreak)
            e += l.lineBreak.size() - 1;
        else if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
            ++e;
        i = e + 1;
    }
    // Items were appended unsorted so the loop stays linear; placeAll then sorts and applies
    // Duplicates once.
    l.placeAll();
}

// An item is quoted when it holds the delimiter, the quote or (unless the delimiter is strict)
// a blank or control character; an empty item is written as nothing.
std::string delimitedTextOf(const StringList &l, char delimiter, char quote)
{
    // A single empty item is written as two quotes, so it reads back as one empty item rather than
    // as an empty list.
    if (l.items.size() == 1 && l.items[0].empty())
        return std::string(2, quote);
    std::string r;
    for (size_t k = 0; k < l.items.size(); ++k) {
        const std::string &s = l.items[k];
        if (k)
            r += delimiter;
        bool quoteIt = false;
        for (char c : s)
            if (c == delimiter || c == quote || c == '\0' || (!l.strictDelimiter && static_cast<unsigned char>(c) <= ' '))
                quoteIt = true;
        if (!quoteIt) {
            r += s;
            continue;
        }
        r += quote;
        for (char c : s) {
            r += c;
            // A quote inside the item is doubled: with comma and '"', the item say "hi", is
            // written as "say ""hi"",".
            if (c == quote)
                r += quote;
        }
        r += quote;
    }
    return r;
}

void setDelimitedText(StringList &l, const std::string &text, char delimiter, char quote)
{
    l.clear();
    const size_t n = text.size();
    // Unless StrictDelimiter is set, a blank is a space or a control character other than NUL, and
    // blanks around items are skipped.
    const auto blank = [&](size_t i) { return !l.strictDelimiter && i < n && text[i] != '\0' && static_cast<unsigned char>(text[i]) <= ' '; };
    size_t i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        std::string item;
        // A quoted item runs to its closing quote, with a doubled quote read as one; a missing
        // closing quote takes the rest of the text.
        if (text[i] == quote) {
            ++i;
            while (i < n) {
                if (text[i] == quote) {
                    if (i + 1 < n && text[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            const size_t start = i;
            // Without StrictDelimiter a blank also ends an unquoted item, so "a b,c" reads as a, b
            // and c.
            while (i < n && text[i] != delimiter && (l.strictDelimiter || static_cast<unsigned char>(text[i]) > ' '))
                ++i;
            item = text.substr(start, i - start);
        }
        // Items go through add, so a sorted list keeps its order and its Duplicates rule as each
        // one arrives.
        l.add(std::move(item));
        while (blank(i))
            ++i;
        if (i < n && text[i] == delimiter) {
            // A delimiter at the very end means one more, empty item: "a," reads as a and an empty
            // item.
            if (i + 1 == n)
                l.add(std::string());
            do
                ++i;
            while (blank(i));
        }
    }
}

// Always uses comma and double quote, whatever Delimiter and QuoteChar are set to.
std::string commaTextOf(const StringList &l) { return delimitedTextOf(l, ',', '"'); }

void setCommaText(StringList &l, const std::string &text) { setDelimitedText(l, text, ',', '"'); }

// The interpreter hands each native callback the instance as a void pointer; every TStrings
// callback here treats it as a StringList.
StringList &self(void *p) { return *static_cast<StringList *>(p); }

} // namespace

void registerStringListClasses(Interpreter &in)
{
    in.registerClass("TPersistent", "TObject");
    ClassDef *comp = in.registerClass("TComponent", "TPersistent");
    comp->create = [](void *) -> void * { return new Component; };
    comp->destroy = [](void *p) { delete static_cast<Component *>(p); };
    // The create callback ignores its argument and returns an empty Component.
    comp->createTakesOwner = true;

    ClassDef *strings = in.registerClass("TStrings", "TPersistent");
    using V = std::vector<Value>;
    strings->method("function Add(S: string): Integer;", [](void *p, V &a, Value *r, std::string &) {
        StringList &l = self(p);
        // For a sorted list that ignores duplicates, the index of the existing equal item is
        // returned and OnChange still fires.
        r->setInt(l.add(a[0].toString()));
        l.changed();
        return 0;
    });
    strings->method("function AddObject(S: string; AObject: TObject): Integer;", [](void *p, V &a, Value *r, std::string &) {
        StringList &l = self(p);
        r->setInt(l.add(a[0].toString(), a[1].handle()));
        l.changed();
        return 0;
    });
    strings->method("procedure Insert(Index: Integer; S: string);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        l.refuseIfSorted();
        // Insert refuses a sorted list; passing allowEnd lets Index equal Count, which appends.
        l.insertItem(l.checkIndex(a[0].toInt(), true), a[1].toString());
        l.changed();
        return 0;
    });
    strings->method("procedure Delete(Index: Integer);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        l.eraseItem(l.checkIndex(a[0].toInt()));
        l.changed();
        return 0;
    });
    strings->method("procedure Clear;", [](void *p, V &, Value *, std::string &) {
        self(p).clear();
        self(p).changed();
        return 0;
    });
    strings->method("function IndexOf(S: string): Integer;", [](void *p, V &a, Value *r, std::string &) {
        const StringList &l = self(p);
        const std::string s = a[0].toString();
        int64_t found = -1;
        size_t at;
        // A sorted list uses binary search; the loop's !l.sorted test then skips the linear scan.
        if (l.sorted)
            found = l.find(s, at) ? int64_t(at) : -1;
        for (size_t i = 0; i < l.items.size() && found < 0 && !l.sorted; ++i)
            if (l.compare(l.items[i], s) == 0)
                found = int64_t(i);
        r->setInt(found);
        return 0;
    });
    strings->method("function IndexOfName(Name: string): Integer;", [](void *p, V &a, Value *r, std::string &) {
        r->setInt(indexOfName(self(p), a[0].toString()));
        return 0;
    });
    strings->method("function IndexOfObject(AObject: TObject): Integer;", [](void *p, V &a, Value *r, std::string &) {
        const StringList &l = self(p);
        const int64_t h = a[0].handle();
        int64_t found = -1;
        // Only the objects vector is scanned, so while no object has been stored the result is -1.
        for (size_t i = 0; i < l.objects.size() && found < 0; ++i)
            if (l.objects[i] == h)
                found = int64_t(i);
        r->setInt(found);
        return 0;
    });
    strings->method("procedure Exchange(Index1, Index2: Integer);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        // Both indices are checked before anything is swapped, so a bad index leaves the list as
        // it was.
        const size_t i = l.checkIndex(a[0].toInt()), j = l.checkIndex(a[1].toInt());
        std::swap(l.items[i], l.items[j]);
        if (!l.objects.empty())
            std::swap(l.objects[i], l.objects[j]);
        l.changed();
        return 0;
    });
    strings->method("procedure Move(CurIndex, NewIndex: Integer);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        // Both indices are checked against the count before the erase, so `to` is still valid for
        // the insert into the shortened list.
        const size_t from = l.checkIndex(a[0].toInt()), to = l.checkIndex(a[1].toInt());
        if (from != to) {
            std::string s = l.items[from]; // a copy, so erasing it gives back what it cost
            const int64_t obj = l.objects.empty() ? 0 : l.objects[from];
            l.eraseItem(from);
            // Example: a, b, c with Move(0, 2) erases a to give b, c and inserts it at 2, giving
            // b, c, a.
            l.insertItem(to, std::move(s), obj);
            l.changed();
        }
        return 0;
    });
    strings->method("procedure AddStrings(Strings: TStrings);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        // A nil source is reported as a script exception rather than passed to self.
        if (!a[0].object())
            throw ScriptException("Object is nil", "EAccessViolation");
        // Copies: the list may add to itself.
        const std::vector<std::string> items = self(a[0].object()).items;
        const std::vector<int64_t> objects = self(a[0].object()).objects;
        for (size_t k = 0; k < items.size(); ++k)
            l.add(items[k], objects.empty() ? 0 : objects[k]);
        l.changed();
        return 0;
    });
    strings->method("procedure Assign(Source: TStrings);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        if (!a[0].object())
            throw ScriptException("Cannot assign a nil to a TStringList", "EConvertError");
        const StringList &src = self(a[0].object());
        // Self-assignment copies nothing but still fires OnChange.
        if (&src != &l) {
            int64_t total = 0;
            for (const std::string &s : src.items)
                total += cost(s);
            // Only the difference between the old and the new cost is charged, before the vectors
            // are copied; the Sorted, Duplicates and text settings are not copied.
            l.account(total - l.bytes);
            l.items = src.items;
            l.objects = src.objects;
        }
        l.changed();
        return 0;
    });
    strings->method("procedure BeginUpdate;", [](void *p, V &, Value *, std::string &) {
        ++self(p).updating;
        return 0;
    });
    strings->method("procedure EndUpdate;", [](void *p, V &, Value *, std::string &) {
        StringList &l = self(p);
        // An EndUpdate without a matching BeginUpdate leaves the count at zero and fires nothing.
        if (l.updating > 0 && --l.updating == 0)
            l.changed();
        return 0;
    });
    strings->method("procedure LoadFromFile(FileName: string);", [](void *p, V &a, Value *, std::string &) {
        std::string path = a[0].toString();
        // The file check runs before the open; the error message names the path as the script gave
        // it.
        self(p).in->checkFile(FileAccess::Read, path);
        std::ifstream f(path, std::ios::binary);
        if (!f)
            throw ScriptException("Unable to open file \"" + a[0].toString() + "\"", "EInOutError");
        // Read in pieces charged as they come, so a huge file ends at the memory ceiling.
        std::string text;
        int64_t charged = 0;
        // The destructor gives back the read buffer's charge on every way out, including an
        // exception from setText; the items keep their own charge, made by insertItem.
        struct Uncharge
        {
            int64_t &n;
            ~Uncharge() { heapUncharge(n); }
        } uncharge{charged};
        char buf[65536];
        // At the end of the file read fails but gcount still holds the last partial block; the
        // next round reads nothing and ends the loop.
        while (f.read(buf, sizeof buf) || f.gcount() > 0) {
            heapCharge(f.gcount());
            charged += f.gcount();
            text.append(buf, size_t(f.gcount()));
        }
        setText(self(p), text);
        self(p).changed();
        return 0;
    });
    strings->method("procedure SaveToFile(FileName: string);", [](void *p, V &a, Value *, std::string &) {
        std::string path = a[0].toString();
        // A Skip verdict returns without writing and without an error.
        if (self(p).in->checkFile(FileAccess::Write, path) == FileVerdict::Skip)
            return 0;
        // Binary mode writes LineBreak exactly as set, with no newline translation.
        std::ofstream f(path, std::ios::binary);
        const std::string text = textOf(self(p));
        if (!f || !f.write(text.data(), std::streamsize(text.size())))
            throw ScriptException("Unable to write file \"" + a[0].toString() + "\"", "EInOutError");
        return 0;
    });
    strings->property("property Count: Integer", [](void *p, Value &out) {
        out.setInt(int64_t(self(p).items.size()));
        return 0;
    });
    strings->property(
        "property Capacity: Integer", [](void *p, Value &out) {
            // Reports at least the item count, even if a smaller capacity was stored before items
            // were added.
            out.setInt(std::max<int64_t>(self(p).capacity, int64_t(self(p).items.size())));
            return 0;
        },
        [](void *p, const Value &in) {
            StringList &l = self(p);
            const int64_t n = in.toInt();
            // The value must lie between the current count and 2^28 (268435456).
            if (n < int64_t(l.items.size()) || n > (int64_t(1) << 28))
                throw ScriptException("List capacity out of bounds (" + std::to_string(n) + ")", "EListError");
            l.capacity = n;
            return 0;
        });
    strings->property(
        "property Text: string", [](void *p, Value &out) {
            out.setString(textOf(self(p)));
            return 0;
        },
        [](void *p, const Value &in) {
            setText(self(p), in.toString());
            self(p).changed();
            return 0;
        });
    strings->property(
        "property CommaText: string", [](void *p, Value &out) {
            out.setString(commaTextOf(self(p)));
            return 0;
        },
        [](void *p, const Value &in) {
            setCommaText(self(p), in.toString());
            self(p).changed();
            return 0;
        });
    strings->property(
        "property DelimitedText: string", [](void *p, Value &out) {
            // Uses the list's own Delimiter and QuoteChar, unlike CommaText.
            out.setString(delimitedTextOf(self(p), self(p).delimiter, self(p).quoteChar));
            return 0;
        },
        [](void *p, const Value &in) {
            setDelimitedText(self(p), in.toString(), self(p).delimiter, self(p).quoteChar);
            self(p).changed();
            return 0;
        });
    // Settings that only change how the list reads and writes text.
    auto charSetting = [strings](const char *decl, char StringList::*member) {
        strings->property(
            decl, [member](void *p, Value &out) {
                out.setString(std::string(1, self(p).*member));
                return 0;
            },
            [member](void *p, const Value &in) {
                const std::string s = in.toString();
                self(p).*member = s.empty() ? '\0' : s[0];
                return 0;
            });
    };
    charSetting("property Delimiter: Char", &StringList::delimiter);
    charSetting("property QuoteChar: Char", &StringList::quoteChar);
    charSetting("property NameValueSeparator: Char", &StringList::nameValueSeparator);
    strings->property(
        "property StrictDelimiter: Boolean", [](void *p, Value &out) {
            out.setBool(self(p).strictDelimiter);
            return 0;
        },
        [](void *p, const Value &in) {
            self(p).strictDelimiter = in.toBool();
            return 0;
        });
    strings->property(
        "property LineBreak: string", [](void *p, Value &out) {
            out.setString(self(p).lineBreak);
            return 0;
        },
        [](void *p, const Value &in) {
            // Any string is accepted; an empty break makes textOf join the items with nothing
            // between them.
            self(p).lineBreak = in.toString();
            return 0;
        });
    strings->indexedProperty(
        "property Strings[Index: Integer]: string",
        [](void *p, const Value &i, Value &out) {
            out.setString(self(p).items[self(p).checkIndex(i.toInt())]);
            return 0;
        },
        [](void *p, const Value &i, const Value &in) {
            StringList &l = self(p);
            // Placing a text by index is refused on a sorted list; replace recharges the
            // difference in cost.
            l.refuseIfSorted();
            l.replace(l.checkIndex(i.toInt()), in.toString());
            l.changed();
            return 0;
        },
        true);
    strings->indexedProperty(
        "property Objects[Index: Integer]: TObject",
        [](void *p, const Value &i, Value &out) {
            const StringList &l = self(p);
            const size_t k = l.checkIndex(i.toInt());
            // While no object has been stored every index reads as 0 (nil).
            out.setHandle(l.objects.empty() ? 0 : l.objects[k]);
            return 0;
        },
        [](void *p, const Value &i, const Value &in) {
            StringList &l = self(p);
            const size_t k = l.checkIndex(i.toInt());
            // The first object written fills every item with 0, just as insertItem does.
            if (l.objects.empty())
                l.objects.resize(l.items.size());
            l.objects[k] = in.handle();
            return 0;
        });
    strings->indexedProperty("property Names[Index: Integer]: string", [](void *p, const Value &i, Value &out) {
        out.setString(nameOf(self(p), self(p).items[self(p).checkIndex(i.toInt())]));
        return 0;
    });
    strings->indexedProperty(
        "property ValueFromIndex[Index: Integer]: string",
        [](void *p, const Value &i, Value &out) {
            out.setString(valueOf(self(p), self(p).items[self(p).checkIndex(i.toInt())]));
            return 0;
        },
        [](void *p, const Value &i, const Value &in) {
            StringList &l = self(p);
            const size_t k = l.checkIndex(i.toInt());
            const std::string v = in.toString();
            // An empty value deletes the whole item; otherwise the name is kept and the value
            // replaced, so an item without a separator becomes "=value".
            if (v.empty())
                l.eraseItem(k);
            else
                l.replace(k, nameOf(l, l.items[k]) + l.nameValueSeparator + v);
            l.changed();
            return 0;
        });
    strings->indexedProperty(
        "property Values[Name: string]: string",
        [](void *p, const Value &name, Value &out) {
            const int64_t i = indexOfName(self(p), name.toString());
            // An unknown name reads as an empty string.
            out.setString(i < 0 ? std::string() : valueOf(self(p), self(p).items[size_t(i)]));
            return 0;
        },
        [](void *p, const Value &name, const Value &in) {
            StringList &l = self(p);
            const int64_t i = indexOfName(l, name.toString());
            const std::string v = in.toString();
            // An empty value deletes the named item if there is one; otherwise the item is
            // rewritten with the name as the script gave it, or a new one is added through add, so
            // Sorted and Duplicates apply.
            if (v.empty()) {
                if (i >= 0)
                    l.eraseItem(size_t(i));
            } else if (i >= 0) {
                l.replace(size_t(i), name.toString() + l.nameValueSeparator + v);
            } else {
                l.add(name.toString() + l.nameValueSeparator + v);
            }
            l.changed();
            return 0;
        });
    strings->event("OnChange", "TNotifyEvent");

    ClassDef *list = in.registerClass("TStringList", "TStrings");
    // Each list gets the interpreter it fires OnChange through.
    list->create = [&in](void *) -> void * {
        auto *l = new StringList;
        l->in = &in;
        return l;
    };
    list->destroy = [](void *p) { delete static_cast<StringList *>(p); };
    list->method("procedure Sort;", [](void *p, V &, Value *, std::string &) {
        // Sorts whether or not Sorted is set, with the current case rule; Duplicates is not
        // applied.
        sortItems(self(p));
        self(p).changed();
        return 0;
    });
    list->method("function Find(S: string; var Index: Integer): Boolean;", [](void *p, V &a, Value *r, std::string &) {
        size_t at;
        // A binary search that relies on the items being in order; Index gets the first match or
        // the place where S belongs.
        r->setBool(self(p).find(a[0].toString(), at));
        a[1].setInt(int64_t(at));
        return 0;
    });
    list->method("procedure CustomSort(Compare: function(List: TStringList; Index1, Index2: Integer): Integer);",
                 [&in](void *p, V &a, Value *, std::string &) {
                     StringList &l = self(p);
                     const size_t n = l.items.size();
                     std::vector<size_t> order(n);
                     for (size_t k = 0; k < n; ++k)
                         order[k] = k;
                     // The comparison receives the list and two original positions; items are not
                     // moved until permute, so those positions name the same strings throughout
                     // the sort.
                     const Value compare = a[0];
                     mergeSortOrder(order, [&](size_t x, size_t y) {
                         int64_t c = 0;
                         const bool called = in.callRoutine(
                             compare,
                             [&](V &args) {
                                 args[0].setObject(p, "TStringList", false);
                                 args[1].setInt(int64_t(x));
                                 args[2].setInt(int64_t(y));
                             },
                             [&](const Value &result) { c = result.toInt(); });
                         if (!called)
                             throw ScriptException("CustomSort needs a function declared at the program's top level", "EListError");
                         // Only a negative result counts as less; zero or positive keeps the left
                         // item first, so equal items stay in order.
                         return c < 0;
                     });
                     // The comparison may have changed the list; then its order no longer applies.
                     if (l.items.size() != n)
                         throw ScriptException("List changed while it was sorted", "EListError");
                     l.permute(order);
                     l.changed();
                     return 0;
                 });
    list->property(
        "property Sorted: Boolean", [](void *p, Value &out) {
            out.setBool(self(p).sorted);
            return 0;
        },
        [](void *p, const Value &in) {
            StringList &l = self(p);
            // Turning Sorted on sorts the present items at once; turning it off leaves the order
            // as it is.
            l.sorted = in.toBool();
            if (l.sorted)
                sortItems(l);
            return 0;
        });
    list->property(
        "property Duplicates: TDuplicates", [](void *p, Value &out) {
            out.setInt(self(p).duplicates);
            return 0;
        },
        [](void *p, const Value &in) {
            // Values outside 0 to 2 are clamped: 5 becomes 2 (dupError) and -1 becomes 0
            // (dupIgnore).
            self(p).duplicates = int(std::clamp<int64_t>(in.toInt(), 0, 2));
            return 0;
        });
    list->property(
        "property CaseSensitive: Boolean", [](void *p, Value &out) {
            out.setBool(self(p).caseSensitive);
            return 0;
        },
        [](void *p, const Value &in) {
            StringList &l = self(p);
            l.caseSensitive = in.toBool();
            // The order depends on the case rule, so a sorted list is sorted again under the new
            // rule.
            if (l.sorted)
                sortItems(l);
            return 0;
        });
}

} // namespace vgc::pascal
