/*
 * Splits Pascal source into tokens one call of next at a time, first skipping whitespace and the
 * three comment forms and acting on the compiler directives inside braces. Directives keep a stack
 * of conditional frames and a set of defined symbols; while a branch is inactive, its code is
 * skipped so that only later directives are seen. An include pushes the current text, position,
 * base and name onto m_frames, switches to text fetched through m_reader, and records that text
 * with a start offset past the main text and all earlier includes. Every token position is
 * therefore one global int, which localPosition maps back to a file name and local offset. Errors
 * come back as false with a message, and for skipping errors with m_errPos.
 */
#include "pascal/lexer.h"

#include "pascal/rt.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace vgc::pascal {

// Keys are uppercase and lookups use the token's uppercased text, so keywords match in any case;
// the table is built once, on first use.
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

// Names used in "expected" error messages; tokens not listed here print as "symbol".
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

// Converts a local offset in the current text to the global position by adding m_base; it always
// returns false so callers can write return fail(...).
bool Lexer::fail(std::string &err, std::string msg, size_t at)
{
    err = std::move(msg);
    m_errPos = m_base + int(at);
    return false;
}

// Loops until m_pos sits on the first character of active code or at the end of the main text.
// Every byte up to ' ' counts as blank, control characters included.
bool Lexer::skipBlank(std::string &err)
{
    for (;;) {
        const size_t n = m_src.size();
        while (m_pos < n && static_cast<unsigned char>(m_src[m_pos]) <= ' ')
            ++m_pos;
        if (m_pos >= n) {
            // Reaching the end of an included text returns to the including text, so a token never
            // spans two files.
            if (!m_frames.empty()) {
                // End of an included text: go on after the directive that read it.
                Frame f = std::move(m_frames.back());
                m_frames.pop_back();
                m_src = f.src;
                m_pos = f.pos;
                m_base = f.base;
                m_name = std::move(f.name);
                continue;
            }
            // Checked only after all includes are popped, so a conditional may open in one file
            // and close in another; only the end of the main text requires balance.
            if (!m_conds.empty())
                return fail(err, "Missing {$ENDIF}", m_pos);
            return true;
        }
        const char c = m_src[m_pos];
        if (c == '{') {
            // Brace comments do not nest: the first '}' ends one.
            const size_t e = m_src.find('}', m_pos + 1);
            if (e == std::string_view::npos)
                return fail(err, "Unterminated comment", m_pos);
            const size_t at = m_pos;
            // m_pos moves past the comment before the directive runs, so an include resumes right
            // after it.
            m_pos = e + 1;
            if (at + 1 < e && m_src[at + 1] == '$' && !directive(m_src.substr(at + 2, e - at - 2), at, err))
                return false;
        } else if (c == '(' && m_pos + 1 < n && m_src[m_pos + 1] == '*') {
            const size_t e = m_src.find("*)", m_pos + 2);
            if (e == std::string_view::npos)
                return fail(err, "Unterminated comment", m_pos);
            const size_t at = m_pos;
            m_pos = e + 2;
            if (at + 2 < e && m_src[at + 2] == '$' && !directive(m_src.substr(at + 3, e - at - 3), at, err))
                return false;
        } else if (c == '/' && m_pos + 1 < n && m_src[m_pos + 1] == '/') {
            // Stops at the newline itself, which the blank loop then skips.
            while (m_pos < n && m_src[m_pos] != '\n')
                ++m_pos;
        } else if (!m_active) {
            // Comments are handled above even in inactive code, so {$ELSE} and {$ENDIF} are still
            // found there.
            if (!skipInactive(err))
                return false;
        } else {
            return true;
        }
    }
}

// Code left out by a condition: skipped up to the next comment, so directives are still seen,
// and without reading a quote's contents as a comment.
bool Lexer::skipInactive(std::string &)
{
    const size_t n = m_src.size();
    // A quote in skipped code runs to its closing quote or the line's end, so a '{' inside a dead
    // string is not taken as a comment.
    if (m_src[m_pos] == '\'') {
        ++m_pos;
        while (m_pos < n && m_src[m_pos] != '\'' && m_src[m_pos] != '\n')
            ++m_pos;
        if (m_pos < n && m_src[m_pos] == '\'')
            ++m_pos;
        return true;
    }
    // Always moves at least one character, then stops before anything that could start a comment
    // or a quote.
    ++m_pos;
    while (m_pos < n) {
        const char c = m_src[m_pos];
        if (c == '{' || c == '\'' || (c == '(' && m_pos + 1 < n && m_src[m_pos + 1] == '*') || (c == '/' && m_pos + 1 < n && m_src[m_pos + 1] == '/'))
            break;
        ++m_pos;
    }
    return true;
}

static std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool Lexer::directive(std::string_view body, size_t at, std::string &err)
{
    size_t i = 0;
    // The name is the leading identifier, uppercased; the symbol is the first identifier of the
    // trimmed rest. "{$ifdef Debug}" gives name IFDEF and symbol DEBUG, so defines are
    // case-insensitive.
    while (i < body.size() && (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '_'))
        ++i;
    const std::string name = upper(body.substr(0, i));
    const std::string_view rest = trimmed(body.substr(i));
    size_t w = 0;
    while (w < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[w])) || rest[w] == '_'))
        ++w;
    const std::string symbol = upper(rest.substr(0, w));
    if (name == "IFDEF" || name == "IFNDEF") {
        // A missing symbol is an error only in active code; in dead code a frame is still pushed
        // so the matching ENDIF pairs up.
        if (symbol.empty() && m_active)
            return fail(err, "Identifier expected after {$" + name + "}", at);
        // IFNDEF with an undefined symbol: (false) == (false) gives true. The branch is active
        // only if the outer code was active too.
        const bool value = (m_defines.count(symbol) != 0) == (name == "IFDEF");
        m_conds.push_back({m_active, value, false});
        m_active = m_active && value;
        return true;
    }
    if (name == "IF" || name == "IFOPT") {
        // Expressions are not evaluated: only {$IFDEF} and {$IFNDEF} choose code.
        if (m_active)
            return fail(err, "{$" + name + "} is not supported; use {$IFDEF} or {$IFNDEF}", at);
        // A frame whose outerActive and value are both false keeps the IF branch and any ELSE
        // inactive while still pairing with ENDIF.
        m_conds.push_back({false, false, false});
        return true;
    }
    if (name == "ELSE") {
        // Each frame takes one ELSE; a second one is an error.
        if (m_conds.empty() || m_conds.back().inElse)
            return fail(err, "{$ELSE} without {$IFDEF}", at);
        m_conds.back().inElse = true;
        // Example: in active code, {$IFDEF X} with X undefined has value false, so the ELSE branch
        // becomes active (true && !false).
        m_active = m_conds.back().outerActive && !m_conds.back().value;
        return true;
    }
    if (name == "ENDIF" || name == "IFEND") {
        if (m_conds.empty())
            return fail(err, "{$ENDIF} without {$IFDEF}", at);
        // Restores the state from before the matching IF.
        m_active = m_conds.back().outerActive;
        m_conds.pop_back();
        return true;
    }
    // Every directive below is ignored in dead code, so a DEFINE inside an inactive branch has no
    // effect.
    if (!m_active)
        return true;
    if (name == "DEFINE" || name == "UNDEF") {
        if (symbol.empty())
            return fail(err, "Identifier expected after {$" + name + "}", at);
        if (name == "DEFINE")
            m_defines.insert(symbol);
        else
            m_defines.erase(symbol);
        return true;
    }
    // {$I+} and {$I-} are switches, not includes. A quoted name runs to the closing quote, or to
    // the end if none; an unquoted rest is used whole.
    if ((name == "I" || name == "INCLUDE") && !rest.empty() && rest[0] != '+' && rest[0] != '-') {
        std::string file(rest);
        if (rest[0] == '\'') {
            const size_t q = rest.find('\'', 1);
            file = std::string(rest.substr(1, q == std::string_view::npos ? std::string_view::npos : q - 1));
        }
        return include(file, at, err);
    }
    return true; // compiler switches ({$R+}, {$H+}, {$MODE ...}) change nothing here
}

bool Lexer::include(const std::string &file, size_t at, std::string &err)
{
    // Sixteen nested includes are allowed. The texts together with the main text may not exceed 64
    // MiB, which keeps every position within int.
    static constexpr size_t kMaxDepth = 16;
    static constexpr size_t kMaxText = size_t(64) << 20;
    if (m_frames.size() >= kMaxDepth)
        return fail(err, "Include files nested too deeply", at);
    std::string text, resolved;
    // The reader gets the current file's name so it can resolve the new name relative to it; a
    // resolved name, when given, is what positions map back to.
    if (!m_reader || !m_reader(file, m_name, text, resolved))
        return fail(err, "Include file '" + file + "' not found", at);
    // Each text starts one past the end of the previous one. With a 100-byte main text the first
    // include starts at 101, and if it holds 50 bytes the next starts at 152. The gap keeps a
    // position at a text's very end from falling in the next text.
    const size_t start = m_store->empty() ? m_mainSize + 1 : size_t(m_store->back().start) + m_store->back().text.size() + 1;
    if (start + text.size() > kMaxText)
        return fail(err, "Included text is too large", at);
    m_store->push_back({int(start), resolved.empty() ? file : resolved, std::move(text)});
    // The frame is saved before m_src is switched, and m_pos already points past the directive.
    m_frames.push_back({m_src, m_pos, m_base, m_name});
    const IncludedText &inc = m_store->back();
    m_src = inc.text;
    m_pos = 0;
    m_base = inc.start;
    m_name = inc.name;
    return true;
}

// Linear search over the includes. The bound is inclusive so a token at an include's very end,
// such as End, still maps into it. A position outside every include is returned unchanged and name
// is left as the caller set it. Example: 120 with an include starting at 101 gives offset 19.
int localPosition(const std::deque<IncludedText> &includes, int pos, std::string &name)
{
    for (const IncludedText &inc : includes)
        if (pos >= inc.start && pos <= inc.start + int(inc.text.size())) {
            name = inc.name;
            return pos - inc.start;
        }
    return pos;
}

static bool isIdStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool Lexer::next(Token &t, std::string &err)
{
    // Cleared so that a position set by fail during this call is the only one used. Errors found
    // later in this function report the token's start in t.pos instead.
    m_errPos = -1;
    if (!skipBlank(err)) {
        t.pos = m_errPos >= 0 ? m_errPos : pos();
        return false;
    }
    const size_t n = m_src.size();
    t.pos = pos();
    t.text.clear();
    t.upper.clear();
    if (m_pos >= n) {
        t.kind = Tok::End;
        return true;
    }
    const char c = m_src[m_pos];
    // Identifiers use ASCII letters, digits and underscores; upper is kept for keyword and
    // case-insensitive lookups.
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
        // A '$' with no hex digits is an error. Values are kept as 64-bit patterns, so
        // $FFFFFFFFFFFFFFFF reads as -1.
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
        // A '.' counts as a fraction only when a digit follows, so "1..5" lexes as 1, DotDot, 5.
        if (m_pos + 1 < n && m_src[m_pos] == '.' && isDigit(m_src[m_pos + 1])) {
            real = true;
            ++m_pos;
            while (m_pos < n && isDigit(m_src[m_pos]))
                ++m_pos;
        }
        // An exponent needs digits; otherwise the 'e' is given back, so "2e" lexes as Int 2 then
        // the identifier e. "1e5" is Real even without a point.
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
            // Decimal integers beyond INT64_MAX become Real instead of failing, e.g.
            // 9223372036854775808.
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
                        // Stopping as soon as the value passes 255 keeps a long digit run from
                        // overflowing; #256 and a bare # are both errors.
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
                // Stored as one byte, so #233 gives byte 0xE9 and not its UTF-8 form.
                t.text += char(v);
            } else {
                break;
            }
        }
        return true;
    }
    ++m_pos;
    // Consumes the second character only when it matches, so "<>" gives Ne, "<=" gives Le and a
    // lone "<" gives Lt.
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
    default: {
        // Steps back so the message reads the bad character from its first byte.
        --m_pos;
        // A character outside ASCII is shown whole (its UTF-8 sequence), a byte that starts
        // none by its code: a lone byte of a sequence would print as a replacement mark.
        const unsigned char lead = static_cast<unsigned char>(c);
        // The sequence length comes from the lead byte: below 0x80 gives 1, 0xC2–0xDF gives 2,
        // 0xE0–0xEF gives 3, 0xF0–0xF4 gives 4, and continuation bytes or 0xC0/0xC1 give 0. A lead
        // from 0xF5 up falls into the 3 case and is then rejected by the next line.
        const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        // The sequence is shown whole only if it is printable, fits in the text and all its
        // continuation bytes have the form 10xxxxxx. So '!' prints as itself, while a lone 0xA9
        // prints as #$A9.
        bool whole = len > 0 && lead > ' ' && lead != 0x7F && lead < 0xF5 && m_pos + len <= n;
        for (size_t k = 1; whole && k < len; ++k)
            whole = (static_cast<unsigned char>(m_src[m_pos + k]) & 0xC0) == 0x80;
        char code[8];
        std::snprintf(code, sizeof code, "#$%02X", lead);
        err = whole ? "Invalid character '" + std::string(m_src.substr(m_pos, len)) + "'" : std::string("Invalid character ") + code;
        return false;
    }
    }
    return true;
}

} // namespace vgc::pascal
