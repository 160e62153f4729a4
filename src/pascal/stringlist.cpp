#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vgc::pascal {

namespace {

struct Component
{
};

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

bool textLess(const std::string &a, const std::string &b) { return compareText(a, b) < 0; }

struct StringList
{
    Interpreter *in = nullptr;
    std::vector<std::string> items;
    bool sorted = false;

    void changed() { in->fireEvent(this, "OnChange"); }

    size_t checkIndex(int64_t i, bool allowEnd = false) const
    {
        if (i < 0 || size_t(i) > items.size() - (allowEnd ? 0 : 1) || (!allowEnd && items.empty()))
            throw ScriptException("List index out of bounds (" + std::to_string(i) + ")", "EListError");
        return size_t(i);
    }

    // Adds at the end, or at its place in a sorted list, which keeps one copy of each text
    // (the index of the one already there is the result).
    int64_t add(std::string s)
    {
        if (!sorted) {
            items.push_back(std::move(s));
            return int64_t(items.size()) - 1;
        }
        const auto at = std::lower_bound(items.begin(), items.end(), s, textLess);
        const int64_t index = at - items.begin();
        if (at == items.end() || compareText(*at, s) != 0)
            items.insert(at, std::move(s));
        return index;
    }

    // After the texts were appended in one go: a sorted list sorts them and keeps the first of equal ones.
    void placeAll()
    {
        if (!sorted)
            return;
        std::stable_sort(items.begin(), items.end(), textLess);
        items.erase(std::unique(items.begin(), items.end(), [](const std::string &x, const std::string &y) { return compareText(x, y) == 0; }),
                    items.end());
    }

    // Placing a text by index would break the order.
    void refuseIfSorted() const
    {
        if (sorted)
            throw ScriptException("Operation not allowed on sorted list", "EStringListError");
    }
};

void sortItems(StringList &l)
{
    std::stable_sort(l.items.begin(), l.items.end(), textLess);
}

std::string nameOf(const std::string &s)
{
    const size_t eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int64_t indexOfName(const StringList &l, const std::string &name)
{
    for (size_t i = 0; i < l.items.size(); ++i)
        if (compareText(nameOf(l.items[i]), name) == 0 && l.items[i].find('=') != std::string::npos)
            return int64_t(i);
    return -1;
}

std::string textOf(const StringList &l)
{
    std::string r;
    for (const auto &s : l.items)
        r += s + "\r\n";
    return r;
}

void setText(StringList &l, const std::string &text)
{
    l.items.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t e = text.find_first_of("\r\n", i);
        if (e == std::string::npos)
            e = text.size();
        l.items.push_back(text.substr(i, e - i));
        if (e < text.size() && text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
            ++e;
        i = e + 1;
    }
    l.placeAll();
}

std::string commaTextOf(const StringList &l)
{
    std::string r;
    for (size_t k = 0; k < l.items.size(); ++k) {
        const std::string &s = l.items[k];
        if (k)
            r += ',';
        // An empty text is written as nothing, except as the only one (else the list reads back empty).
        if ((s.empty() && l.items.size() == 1) || s.find_first_of(" ,\"") != std::string::npos) {
            r += '"';
            for (char c : s)
                r += c == '"' ? std::string("\"\"") : std::string(1, c);
            r += '"';
        } else {
            r += s;
        }
    }
    return r;
}

void setCommaText(StringList &l, const std::string &text)
{
    l.items.clear();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && text[i] == ' ')
            ++i;
        if (i >= n)
            break;
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && text[i] != ' ')
                item += text[i++];
        }
        l.items.push_back(item);
        while (i < n && text[i] == ' ')
            ++i;
        if (i < n && text[i] == ',')
            ++i;
    }
    l.placeAll();
}

StringList &self(void *p) { return *static_cast<StringList *>(p); }

} // namespace

void registerStringListClasses(Interpreter &in)
{
    in.registerClass("TPersistent", "TObject");
    ClassDef *comp = in.registerClass("TComponent", "TPersistent");
    comp->create = [](void *) -> void * { return new Component; };
    comp->destroy = [](void *p) { delete static_cast<Component *>(p); };
    comp->createTakesOwner = true;

    ClassDef *strings = in.registerClass("TStrings", "TPersistent");
    using V = std::vector<Value>;
    strings->method("function Add(S: string): Integer;", [](void *p, V &a, Value *r, std::string &) {
        StringList &l = self(p);
        const size_t before = l.items.size();
        r->setInt(l.add(a[0].toString()));
        if (l.items.size() != before)
            l.changed();
        return 0;
    });
    strings->method("procedure Insert(Index: Integer; S: string);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        l.refuseIfSorted();
        const size_t i = l.checkIndex(a[0].toInt(), true);
        l.items.insert(l.items.begin() + int64_t(i), a[1].toString());
        l.changed();
        return 0;
    });
    strings->method("procedure Delete(Index: Integer);", [](void *p, V &a, Value *, std::string &) {
        StringList &l = self(p);
        l.items.erase(l.items.begin() + int64_t(l.checkIndex(a[0].toInt())));
        l.changed();
        return 0;
    });
    strings->method("procedure Clear;", [](void *p, V &, Value *, std::string &) {
        self(p).items.clear();
        self(p).changed();
        return 0;
    });
    strings->method("function IndexOf(S: string): Integer;", [](void *p, V &a, Value *r, std::string &) {
        const StringList &l = self(p);
        const std::string s = a[0].toString();
        int64_t found = -1;
        for (size_t i = 0; i < l.items.size() && found < 0; ++i)
            if (compareText(l.items[i], s) == 0)
                found = int64_t(i);
        r->setInt(found);
        return 0;
    });
    strings->method("function IndexOfName(Name: string): Integer;", [](void *p, V &a, Value *r, std::string &) {
        r->setInt(indexOfName(self(p), a[0].toString()));
        return 0;
    });
    strings->method("procedure LoadFromFile(FileName: string);", [](void *p, V &a, Value *, std::string &) {
        std::ifstream f(a[0].toString(), std::ios::binary);
        if (!f)
            throw ScriptException("Unable to open file \"" + a[0].toString() + "\"", "EInOutError");
        std::stringstream ss;
        ss << f.rdbuf();
        setText(self(p), ss.str());
        self(p).changed();
        return 0;
    });
    strings->method("procedure SaveToFile(FileName: string);", [](void *p, V &a, Value *, std::string &) {
        std::ofstream f(a[0].toString(), std::ios::binary);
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
    strings->indexedProperty(
        "property Strings[Index: Integer]: string",
        [](void *p, const Value &i, Value &out) {
            out.setString(self(p).items[self(p).checkIndex(i.toInt())]);
            return 0;
        },
        [](void *p, const Value &i, const Value &in) {
            StringList &l = self(p);
            l.refuseIfSorted();
            l.items[l.checkIndex(i.toInt())] = in.toString();
            l.changed();
            return 0;
        },
        true);
    strings->indexedProperty("property Names[Index: Integer]: string", [](void *p, const Value &i, Value &out) {
        out.setString(nameOf(self(p).items[self(p).checkIndex(i.toInt())]));
        return 0;
    });
    strings->indexedProperty(
        "property Values[Name: string]: string",
        [](void *p, const Value &name, Value &out) {
            const int64_t i = indexOfName(self(p), name.toString());
            out.setString(i < 0 ? std::string() : self(p).items[size_t(i)].substr(self(p).items[size_t(i)].find('=') + 1));
            return 0;
        },
        [](void *p, const Value &name, const Value &in) {
            StringList &l = self(p);
            const int64_t i = indexOfName(l, name.toString());
            const std::string v = in.toString();
            if (v.empty()) {
                if (i >= 0)
                    l.items.erase(l.items.begin() + i);
            } else if (i >= 0) {
                l.items[size_t(i)] = name.toString() + "=" + v;
            } else {
                l.add(name.toString() + "=" + v);
            }
            l.changed();
            return 0;
        });
    strings->event("OnChange", "TNotifyEvent");

    ClassDef *list = in.registerClass("TStringList", "TStrings");
    list->create = [&in](void *) -> void * {
        auto *l = new StringList;
        l->in = &in;
        return l;
    };
    list->destroy = [](void *p) { delete static_cast<StringList *>(p); };
    list->method("procedure Sort;", [](void *p, V &, Value *, std::string &) {
        sortItems(self(p));
        self(p).changed();
        return 0;
    });
    list->property(
        "property Sorted: Boolean", [](void *p, Value &out) {
            out.setBool(self(p).sorted);
            return 0;
        },
        [](void *p, const Value &in) {
            StringList &l = self(p);
            l.sorted = in.toBool();
            if (l.sorted)
                sortItems(l);
            return 0;
        });
}

} // namespace vgc::pascal
