#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
    std::string text;  // identifier as written, or string literal value
    std::string upper; // identifiers: upper case
    int64_t ival = 0;
    double dval = 0;
};

class Lexer
{
public:
    explicit Lexer(std::string_view src) : m_src(src) {}
    // Returns false with message and position on a lexical error.
    bool next(Token &t, std::string &err);
    int pos() const { return int(m_pos); }

private:
    bool skipBlank(std::string &err);
    std::string_view m_src;
    size_t m_pos = 0;
};

const char *tokName(Tok t);

} // namespace vgc::pascal
