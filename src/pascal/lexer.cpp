#include "pascal/lexer.h"

#include "pascal/rt.h"

#include <cmath>
#include <unordered_map>

namespace vgc::pascal {

static const std::unordered_map<std::string, Tok> &keywords()
{
    static const std::unordered_map<std::string, Tok> kw = {
        {"AND", Tok::KwAnd}, {"ARRAY", Tok::KwArray}, {"AS", Tok::KwAs}, {"BEGIN", Tok::KwBegin},
        {"CASE", Tok::KwCase}, {"CLASS", Tok::KwClass}, {"CONST", Tok::KwConst}, {"DIV", Tok::KwDiv},
        {"DO", Tok::KwDo}, {"DOWNTO", Tok::KwDownto}, {"ELSE", Tok::KwElse}, {"END", Tok::KwEnd},
        {"EXCEPT", Tok::KwExcept}, {"FINALLY", Tok::KwFinally}, {"FOR", Tok::KwFor},
        {"FORWARD", Tok::KwForward}, {"FUNCTION", Tok::KwFunction}, {"IF", Tok::KwIf},
        {"IMPLEMENTATION", Tok::KwImplementation}, {"IN", Tok::KwIn}, {"INTERFACE", Tok::KwInterface},
        {"IS", Tok::KwIs}, {"MOD", Tok::KwMod}, {"NIL", Tok::KwNil}, {"NOT", Tok::KwNot},
        {"OF", Tok::KwOf}, {"OR", Tok::KwOr}, {"OUT", Tok::KwOut}, {"PROCEDURE", Tok::KwProcedure},
        {"PROGRAM", Tok::KwProgram}, {"RAISE", Tok::KwRaise}, {"RECORD", Tok::KwRecord},
        {"REPEAT", Tok::KwRepeat}, {"SET", Tok::KwSet}, {"SHL", Tok::KwShl}, {"SHR", Tok::KwShr},
        {"THEN", Tok::KwThen}, {"TO", Tok::KwTo}, {"TRY", Tok::KwTry}, {"TYPE", Tok::KwType},
        {"UNIT", Tok::KwUnit}, {"UNTIL", Tok::KwUntil}, {"USES", Tok::KwUses}, {"VAR", Tok::KwVar},
        {"WHILE", Tok::KwWhile}, {"WITH", Tok::KwWith}, {"XOR", Tok::KwXor},
        {"INITIALIZATION", Tok::KwInitialization}, {"FINALIZATION", Tok::KwFinalization},
        {"STRING", Tok::KwString}, {"PACKED", Tok::KwPacked},
    };
    return kw;
}

const char *tokName(Tok t)
{
    switch (t) {
    case Tok::End: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::Int: case Tok::Real: return "number";
    case Tok::Str: return "string";
    case Tok::Semi: return "';'";
    case Tok::Colon: return "':'";
    case Tok::Comma: return "','";
    case Tok::Dot: return "'.'";
    case Tok::Assign: return "':='";
    case Tok::Eq: return "'='";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBrack: return "'['";
    case Tok::RBrack: return "']'";
    case Tok::DotDot: return "'..'";
    case Tok::KwBegin: return "BEGIN";
    case Tok::KwEnd: return "END";
    case Tok::KwThen: return "THEN";
    case Tok::KwDo: return "DO";
    case Tok::KwOf: return "OF";
    case Tok::KwTo: return "TO";
    case Tok::KwUntil: return "UNTIL";
    default: return "symbol";
    }
}

bool Lexer::skipBlank(std::string &err)
{
    const size_t n = m_src.size();
    for (;;) {
        while (m_pos < n && static_cast<unsigned char>(m_src[m_pos]) <= ' ')
            ++m_pos;
        if (m_pos >= n)
            return true;
        const char c = m_src[m_pos];
        if (c == '{') {
            const size_t e = m_src.find('}', m_pos + 1);
            if (e == std::string_view::npos) {
                err = "Unterminated comment";
                return false;
            }
            m_pos = e + 1;
        } else if (c == '(' && m_pos + 1 < n && m_src[m_pos + 1] == '*') {
            const size_t e = m_src.find("*)", m_pos + 2);
            if (e == std::string_view::npos) {
                err = "Unterminated comment";
                return false;
            }
            m_pos = e + 2;
        } else if (c == '/' && m_pos + 1 < n && m_src[m_pos + 1] == '/') {
            while (m_pos < n && m_src[m_pos] != '\n')
                ++m_pos;
        } else {
            return true;
        }
    }
}

static bool isIdStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool Lexer::next(Token &t, std::string &err)
{
    if (!skipBlank(err)) {
        t.pos = int(m_pos);
        return false;
    }
    const size_t n = m_src.size();
    t.pos = int(m_pos);
    t.text.clear();
    t.upper.clear();
    if (m_pos >= n) {
        t.kind = Tok::End;
        return true;
    }
    const char c = m_src[m_pos];
    if (isIdStart(c)) {
        size_t b = m_pos;
        while (m_pos < n && (isIdStart(m_src[m_pos]) || isDigit(m_src[m_pos])))
            ++m_pos;
        t.text = std::string(m_src.substr(b, m_pos - b));
        t.upper = upper(t.text);
        auto it = keywords().find(t.upper);
        t.kind = it == keywords().end() ? Tok::Ident : it->second;
        return true;
    }
    if (isDigit(c) || c == '$') {
        if (c == '$') {
            ++m_pos;
            uint64_t v = 0;
            size_t b = m_pos;
            while (m_pos < n && std::isxdigit(static_cast<unsigned char>(m_src[m_pos]))) {
                const char d = m_src[m_pos++];
                v = v * 16 + uint64_t(isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
            }
            if (m_pos == b) {
                err = "Invalid hexadecimal number";
                return false;
            }
            t.kind = Tok::Int;
            t.ival = int64_t(v);
            return true;
        }
        size_t b = m_pos;
        while (m_pos < n && isDigit(m_src[m_pos]))
            ++m_pos;
        bool real = false;
        if (m_pos + 1 < n && m_src[m_pos] == '.' && isDigit(m_src[m_pos + 1])) {
            real = true;
            ++m_pos;
            while (m_pos < n && isDigit(m_src[m_pos]))
                ++m_pos;
        }
        if (m_pos < n && (m_src[m_pos] == 'e' || m_src[m_pos] == 'E')) {
            size_t save = m_pos++;
            if (m_pos < n && (m_src[m_pos] == '+' || m_src[m_pos] == '-'))
                ++m_pos;
            if (m_pos < n && isDigit(m_src[m_pos])) {
                real = true;
                while (m_pos < n && isDigit(m_src[m_pos]))
                    ++m_pos;
            } else {
                m_pos = save;
            }
        }
        const std::string num(m_src.substr(b, m_pos - b));
        if (real) {
            t.kind = Tok::Real;
            t.dval = std::strtod(num.c_str(), nullptr);
        } else {
            t.kind = Tok::Int;
            errno = 0;
            const unsigned long long v = std::strtoull(num.c_str(), nullptr, 10);
            if (errno || v > uint64_t(INT64_MAX)) {
                t.kind = Tok::Real;
                t.dval = std::strtod(num.c_str(), nullptr);
            } else {
                t.ival = int64_t(v);
            }
        }
        return true;
    }
    if (c == '\'' || c == '#') {
        // Quoted pieces and #nn character codes join into one literal.
        t.kind = Tok::Str;
        for (;;) {
            if (m_pos < n && m_src[m_pos] == '\'') {
                ++m_pos;
                for (;;) {
                    if (m_pos >= n || m_src[m_pos] == '\n') {
                        err = "Unterminated string";
                        return false;
                    }
                    if (m_src[m_pos] == '\'') {
                        if (m_pos + 1 < n && m_src[m_pos + 1] == '\'') {
                            t.text += '\'';
                            m_pos += 2;
                            continue;
                        }
                        ++m_pos;
                        break;
                    }
                    t.text += m_src[m_pos++];
                }
            } else if (m_pos < n && m_src[m_pos] == '#') {
                ++m_pos;
                int64_t v = 0;
                size_t b = m_pos;
                if (m_pos < n && m_src[m_pos] == '$') {
                    ++m_pos;
                    b = m_pos;
                    while (m_pos < n && std::isxdigit(static_cast<unsigned char>(m_src[m_pos]))) {
                        const char d = m_src[m_pos++];
                        v = v * 16 + (isDigit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
                        if (v > 255)
                            break;
                    }
                } else {
                    while (m_pos < n && isDigit(m_src[m_pos])) {
                        v = v * 10 + (m_src[m_pos++] - '0');
                        if (v > 255)
                            break;
                    }
                }
                if (m_pos == b || v > 255) {
                    err = "Invalid character code";
                    return false;
                }
                t.text += char(v);
            } else {
                break;
            }
        }
        return true;
    }
    ++m_pos;
    auto peek = [&](char x) {
        if (m_pos < n && m_src[m_pos] == x) {
            ++m_pos;
            return true;
        }
        return false;
    };
    switch (c) {
    case '+': t.kind = Tok::Plus; break;
    case '-': t.kind = Tok::Minus; break;
    case '*': t.kind = Tok::Star; break;
    case '/': t.kind = Tok::Slash; break;
    case '=': t.kind = Tok::Eq; break;
    case '<': t.kind = peek('>') ? Tok::Ne : (peek('=') ? Tok::Le : Tok::Lt); break;
    case '>': t.kind = peek('=') ? Tok::Ge : Tok::Gt; break;
    case '(': t.kind = Tok::LParen; break;
    case ')': t.kind = Tok::RParen; break;
    case '[': t.kind = Tok::LBrack; break;
    case ']': t.kind = Tok::RBrack; break;
    case '.': t.kind = peek('.') ? Tok::DotDot : Tok::Dot; break;
    case ',': t.kind = Tok::Comma; break;
    case ';': t.kind = Tok::Semi; break;
    case ':': t.kind = peek('=') ? Tok::Assign : Tok::Colon; break;
    case '^': t.kind = Tok::Caret; break;
    case '@': t.kind = Tok::At; break;
    default:
        --m_pos;
        err = std::string("Invalid character '") + c + "'";
        return false;
    }
    return true;
}

} // namespace vgc::pascal
