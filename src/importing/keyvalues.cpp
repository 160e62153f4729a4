/*
 * Parses Valve-style key-value text into a KeyValue tree. Parser walks the bytes once, keeping a
 * position and a line counter. next() turns the bytes into open, close and text tokens, and
 * readBlock() pairs each key token with either a text token or a block it reads recursively. Depth
 * and entry counts are checked against KeyValueLimits as entries arrive, and every fault throws
 * ImportError prefixed with the current line. ReadKeyValueFile caps the file size, then adds the
 * file name to any parse error.
 */
#include "importing/keyvalues.h"

#include "catalog/bytetext.h"
#include "catalog/fileutil.h"
#include "importing/importengine.h"

#include <QFile>
#include <QFileInfo>

namespace vgc {

namespace {

// Holds references to the text and the limits, so an instance must not outlive them; each instance
// is meant for a single parse() call.
class Parser
{
public:
    Parser(const QByteArray &text, const KeyValueLimits &limits) : m_text(text), m_limits(limits) {}

    KeyValue parse()
    {
        KeyValue root;
        root.block = true;
        // Skips these three leading bytes when present, so they never become part of the first
        // key.
        if (m_text.startsWith("\xEF\xBB\xBF"))
            m_pos = 3;
        // The root is read as not closed by a brace: the end of the text ends it normally, and a
        // stray "}" at top level fails.
        readBlock(root, 0, false);
        return root;
    }

private:
    enum class Kind { End, Open, Close, Text };

    [[noreturn]] void fail(const QString &what) const
    {
        // m_line is the line the scan has reached when the fault is found, so the message points
        // there.
        throw ImportError(QStringLiteral("line %1: %2").arg(m_line).arg(what));
    }

    void skipSpaceAndComments()
    {
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                // Stops before the newline, so the next pass of the loop counts that line.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else {
                return;
            }
        }
    }

    // The next token; a text token's bytes go to `token`.
    Kind next(QByteArray &token)
    {
        for (;;) {
            skipSpaceAndComments();
            if (m_pos >= m_text.size())
                return Kind::End;
            const char c = m_text[m_pos];
            if (c == '{') {
                ++m_pos;
                return Kind::Open;
            }
            if (c == '}') {
                ++m_pos;
                return Kind::Close;
            }
            if (c == '[') { // a platform condition: not part of the data
                const qsizetype end = m_text.indexOf(']', m_pos);
                const qsizetype eol = m_text.indexOf('\n', m_pos);
                // The closing bracket must be on the same line: in "[$X" followed by a newline and
                // "]", the newline comes first, so it fails.
                if (end < 0 || (eol >= 0 && eol < end))
                    fail(QStringLiteral("unclosed condition"));
                m_pos = end + 1;
                continue;
            }
            token.clear();
            if (c == '"') {
                // An unclosed quote reports the line where it opened, not the last line of the
                // text.
                const int startLine = m_line;
                ++m_pos;
                for (;;) {
                    if (m_pos >= m_text.size()) {
                        m_line = startLine;
                        fail(QStringLiteral("unclosed quote"));
                    }
                    char d = m_text[m_pos++];
                    if (d == '"')
                        break;
                    // Only these four escapes are translated. After any other backslash the
                    // backslash itself is kept, and the next character is read on the following
                    // pass. A backslash as the last byte is kept too.
                    if (d == '\\' && m_pos < m_text.size()) {
                        const char e = m_text[m_pos];
                        if (e == 'n' || e == 't' || e == '\\' || e == '"') {
                            d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                            ++m_pos;
                        }
                    } else if (d == '\n') {
                        // A newline inside quotes still advances the line counter, so later errors
                        // name the right line.
                        ++m_line;
                    }
                    token += d;
                }
                return Kind::Text;
            }
            // A bare token ends only at the bytes listed below, so "a//b" and "a[b" stay single
            // tokens, and a form feed or vertical tab becomes part of the token.
            while (m_pos < m_text.size()) {
                const char d = m_text[m_pos];
                if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '"' || d == '{' || d == '}')
                    break;
                token += d;
                ++m_pos;
            }
            return Kind::Text;
        }
    }

    // `closed` says whether a "{" opened this block, which decides whether the end of text or a
    // "}" may end it. depth is 0 for the root.
    void readBlock(KeyValue &block, int depth, bool closed)
    {
        QByteArray token;
        for (;;) {
            const Kind k = next(token);
            if (k == Kind::End) {
                if (closed)
                    fail(QStringLiteral("a block is not closed"));
                return;
            }
            if (k == Kind::Close) {
                if (!closed)
                    fail(QStringLiteral("\"}\" without a block"));
                return;
            }
            if (k == Kind::Open)
                fail(QStringLiteral("a block without a key"));
            // The count runs over the whole text, not per block, and counts both value entries and
            // block entries.
            if (++m_entries > m_limits.entries)
                fail(QStringLiteral("more than %1 entries").arg(m_limits.entries));
            KeyValue entry;
            // The key is decoded before the next call reuses `token` for the value.
            entry.key = DecodeByteText(token);
            const Kind v = next(token);
            if (v == Kind::Text) {
                entry.value = DecodeByteText(token);
            } else if (v == Kind::Open) {
                // With depth 32, a block at nesting level 32 is still read; opening one inside it
                // fails.
                if (depth + 1 > m_limits.depth)
                    fail(QStringLiteral("blocks nested deeper than %1").arg(m_limits.depth));
                entry.block = true;
                readBlock(entry, depth + 1, true);
            } else {
                // Reached when a key is followed by "}" or by the end of the text.
                fail(QStringLiteral("the key \"%1\" has no value").arg(entry.key));
            }
            // Duplicate keys are all kept in file order; child() finds only the first.
            block.children.push_back(std::move(entry));
        }
    }

    const QByteArray &m_text;
    const KeyValueLimits &m_limits;
    qsizetype m_pos = 0;
    qsizetype m_entries = 0;
    int m_line = 1;
};

} // namespace

// A linear search of the direct children only; the first case-insensitive match wins.
const KeyValue *KeyValue::child(QStringView name) const
{
    for (const KeyValue &c : children)
        if (c.key.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString KeyValue::text(QStringView name) const
{
    const KeyValue *c = child(name);
    // A block entry yields an empty string, the same as a missing one.
    return c && !c->block ? c->value : QString();
}

KeyValue ParseKeyValues(const QByteArray &text, const KeyValueLimits &limits)
{
    return Parser(text, limits).parse();
}

KeyValue ReadKeyValueFile(const QString &fileName, qint64 maxBytes)
{
    const QString name = QFileInfo(fileName).fileName();
    QFile file(fileName);
    // The isFile check makes a folder or a missing path fail here with the file's error text.
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("%1: %2").arg(name, FileErrorText(file)));
    if (file.size() > maxBytes)
        throw ImportError(QStringLiteral("%1: larger than %2 bytes").arg(name).arg(maxBytes));
    // The size is checked both before and after the read, and the read asks for one byte more than
    // allowed, so a file that grows between the checks is still rejected.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw ImportError(QStringLiteral("%1: %2").arg(name, FileErrorText(file)));
    if (bytes.size() > maxBytes)
        throw ImportError(QStringLiteral("%1: larger than %2 bytes").arg(name).arg(maxBytes));
    try {
        // Parses with the default limits; a parse error is rethrown with the file name in front.
        return ParseKeyValues(bytes);
    } catch (const ImportError &e) {
        throw ImportError(QStringLiteral("%1: %2").arg(name, e.message()));
    }
}

} // namespace vgc
