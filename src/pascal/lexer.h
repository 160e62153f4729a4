#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vgc::pascal {

enum class Tok {
    End, Ident, Int, Real, Str,
    // symbols
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge, LParen, RParen, LBrack, RBrack,
    Dot, DotDot, Comma, Semi, Colon, Assign, Caret, At,
    // keywords
    KwAnd, KwArray, KwAs, KwBegin, KwCase, KwClass, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd,
    KwExcept, KwFinally, KwFor, KwForward, KwFunction, KwIf, KwImplementation, KwIn, KwInterface,
    KwIs, KwMod, KwNil, KwNot, KwOf, KwOr, KwOut, KwProcedure, KwProgram, KwRaise, KwRecord,
    KwRepeat, KwSet, KwShl, KwShr, KwThen, KwTo, KwTry, KwType, KwUnit, KwUntil, KwUses, KwVar,
    KwWhile, KwWith, KwXor, KwInitialization, KwFinalization, KwString, KwPacked,
};

struct Token
{
    Tok kind = Tok::End;
    int pos = 0;
    int end = 0;       // just after the token
    std::string text;  // identifier as written, or string literal value
    std::string upper; // identifiers: upper case
    int64_t ival = 0;
    double dval = 0;
};

// Text read by {$I NAME} / {$INCLUDE NAME}. Its positions follow those of the module's own
// text, from `start` on, so offsets into the module's text stay as they were.
struct IncludedText
{
    int start = 0;
    std::string name; // as the include reader named it; errors in the text name it
    std::string text;
};

// Reads the text of an include named in `from` (the module's name or an include's name).
using IncludeReader = std::function<bool(const std::string &name, const std::string &from, std::string &text, std::string &resolved)>;

class Lexer
{
public:
    explicit Lexer(std::string_view src, std::string moduleName = "MAIN")
        : m_src(src), m_name(std::move(moduleName)), m_mainSize(src.size())
    {
    }
    // Includes are kept in `store` (owned by the module, for mapping positions back).
    void setIncludes(IncludeReader reader, std::deque<IncludedText> *store)
    {
        m_reader = std::move(reader);
        m_store = store;
    }
    // Returns false with message and position on a lexical error.
    bool next(Token &t, std::string &err);
    int pos() const { return m_base + int(m_pos); }
    int errorPos() const { return m_errPos; }

private:
    bool skipBlank(std::string &err);
    bool directive(std::string_view body, size_t at, std::string &err);
    bool skipInactive(std::string &err);
    bool include(const std::string &file, size_t at, std::string &err);
    bool fail(std::string &err, std::string msg, size_t at);
    std::string_view m_src;
    size_t m_pos = 0;
    int m_base = 0;
    std::string m_name;
    size_t m_mainSize = 0;
    int m_errPos = -1;
    // conditional compilation
    struct Cond
    {
        bool outerActive, value, inElse;
    };
    std::vector<Cond> m_conds;
    bool m_active = true;
    std::set<std::string> m_defines;
    // the includes being read, innermost last
    struct Frame
    {
        std::string_view src;
        size_t pos;
        int base;
        std::string name;
    };
    std::vector<Frame> m_frames;
    IncludeReader m_reader;
    std::deque<IncludedText> *m_store = nullptr;
};

// Maps a position of a module's text (with its includes) to the text it lies in: `name` is
// left alone for the module's own text, else set to the include's name.
int localPosition(const std::deque<IncludedText> &includes, int pos, std::string &name);

const char *tokName(Tok t);

// Whether a three-way comparison result `c` satisfies the comparison operator `op`.
inline bool compareResult(Tok op, int c)
{
    switch (op) {
    case Tok::Eq: return c == 0;
    case Tok::Ne: return c != 0;
    case Tok::Lt: return c < 0;
    case Tok::Le: return c <= 0;
    case Tok::Gt: return c > 0;
    default: return c >= 0;
    }
}

} // namespace vgc::pascal
