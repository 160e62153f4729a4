// The JSON classes scripts see: a strict reader (RFC 8259) into a tree that a script walks by
// index, by name or by a path such as 'data.genres[0].description'. Every node a script receives
// keeps its document alive, so freeing the document while nodes remain never leaves them dangling.

#include "pascal/interpreter.h"
#include "pascal/units.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vgc::pascal {

namespace {

// Bounds that keep a hostile answer from exhausting the stack or the memory: deeper than any
// real API answer, and a text as large as a download may be.
constexpr int kMaxDepth = 512;
constexpr size_t kMaxText = size_t(64) << 20;

enum Kind : int { KindNull = 0, KindBoolean, KindNumber, KindString, KindArray, KindObject };

// One parsed JSON value; which fields count depends on kind. Every number gets number from strtod,
// and integral is set only when the literal had no fraction or exponent and fitted strtoll's
// range, in which case integer holds it exactly.
struct Node
{
    Kind kind = KindNull;
    bool boolean = false;
    bool integral = false;
    int64_t integer = 0;
    double number = 0;
    std::string text; // a string's value, or a number as written
    // Children point into the same Document's nodes. Object members keep source order and
    // duplicate names; lookups return the first match.
    std::vector<std::pair<std::string, const Node *>> members; // objects; arrays leave the names empty
};

// Owns every node of one parse. The parser keeps a reference to a container node while appending
// its children, and a deque's emplace_back at the end leaves existing elements in place, so those
// references and the child pointers stay valid. root stays null until a parse succeeds.
struct Document
{
    std::deque<Node> nodes; // stable addresses
    const Node *root = nullptr;
};

using Doc = std::shared_ptr<Document>;

// Native instance of TJsonDocument; doc is empty until the first successful Parse or TryParse, and
// each success replaces it with a new Document.
struct DocHost
{
    Doc doc;
};

// Native instance of TJsonNode. The shared doc keeps the Document, and with it the node pointer,
// alive after the owning TJsonDocument is freed or parses again.
struct NodeRef
{
    Doc doc;
    const Node *node;
};

// The offset is a byte offset into the whole text, a leading BOM included. The class name
// EJsonError matches the class registered for scripts, so scripts can catch it by type.
[[noreturn]] void fail(const std::string &what, size_t offset)
{
    throw ScriptException(what + " at offset " + std::to_string(offset), "EJsonError");
}

// Encodes one code point as 1 to 4 UTF-8 bytes, e.g. U+00E9 gives 0xC3 0xA9. The string parser
// only passes values up to 0x10FFFF and never a surrogate, since those are replaced first.
void appendUtf8(std::string &out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Recursive descent over a view of the text, with m_i as the one cursor every method shares: each
// method starts at the first character of its construct and leaves m_i just past it. The text must
// outlive the parser, which keeps only a view.
class Parser
{
public:
    Parser(std::string_view text, Document &doc)
        : m_s(text)
        , m_doc(doc)
    {
    }

    // Empty or blank text fails with "Unexpected end" at the first non-space offset; only JSON
    // whitespace may follow the single top-level value.
    const Node *parse()
    {
        if (m_s.size() > kMaxText)
            fail("JSON text too large (" + std::to_string(m_s.size()) + " bytes)", 0);
        if (m_s.substr(0, 3) == "\xEF\xBB\xBF")
            m_i = 3;
        skipSpace();
        const Node *root = value(0);
        skipSpace();
        if (m_i != m_s.size())
            fail("Unexpected text after the JSON value", m_i);
        return root;
    }

private:
    void skipSpace()
    {
        // Only the four JSON whitespace characters are skipped; any other control byte outside a
        // string makes a later check fail.
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r'))
            ++m_i;
    }

    // Returns '\0' at the end, a character no caller expects, so reaching the end fails a check
    // instead of reading past the text.
    char peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }

    void expectWord(std::string_view word)
    {
        // substr clips at the end, so a truncated "tru" fails here. "trueX" passes this check and
        // then fails as trailing text or a missing separator.
        if (m_s.substr(m_i, word.size()) != word)
            fail("Invalid value", m_i);
        m_i += word.size();
    }

    Node &make(Kind kind)
    {
        // The reference stays valid while more nodes are added, because nodes is a deque.
        Node &n = m_doc.nodes.emplace_back();
        n.kind = kind;
        return n;
    }

    // Depth rises only when entering a container, so with 512 the root may hold containers nested
    // down to depth 512 and one more level fails. Any first character not handled below goes to
    // number, which reports "Invalid value".
    const Node *value(int depth)
    {
        if (depth > kMaxDepth)
            fail("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels", m_i);
        if (m_i >= m_s.size())
            fail("Unexpected end of the JSON text", m_i);
        switch (m_s[m_i]) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            Node &n = make(KindString);
            n.text = string();
            return &n;
        }
        case 't': {
            expectWord("true");
            Node &n = make(KindBoolean);
            n.boolean = true;
            return &n;
        }
        case 'f':
            expectWord("false");
            return &make(KindBoolean);
        case 'n':
            expectWord("null");
            return &make(KindNull);
        default:
            return number();
        }
    }

    const Node *object(int depth)
    {
        // The container node is made before its children, so it precedes them in the deque.
        Node &n = make(KindObject);
        ++m_i;
        skipSpace();
        if (peek() == '}') {
            ++m_i;
            return &n;
        }
        for (;;) {
            skipSpace();
            // Reached again after each comma, so a trailing comma such as {"a":1,} fails here.
            if (peek() != '"')
                fail("A member name in double quotes expected", m_i);
            std::string name = string();
            skipSpace();
            if (peek() != ':')
                fail("\":\" expected", m_i);
            ++m_i;
            skipSpace();
            const Node *v = value(depth + 1);
            n.members.emplace_back(std::move(name), v);
            skipSpace();
            if (peek() == ',') {
                ++m_i;
                continue;
            }
            if (peek() == '}') {
                ++m_i;
                return &n;
            }
            fail("\",\" or \"}\" expected", m_i);
        }
    }

    const Node *array(int depth)
    {
        Node &n = make(KindArray);
        ++m_i;
        skipSpace();
        if (peek() == ']') {
            ++m_i;
            return &n;
        }
        for (;;) {
            skipSpace();
            // A trailing comma such as [1,] fails inside value, which passes ']' to number.
            n.members.emplace_back(std::string(), value(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_i;
                continue;
            }
            if (peek() == ']') {
                ++m_i;
                return &n;
            }
            fail("\",\" or \"]\" expected", m_i);
        }
    }

    // Reads exactly four hex digits of either case, e.g. "00e9" gives 0xE9; a bad digit is
    // reported at its own offset.
    uint32_t hex4()
    {
        if (m_i + 4 > m_s.size())
            fail("Incomplete \\u escape", m_i);
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_s[m_i++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                fail("Invalid \\u escape", m_i - 1);
        }
        return v;
    }

    // Starts at the opening quote and returns the decoded content with m_i past the closing quote.
    // Bytes from 0x80 up are copied unchanged; an unterminated string is reported at the offset of
    // its opening quote.
    std::string string()
    {
        const size_t start = m_i++;
        std::string out;
        for (;;) {
            if (m_i >= m_s.size())
                fail("Unterminated string", start);
            const unsigned char c = static_cast<unsigned char>(m_s[m_i]);
            if (c == '"') {
                ++m_i;
                return out;
            }
            if (c < 0x20)
                fail("Control character in a string", m_i);
            if (c != '\\') {
                out += char(c);
                ++m_i;
                continue;
            }
            if (++m_i >= m_s.size())
                fail("Unterminated string", start);
            const char e = m_s[m_i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    // A pair makes one character; a lone half becomes the replacement character.
                    if (m_s.substr(m_i, 2) == "\\u") {
                        const size_t save = m_i;
                        m_i += 2;
                        const uint32_t low = hex4();
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else {
                            m_i = save;
                            cp = 0xFFFD;
                        }
                    } else {
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                // m_i - 2 points at the backslash that opened the escape.
                fail("Invalid escape \"\\" + std::string(1, e) + "\"", m_i - 2);
            }
        }
    }

    // Checks the RFC number grammar while scanning: no leading '+', and a leading 0 stands alone,
    // so "01" reads as 0 and the '1' then fails as trailing text or a missing separator.
    const Node *number()
    {
        const size_t start = m_i;
        bool integral = true;
        if (peek() == '-')
            ++m_i;
        if (peek() == '0') {
            ++m_i;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++m_i;
        } else {
            fail("Invalid value", start);
        }
        if (peek() == '.') {
            integral = false;
            ++m_i;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("Digit expected after \".\"", m_i);
            while (peek() >= '0' && peek() <= '9')
                ++m_i;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_i;
            if (peek() == '+' || peek() == '-')
                ++m_i;
            if (!(peek() >= '0' && peek() <= '9'))
                fail("Digit expected in the exponent", m_i);
            while (peek() >= '0' && peek() <= '9')
                ++m_i;
        }
        Node &n = make(KindNumber);
        // The literal is kept as written, so writing the tree back reproduces numbers exactly,
        // e.g. 1.50 stays 1.50.
        n.text = std::string(m_s.substr(start, m_i - start));
        // Literals beyond the double range, such as 1e400, give infinity here; the text is
        // unaffected.
        n.number = std::strtod(n.text.c_str(), nullptr);
        if (integral) {
            // strtoll reports ERANGE through errno, so 9223372036854775808 gets integral false and
            // integer 0 but keeps number and text; errno must be cleared first because strtoll
            // never resets it.
            errno = 0;
            char *end = nullptr;
            const long long v = std::strtoll(n.text.c_str(), &end, 10);
            n.integral = errno == 0;
            n.integer = n.integral ? int64_t(v) : 0;
        }
        return &n;
    }

    std::string_view m_s;
    size_t m_i = 0;
    Document &m_doc;
};

void writeEscaped(std::string &out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += char(c);
            }
        }
    }
}

void writeJson(std::string &out, const Node *n)
{
    switch (n->kind) {
    case KindNull: out += "null"; break;
    case KindBoolean: out += n->boolean ? "true" : "false"; break;
    case KindNumber: out += n->text; break;
    case KindString:
        out += '"';
        writeEscaped(out, n->text);
        out += '"';
        break;
    case KindArray:
    case KindObject: {
        const bool object = n->kind == KindObject;
        out += object ? '{' : '[';
        bool first = true;
        for (const auto &[name, child] : n->members) {
            if (!first)
                out += ',';
            first = false;
            if (object) {
                out += '"';
                writeEscaped(out, name);
                out += "\":";
            }
            writeJson(out, child);
        }
        out += object ? '}' : ']';
        break;
    }
    }
}

// Linear, case-sensitive scan that returns the first member with that name; a null or non-object
// node gives nullptr.
const Node *childNamed(const Node *n, std::string_view name)
{
    if (!n || n->kind != KindObject)
        return nullptr;
    for (const auto &[key, child] : n->members)
        if (key == name)
            return child;
    return nullptr;
}

const Node *itemAt(const Node *n, int64_t index)
{
    if (!n || n->kind != KindArray || index < 0 || index >= int64_t(n->members.size()))
        return nullptr;
    return n->members[size_t(index)].second;
}

// 'a.b[2].c', '[0].name', '' (the node itself); nullptr when any step is missing or malformed.
const Node *findPath(const Node *n, std::string_view path)
{
    size_t i = 0;
    while (n && i < path.size()) {
        if (path[i] == '[') {
            // An empty "[]" or an unclosed '[' makes the whole path fail.
            const size_t close = path.find(']', i);
            if (close == std::string_view::npos || close == i + 1)
                return nullptr;
            int64_t index = 0;
            for (size_t k = i + 1; k < close; ++k) {
                // Digits only, and the cap near 2^40 keeps index * 10 from overflowing; any index
                // past the array's end still gives nullptr from itemAt.
                if (path[k] < '0' || path[k] > '9' || index > (int64_t(1) << 40))
                    return nullptr;
                index = index * 10 + (path[k] - '0');
            }
            n = itemAt(n, index);
            i = close + 1;
            // The '.' after ']' is optional, so "a[0]b" walks like "a[0].b".
            if (i < path.size() && path[i] == '.')
                ++i;
            continue;
        }
        // A name runs to the next '.' or '[', so keys containing either can only be reached
        // through Child. In "a..b" the empty name between the dots looks up a member named ""
        // (empty).
        size_t end = i;
        while (end < path.size() && path[end] != '.' && path[end] != '[')
            ++end;
        n = childNamed(n, path.substr(i, end - i));
        i = end;
        if (i < path.size() && path[i] == '.')
            ++i;
    }
    return n;
}

// Null gives an empty string, numbers their literal text, and objects and arrays their compact
// JSON.
std::string asString(const Node *n)
{
    switch (n->kind) {
    case KindNull: return {};
    case KindBoolean: return n->boolean ? "true" : "false";
    case KindNumber:
    case KindString: return n->text;
    default: {
        std::string out;
        writeJson(out, n);
        return out;
    }
    }
}

int64_t asInteger(const Node *n)
{
    switch (n->kind) {
    case KindBoolean: return n->boolean ? 1 : 0;
    case KindNumber:
        if (n->integral)
            return n->integer;
        // Fractions truncate toward zero, 2.9 gives 2 and -2.9 gives -2. The 9.2e18 bound lies
        // just below the int64 limit, so anything at or beyond it, like 1e19, gives 0 instead of
        // an undefined conversion.
        if (!std::isfinite(n->number) || std::fabs(n->number) >= 9.2e18)
            return 0;
        return int64_t(n->number);
    case KindString: {
        errno = 0;
        char *end = nullptr;
        // The whole string must be a decimal integer: "42" gives 42, while "12abc", "" and
        // out-of-range values give 0. strtoll still accepts leading spaces and a sign.
        const long long v = std::strtoll(n->text.c_str(), &end, 10);
        return errno == 0 && end && *end == '\0' && !n->text.empty() ? int64_t(v) : 0;
    }
    default: return 0;
    }
}

double asFloat(const Node *n)
{
    switch (n->kind) {
    case KindBoolean: return n->boolean ? 1 : 0;
    case KindNumber: return n->number;
    case KindString: {
        char *end = nullptr;
        const double v = std::strtod(n->text.c_str(), &end);
        // The whole string must parse and be finite, so "inf" or "1e999" give 0.
        return end && *end == '\0' && !n->text.empty() && std::isfinite(v) ? v : 0;
    }
    default: return 0;
    }
}

bool asBoolean(const Node *n)
{
    switch (n->kind) {
    case KindBoolean: return n->boolean;
    case KindNumber: return n->number != 0;
    // Only these four spellings count as true; every other string, and every object or array, is
    // false.
    case KindString: return n->text == "true" || n->text == "True" || n->text == "TRUE" || n->text == "1";
    default: return false;
    }
}

// p must be the NodeRef that setNode created for this TJsonNode.
NodeRef &ref(void *p) { return *static_cast<NodeRef *>(p); }

// A missing node becomes nil, so scripts test Assigned instead of catching. Each call makes a new
// TJsonNode holding another share of the document, which its destroy callback frees.
void setNode(Value &out, const Doc &doc, const Node *n)
{
    if (!n)
        out.setNil();
    else
        out.setObject(new NodeRef{doc, n}, "TJsonNode");
}

} // namespace

// Escapes without adding quotes; JsonQuote below adds them.
std::string JsonEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    writeEscaped(out, text);
    return out;
}

void registerJsonClasses(Interpreter &in)
{
    using V = std::vector<Value>;
    // The script constants take the same numbers as Kind, so a script can compare Node.Kind with
    // jkObject directly.
    for (const auto &[name, kind] : {std::pair{"jkNull", KindNull}, {"jkBoolean", KindBoolean}, {"jkNumber", KindNumber},
                                     {"jkString", KindString}, {"jkArray", KindArray}, {"jkObject", KindObject}})
        in.registerConstantInt(name, kind);
    in.registerFunction("function JsonEscape(S: string): string;", [](const std::string &, V &a, Value *r, std::string &) {
        r->setString(JsonEscape(a[0].toString()));
        return 0;
    });
    in.registerFunction("function JsonQuote(S: string): string;", [](const std::string &, V &a, Value *r, std::string &) {
        r->setString('"' + JsonEscape(a[0].toString()) + '"');
        return 0;
    });

    in.registerClass("EJsonError", "Exception");
    ClassDef *doc = in.registerClass("TJsonDocument", "TObject");
    // A new TJsonDocument has no document, so Root reads nil until a parse succeeds.
    doc->create = [](void *) -> void * { return new DocHost; };
    doc->destroy = [](void *p) { delete static_cast<DocHost *>(p); };
    ClassDef *node = in.registerClass("TJsonNode", "TObject");
    node->destroy = [](void *p) { delete static_cast<NodeRef *>(p); };

    auto host = [](void *p) -> DocHost & { return *static_cast<DocHost *>(p); };
    doc->method("procedure Parse(Text: string);", [host](void *p, V &a, Value *, std::string &) {
        // A new document, so nodes of the old one stay valid.
        auto d = std::make_shared<Document>();
        // The text is held in a local string for the whole parse because Parser keeps only a view
        // of it.
        const std::string text = a[0].toString();
        // If parsing throws, the exception leaves before the assignment below, so the previous
        // document and its nodes stay in place.
        d->root = Parser(text, *d).parse();
        host(p).doc = std::move(d);
        return 0;
    });
    // Only EJsonError-style ScriptExceptions become a False result with the message, offset
    // included, in Error. Any other exception still propagates, and on failure the previous
    // document is kept.
    doc->method("function TryParse(Text: string; var Error: string): Boolean;", [host](void *p, V &a, Value *r, std::string &) {
        auto d = std::make_shared<Document>();
        const std::string text = a[0].toString();
        try {
            d->root = Parser(text, *d).parse();
        } catch (const ScriptException &e) {
            a[1].setString(e.what());
            r->setBool(false);
            return 0;
        }
        host(p).doc = std::move(d);
        a[1].setString({});
        r->setBool(true);
        return 0;
    });
    // Each read creates a new TJsonNode; it is nil until a parse succeeds.
    doc->property("property Root: TJsonNode", [host](void *p, Value &out) {
        const Doc &d = host(p).doc;
        setNode(out, d, d ? d->root : nullptr);
        return 0;
    });

    node->property("property Kind: Integer", [](void *p, Value &out) {
        out.setInt(ref(p).node->kind);
        return 0;
    });
    node->property("property Count: Integer", [](void *p, Value &out) {
        // Members of an object or items of an array; 0 for scalars.
        out.setInt(int64_t(ref(p).node->members.size()));
        return 0;
    });
    node->property("property IsNull: Boolean", [](void *p, Value &out) {
        out.setBool(ref(p).node->kind == KindNull);
        return 0;
    });
    node->property("property AsString: string", [](void *p, Value &out) {
        out.setString(asString(ref(p).node));
        return 0;
    });
    node->property("property AsInteger: Int64", [](void *p, Value &out) {
        out.setInt(asInteger(ref(p).node));
        return 0;
    });
    node->property("property AsFloat: Double", [](void *p, Value &out) {
        out.setReal(asFloat(ref(p).node));
        return 0;
    });
    node->property("property AsBoolean: Boolean", [](void *p, Value &out) {
        out.setBool(asBoolean(ref(p).node));
        return 0;
    });
    node->property("property Text: string", [](void *p, Value &out) {
        std::string text;
        writeJson(text, ref(p).node);
        out.setString(text);
        return 0;
    });
    // Works on objects too, by position in source order. Unlike Child and Find, an index outside
    // 0..Count-1 raises EListError instead of giving nil.
    node->method("function Item(Index: Integer): TJsonNode;", [](void *p, V &a, Value *r, std::string &) {
        const NodeRef &self = ref(p);
        const int64_t index = a[0].toInt();
        if (index < 0 || index >= int64_t(self.node->members.size()))
            throw ScriptException("List index out of bounds (" + std::to_string(index) + ")", "EListError");
        setNode(*r, self.doc, self.node->members[size_t(index)].second);
        return 0;
    });
    node->method("function Name(Index: Integer): string;", [](void *p, V &a, Value *r, std::string &) {
        const NodeRef &self = ref(p);
        const int64_t index = a[0].toInt();
        if (index < 0 || index >= int64_t(self.node->members.size()))
            throw ScriptException("List index out of bounds (" + std::to_string(index) + ")", "EListError");
        // Array entries have no names, so this gives an empty string for them.
        r->setString(self.node->members[size_t(index)].first);
        return 0;
    });
    node->method("function Child(Name: string): TJsonNode;", [](void *p, V &a, Value *r, std::string &) {
        setNode(*r, ref(p).doc, childNamed(ref(p).node, a[0].toString()));
        return 0;
    });
    node->method("function Has(Path: string): Boolean;", [](void *p, V &a, Value *r, std::string &) {
        // A present JSON null counts as found here, unlike the Get functions below.
        r->setBool(findPath(ref(p).node, a[0].toString()) != nullptr);
        return 0;
    });
    node->method("function Find(Path: string): TJsonNode;", [](void *p, V &a, Value *r, std::string &) {
        setNode(*r, ref(p).doc, findPath(ref(p).node, a[0].toString()));
        return 0;
    });
    // Values by path; a missing or null value gives the default.
    const auto found = [](void *p, const Value &path) -> const Node * {
        const Node *n = findPath(ref(p).node, path.toString());
        return n && n->kind != KindNull ? n : nullptr;
    };
    // An object or array found at the path gives its compact JSON text.
    node->method("function GetString(Path: string; Default: string): string;", [found](void *p, V &a, Value *r, std::string &) {
        const Node *n = found(p, a[0]);
        r->setString(n ? asString(n) : a[1].toString());
        return 0;
    });
    node->method("function GetInteger(Path: string; Default: Int64): Int64;", [found](void *p, V &a, Value *r, std::string &) {
        const Node *n = found(p, a[0]);
        // A present value that does not convert, such as the string "abc", gives 0 and not the
        // default.
        r->setInt(n ? asInteger(n) : a[1].toInt());
        return 0;
    });
    node->method("function GetFloat(Path: string; Default: Double): Double;", [found](void *p, V &a, Value *r, std::string &) {
        const Node *n = found(p, a[0]);
        r->setReal(n ? asFloat(n) : a[1].toReal());
        return 0;
    });
    node->method("function GetBoolean(Path: string; Default: Boolean): Boolean;", [found](void *p, V &a, Value *r, std::string &) {
        const Node *n = found(p, a[0]);
        r->setBool(n ? asBoolean(n) : a[1].toBool());
        return 0;
    });
}

} // namespace vgc::pascal
