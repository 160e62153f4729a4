/*
 * Reads and writes XML through pugixml, handling encodings itself. Before parsing, a declared
 * single-byte or other narrow encoding is converted to UTF-8. UTF-16 and UTF-32 input goes to
 * pugixml's own detection, and the declaration is then taken from the tree. Saving prints the tree
 * as UTF-8 after a declaration built here, then XmlEncoder transcodes it, turning characters the
 * target cannot hold into character references. The attribute helpers strip control characters XML
 * cannot carry, write CR LF as "|" unless bars are literal, and drop empty values. SaveXmlDocument
 * parses its own output again before QSaveFile replaces the old file.
 */
#include "catalog/xmlutil.h"

#include "catalog/bytetext.h"
#include "catalog/catalogfile.h"
#include "catalog/fileutil.h"
#include "catalog/localeutil.h"
#include "catalog/textutil.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <pugixml.hpp>

#include <cstring>
#include <array>
#include <optional>

namespace vgc {

namespace {

// Value of an attribute written by WriteAttr: CR LF as "|" (unless literal), UTF-8, without the
// control characters XML cannot hold.
QByteArray encodedValue(const QString &value, bool literalBars = false)
{
    // Controls are stripped first, so only tab, CR and LF reach the line-break encoding.
    const QString clean = WithoutStrayControls(value);
    return (literalBars ? clean : EncodeLineBreaks(clean)).toUtf8();
}

QString decodedValue(const char *text, bool literalBars = false)
{
    return literalBars ? QString::fromUtf8(text) : DecodeLineBreaks(QString::fromUtf8(text));
}

// Returns the first existing child of that name, or appends one, so writing the same child twice
// updates a single element instead of adding a second.
pugi::xml_node childOf(pugi::xml_node element, const char *child)
{
    pugi::xml_node node = element.child(child);
    return node ? node : element.append_child(child);
}

void setAttr(pugi::xml_node element, const char *name, const QByteArray &value)
{
    // An existing attribute is reused, so a second write replaces the value in place and never
    // leaves two attributes of one name.
    pugi::xml_attribute a = element.attribute(name);
    if (!a)
        a = element.append_attribute(name);
    a.set_value(value.constData(), size_t(value.size()));
}

// Encoding families we transcode ourselves. Unknown: a well-formed name the platform cannot convert
// (or not one that keeps ASCII as it is): written as UTF-8, read as UTF-8 when valid, else
// Windows-1252.
enum class Family { Utf8, Latin1, Windows1252, Ascii, Utf16or32, Other, Unknown };

// XML's EncName: [A-Za-z] ([A-Za-z0-9._] | '-')*
bool isEncodingName(const QString &name)
{
    // An empty name fails, and so does one starting with anything but an ASCII letter.
    if (name.isEmpty() || !((name[0] >= u'a' && name[0] <= u'z') || (name[0] >= u'A' && name[0] <= u'Z')))
        return false;
    for (QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
                        || c == u'_' || c == u'-';
        if (!ok)
            return false;
    }
    return true;
}

// True when the platform converts `name` both ways and leaves printable ASCII as it is, so that
// markup can be written as plain bytes and characters one by one.
bool isAsciiTransparent(const QByteArray &name)
{
    // Answers are cached per name and per thread, since building two converters and testing them
    // is done for each lookup otherwise.
    thread_local QHash<QByteArray, bool> known;
    const auto it = known.constFind(name);
    if (it != known.cend())
        return *it;
    QStringEncoder encoder(name.constData(), QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    bool ok = encoder.isValid() && decoder.isValid();
    if (ok) {
        // Tab, CR, LF and 0x20..0x7E: these must encode to the very same bytes and decode back to
        // the same text, or the name counts as Unknown.
        QByteArray ascii = "\t\r\n";
        for (char c = 0x20; c < 0x7F; ++c)
            ascii += c;
        const QByteArray encoded = encoder.encode(QString::fromLatin1(ascii));
        ok = !encoder.hasError() && encoded == ascii && decoder.decode(ascii) == QString::fromLatin1(ascii);
    }
    known.insert(name, ok);
    return ok;
}

Family familyOf(const QString &encoding)
{
    // Trimmed and lowercased, so "UTF-8 " and "utf-8" match. An empty or malformed name is treated
    // as UTF-8.
    const QString e = encoding.trimmed().toLower();
    if (e.isEmpty() || e == u"utf-8" || e == u"utf8" || !isEncodingName(e))
        return Family::Utf8;
    if (e == u"iso-8859-1" || e == u"iso8859-1" || e == u"iso_8859-1" || e == u"latin1" || e == u"latin-1" || e == u"l1")
        return Family::Latin1;
    if (e == u"windows-1252" || e == u"cp1252" || e == u"x-cp1252")
        return Family::Windows1252;
    if (e == u"us-ascii" || e == u"ascii")
        return Family::Ascii;
    // A name starting "utf-16" or "utf-32" counts as wide only when the platform accepts it
    // exactly; otherwise it falls to Unknown.
    if (e.startsWith(u"utf-16") || e.startsWith(u"utf-32") || e == u"utf16" || e == u"utf32")
        return QStringEncoder(e.toLatin1().constData()).isValid() ? Family::Utf16or32 : Family::Unknown;
    return isAsciiTransparent(e.toLatin1()) ? Family::Other : Family::Unknown;
}

// The encoding named by a leading XML declaration in an ASCII-compatible buffer.
XmlDocumentInfo declarationOf(QByteArrayView bytes)
{
    XmlDocumentInfo info;
    qsizetype i = 0;
    // A UTF-8 byte-order mark is skipped, and i then marks where the declaration must start.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    if (!bytes.sliced(i).startsWith("<?xml"))
        return info;
    const qsizetype end = bytes.indexOf("?>", i);
    if (end < 0)
        return info;
    // Once "<?xml" and "?>" are found the declaration is counted even when no encoding is given;
    // info then keeps an empty encoding.
    info.hasDeclaration = true;
    const QByteArrayView decl = bytes.sliced(i, end - i);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return info;
    qsizetype p = at + 8;
    // Skips spaces, tabs and "=" in any order. In encoding = 'ISO-8859-1', p lands on the quote
    // and the value between the quotes is taken. With no closing quote, close is -1 and the
    // encoding stays empty.
    while (p < decl.size() && (decl[p] == ' ' || decl[p] == '=' || decl[p] == '\t'))
        ++p;
    if (p >= decl.size() || (decl[p] != '"' && decl[p] != '\''))
        return info;
    const char quote = decl[p];
    const qsizetype close = decl.indexOf(quote, p + 1);
    if (close > p)
        info.encoding = QString::fromLatin1(decl.sliced(p + 1, close - p - 1));
    return info;
}

// A UTF-16 or UTF-32 start (a byte-order mark or a zero byte among the first two): pugixml finds
// out which, and the declaration is read from the tree.
bool isWideStart(QByteArrayView bytes)
{
    // "<" in UTF-16LE is 3C 00, so a zero in the first two bytes marks a wide document even
    // without a mark.
    return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || (bytes.size() > 1 && (bytes[0] == 0 || bytes[1] == 0));
}

} // namespace

// Rewritten from the end of the buffer, so a large document never exists twice.
void Windows1252ToUtf8(QByteArray &bytes)
{
    // Each byte maps to one character below U+10000: below U+0800 it takes two bytes (U+00E9 gives
    // C3 A9), else three (U+20AC gives E2 82 AC).
    auto utf8Of = [](unsigned char b, char *out) -> int {
        const char c = char(b);
        const char16_t u = FromWindows1252(QByteArrayView(&c, 1)).front().unicode();
        if (u < 0x800) {
            out[0] = char(0xC0 | (u >> 6));
            out[1] = char(0x80 | (u & 0x3F));
            return 2;
        }
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        return 3;
    };
    // The UTF-8 form of each byte 0x80..0xFF, computed once.
    static const auto table = [&] {
        // Indexed by byte - 0x80; each entry holds the UTF-8 bytes and their count.
        std::array<std::pair<std::array<char, 3>, int>, 128> t{};
        for (int b = 0; b < 128; ++b)
            t[size_t(b)].second = utf8Of(static_cast<unsigned char>(0x80 + b), t[size_t(b)].first.data());
        return t;
    }();
    // Documents are mostly ASCII: skip it eight bytes at a time.
    auto ascii8 = [](const char *p) {
        // memcpy avoids an unaligned read; the mask tests the high bit of all eight bytes at once.
        quint64 w;
        std::memcpy(&w, p, 8);
        return (w & 0x8080808080808080ull) == 0;
    };
    const qsizetype n = bytes.size();
    const char *src = bytes.constData();
    // First pass: extra is the total growth, each byte of 0x80 or more adding its UTF-8 length
    // minus one. "a\xE9b" (3 bytes) gives extra 1 and a final size of 4.
    qsizetype extra = 0;
    for (qsizetype i = 0; i < n;) {
        if (i + 8 <= n && ascii8(src + i)) {
            i += 8;
            continue;
        }
        const auto b = static_cast<unsigned char>(src[i++]);
        if (b >= 0x80)
            extra += table[b - 0x80].second - 1;
    }
    if (extra == 0)
        return;
    // Resizing keeps the old bytes at the front. Writing then runs from the new end (w) while
    // reading from the old end (r). w - r is the growth still to place, so w never falls below r
    // and unread bytes are never overwritten.
    bytes.resize(n + extra);
    char *d = bytes.data();
    qsizetype w = n + extra;
    qsizetype r = n;
    while (r > 0) {
        // Move the run of ASCII bytes that ends at r in one piece.
        qsizetype start = r;
        // Walks back over the ASCII run, eight bytes at a time while it can and then singly.
        while (start >= 8 && ascii8(d + start - 8))
            start -= 8;
        while (start > 0 && static_cast<unsigned char>(d[start - 1]) < 0x80)
            --start;
        if (start < r) {
            w -= r - start;
            // memmove, because source and target can overlap when little growth remains.
            std::memmove(d + w, d + start, size_t(r - start));
            r = start;
        }
        if (r == 0)
            break;
        // The byte just before the run is high and is replaced by its table entry. For "a\xE9b":
        // "b" moves to index 3, C3 A9 goes to 1..2, and "a" stays at 0.
        const auto b = static_cast<unsigned char>(d[--r]);
        const auto &[utf8, len] = table[b - 0x80];
        w -= len;
        std::memcpy(d + w, utf8.data(), size_t(len));
    }
}

namespace {

// A byte that does not start valid UTF-8 (a document read without its declared encoding can
// hold such bytes) is one Windows-1252 character, as readers take old text; it never swallows
// the bytes after it, which may be markup.
char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p;
    // The lead byte sets the count of continuation bytes. Bytes 0x80..0xBF and ASCII give 0, which
    // is never valid here, so they take the Windows-1252 path.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    // Every continuation byte must lie inside the buffer. Leads above 0xF4 would pass U+10FFFF.
    bool valid = extra > 0 && c <= 0xF4 && end - p > extra;
    // Stops at the first byte that is not a continuation. On failure p has not moved, so only the
    // lead byte is used up below.
    for (int i = 1; valid && i <= extra; ++i) {
        valid = (p[i] & 0xC0) == 0x80;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms and surrogates are refused. C0 80 decodes to 0, below 0x80, so C0 becomes one
    // Windows-1252 character and 80 is read next.
    static constexpr char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (valid && cp >= shortest[extra] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF)) {
        p += extra + 1;
        return cp;
    }
    ++p;
    const char byte = char(c);
    return FromWindows1252(QByteArrayView(&byte, 1)).front().unicode();
}

void appendCharRef(QByteArray &out, char32_t cp)
{
    // Decimal, e.g. U+20AC gives "&#8364;".
    out += "&#";
    out += QByteArray::number(uint(cp));
    out += ';';
}

// The byte 0x80..0x9F that Windows-1252 gives this character, or -1.
int windows1252ByteOf(char32_t cp)
{
    // Built once. Bytes whose character is below U+0100 are left out, so such characters fall back
    // to references in encode.
    static const QHash<char32_t, int> bytes = [] {
        QHash<char32_t, int> map;
        for (int b = 0x80; b < 0xA0; ++b) {
            const char byte = char(b);
            const QString ch = FromWindows1252(QByteArrayView(&byte, 1));
            if (ch.front().unicode() >= 0x100)
                map.insert(ch.front().unicode(), b);
        }
        return map;
    }();
    return bytes.value(cp, -1);
}

struct ByteWriter : pugi::xml_writer
{
    // Held by reference: the array must outlive the writer, and each chunk pugixml prints is
    // appended to it.
    QByteArray &out;
    explicit ByteWriter(QByteArray &o)
        : out(o)
    {
    }
    void write(const void *data, size_t size) override { out.append(static_cast<const char *>(data), qsizetype(size)); }
};

} // namespace

void WriteRootHeader(pugi::xml_node element, int format, const QString &rootName, const QString &version,
                     const QString &buildDate)
{
    // All attributes are removed first, so a reused element ends with exactly Format, Version and
    // Date in that order. Version reads like "2.5 (<buildDate>)".
    element.set_name(rootName.toUtf8().constData());
    element.remove_attributes();
    element.append_attribute("Format").set_value(format);
    setAttr(element, "Version", QStringLiteral("%1 (%2)").arg(version, buildDate).toUtf8());
    setAttr(element, "Date", RootHeaderDate().toUtf8());
}

QString RootHeaderDate()
{
    // Current local time, as the user's short date format, a space and the locale's long time
    // format.
    const UserLocale &u = userLocale();
    return u.locale.toString(QDateTime::currentDateTime(), u.shortDateFormat + u' ' + u.locale.timeFormat(QLocale::LongFormat));
}

namespace {

bool isStrayControl(char16_t c)
{
    // C0 controls other than tab, CR and LF, which XML 1.0 cannot hold even as references.
    return c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n';
}

} // namespace

bool HasStrayControls(QStringView s)
{
    for (const QChar c : s)
        if (c.unicode() < 0x20 && isStrayControl(c.unicode()))
            return true;
    return false;
}

QString WithoutStrayControls(const QString &s)
{
    // Returns s itself when there is nothing to strip, so no new string is built.
    if (!HasStrayControls(s))
        return s;
    QString r;
    r.reserve(s.size());
    for (const QChar c : s)
        if (!isStrayControl(c.unicode()))
            r += c;
    return r;
}

void MarkLiteralBars(pugi::xml_node element)
{
    setAttr(element, LiteralBarsAttr, "True");
}

bool HasLiteralBars(pugi::xml_node element)
{
    // pugixml's as_bool is true for values starting with 1, t, T, y or Y, so the "True" written
    // above reads true and a missing attribute reads false.
    return element.attribute(LiteralBarsAttr).as_bool();
}

void WriteAttr(pugi::xml_node element, const char *name, const QString &value, bool literalBars)
{
    // Empty values are left out, and ReadAttr gives its default for a missing attribute. A field
    // cleared and saved therefore reads back as the default, not as empty.
    if (value.isEmpty()) {
        element.remove_attribute(name);
        return;
    }
    setAttr(element, name, encodedValue(value, literalBars));
}

QString ReadAttr(pugi::xml_node element, const char *name, const QString &defaultValue, bool literalBars)
{
    const pugi::xml_attribute a = element.attribute(name);
    return a ? decodedValue(a.value(), literalBars) : defaultValue;
}

int ReadChildInt(pugi::xml_node element, const char *child, const char *attr, int defaultValue)
{
    // A missing child yields an empty node whose attribute is also empty, so both cases give the
    // default.
    const pugi::xml_attribute a = element.child(child).attribute(attr);
    if (!a)
        return defaultValue;
    bool ok = false;
    // Surrounding blanks are ignored (" 42 " gives 42); text that is not an int, or out of range,
    // gives the default.
    const int v = QByteArray(a.value()).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

QString ReadChildText(pugi::xml_node element, const char *child, const char *attr, const QString &defaultValue)
{
    // Always decodes "|" as a line break, like WriteChildText encodes it.
    return ReadAttr(element.child(child), attr, defaultValue);
}

void WriteChildInt(pugi::xml_node element, const char *child, const char *attr, int value)
{
    setAttr(childOf(element, child), attr, QByteArray::number(value));
}

void WriteChildText(pugi::xml_node element, const char *child, const char *attr, const QString &value)
{
    // Unlike WriteAttr, an empty value is still written and the child is created if absent.
    setAttr(childOf(element, child), attr, encodedValue(value));
}

// Parses `bytes`, converted to UTF-8 first when the declaration names a single-byte encoding.
// In place, the document points into `bytes` (replaced by the converted text when there is one).
static XmlDocumentInfo parseXml(pugi::xml_document &doc, QByteArray &bytes, const QString &fileName, bool inPlace)
{
    // UTF-8 is what pugixml gets unless the input is wide.
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    XmlDocumentInfo info;
    if (isWideStart(bytes)) {
        encoding = pugi::encoding_auto;
    } else {
        info = declarationOf(bytes);
        // A declared name that breaks XML's EncName rule is refused here, before any conversion.
        if (info.hasDeclaration && !info.encoding.isEmpty() && !isEncodingName(info.encoding))
            throw CatalogError(QStringLiteral("Unable to load file \"%1\": Invalid encoding name in the XML declaration").arg(fileName));
        switch (familyOf(info.encoding)) {
        case Family::Utf8:
        case Family::Ascii:
            break;
        case Family::Latin1:
        case Family::Windows1252:
            // ISO-8859-1 is read as Windows-1252 too, so bytes 0x80..0x9F give the Windows-1252
            // characters.
            Windows1252ToUtf8(bytes);
            break;
        case Family::Utf16or32:
            encoding = pugi::encoding_auto;
            break;
        case Family::Other:
            // A pure-ASCII buffer reads the same in these encodings, so only other buffers are
            // decoded with the named converter.
            if (!IsAscii(bytes))
                bytes = QString(QStringDecoder(info.encoding.trimmed().toLatin1().constData()).decode(bytes)).toUtf8();
            break;
        case Family::Unknown:
            // Valid UTF-8 is kept; anything else is taken as Windows-1252.
            if (!IsAscii(bytes) && !IsValidUtf8(bytes))
                Windows1252ToUtf8(bytes);
            break;
        }
    }
    // The declaration node is kept only in auto mode, where it is the one way to learn the
    // encoding.
    const unsigned options = pugi::parse_default | (encoding == pugi::encoding_auto ? pugi::parse_declaration : 0);
    // In place, the tree points into `bytes`, which must then outlive `doc` and stay unchanged;
    // otherwise pugixml works on its own copy.
    const pugi::xml_parse_result result = inPlace ? doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), options, encoding)
                                                  : doc.load_buffer(bytes.constData(), size_t(bytes.size()), options, encoding);
    if (!result)
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, XmlParseFault(result, bytes)));
    if (encoding == pugi::encoding_auto) {
        const pugi::xml_node decl = doc.first_child();
        if (decl.type() == pugi::node_declaration) {
            info.hasDeclaration = true;
            info.encoding = QString::fromUtf8(decl.attribute("encoding").value());
            // Removed so the tree holds only content, as it does on the other paths, where pugixml
            // drops the declaration by default.
            doc.remove_child(decl);
        }
    }
    return info;
}

QString XmlParseFault(const pugi::xml_parse_result &result, QByteArrayView parsed)
{
    // Line and column of the offset, counted in the parsed text (an in-place parse has written
    // string ends into it, which leaves its line breaks between elements as they were).
    int line = 1, column = 1;
    const qsizetype upto = qMin<qsizetype>(qsizetype(result.offset), parsed.size());
    for (qsizetype i = 0; i < upto; ++i) {
        if (parsed.at(i) == '\n') {
            ++line;
            column = 1;
        } else if ((parsed.at(i) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return QStringLiteral("%1 (line %2, column %3)").arg(QString::fromUtf8(result.description())).arg(line).arg(column);
}

XmlByteForm XmlByteFormOf(QByteArrayView head, XmlDocumentInfo &info)
{
    // Decides from the head alone how the bytes must be read, mirroring parseXml: Utf8 is used as
    // is, Windows1252 must be converted, Whole must go through ParseXmlDocument. info is reset
    // first so a wide start reports no declaration.
    info = XmlDocumentInfo();
    if (isWideStart(head))
        return XmlByteForm::Whole;
    info = declarationOf(head);
    if (info.hasDeclaration && !info.encoding.isEmpty() && !isEncodingName(info.encoding))
        return XmlByteForm::Whole; // ParseXmlDocument refuses it
    // Other, UTF-16/32 and Unknown all need the whole document, since their conversion or check
    // cannot be made from a head.
    switch (familyOf(info.encoding)) {
    case Family::Utf8:
    case Family::Ascii:
        return XmlByteForm::Utf8;
    case Family::Latin1:
    case Family::Windows1252:
        return XmlByteForm::Windows1252;
    default:
        return XmlByteForm::Whole;
    }
}

XmlDocumentInfo ParseXmlDocument(pugi::xml_document &doc, const QByteArray &bytes, const QString &fileName)
{
    // Any conversion in parseXml replaces this local array, so the caller's bytes stay as they
    // were.
    QByteArray input = bytes; // shared, not copied, unless it must be converted
    return parseXml(doc, input, fileName, false);
}

XmlDocumentInfo ParseXmlDocumentInPlace(pugi::xml_document &doc, QByteArray &bytes, const QString &fileName)
{
    // The caller's array may be replaced by its UTF-8 conversion, and the tree then points into
    // it.
    return parseXml(doc, bytes, fileName, true);
}

XmlDocumentInfo LoadXmlDocument(pugi::xml_document &doc, const QString &fileName)
{
    QFile file(fileName);
    // The platform's reason is appended to the message when the file cannot be opened.
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
    return ParseXmlDocument(doc, file.readAll(), fileName);
}

QByteArray XmlDeclaration(const QString &encoding)
{
    QByteArray out = "<?xml version=\"1.0\"";
    // With no encoding, none is named, which readers take as UTF-8. A malformed name is written as
    // UTF-8, matching how familyOf treats it.
    if (!encoding.isEmpty())
        out += " encoding=\"" + (isEncodingName(encoding) ? encoding.toLatin1() : QByteArray("UTF-8")) + '"';
    out += "?>\r\n";
    return out;
}

struct XmlEncoder::Private
{
    Family family;
    QString encoding;
    // Set for UTF-16/32 and for Other only; every other family transcodes without a converter.
    std::optional<QStringEncoder> encoder; // Other: one character at a time; UTF-16/32: all text
    std::optional<QStringDecoder> decoder;
    QHash<char32_t, QByteArray> known;      // Other: the bytes (or reference) of each character seen
};

XmlEncoder::XmlEncoder(const QString &encoding)
    : d(std::make_unique<Private>())
{
    d->family = familyOf(encoding);
    d->encoding = encoding;
    const QByteArray name = encoding.trimmed().toLatin1();
    // UTF-16/32 output starts with a byte-order mark, which isWideStart recognises when the file
    // is read back.
    if (d->family == Family::Utf16or32) {
        d->encoder.emplace(name.constData(), QStringConverter::Flag::WriteBom);
    } else if (d->family == Family::Other) {
        d->encoder.emplace(name.constData(), QStringConverter::Flag::Stateless);
        d->decoder.emplace(name.constData(), QStringConverter::Flag::Stateless);
    }
}

XmlEncoder::~XmlEncoder() = default;

bool XmlEncoder::isUtf8() const
{
    // Unknown encodings are written as UTF-8 too, so the bytes pass through unchanged.
    return d->family == Family::Utf8 || d->family == Family::Unknown;
}

QByteArray XmlEncoder::encode(QByteArrayView utf8Text)
{
    if (isUtf8())
        return utf8Text.toByteArray();
    // The wide families transcode the whole text in one call.
    if (d->family == Family::Utf16or32)
        return d->encoder->encode(QString::fromUtf8(utf8Text));
    QByteArray out;
    out.reserve(utf8Text.size());
    const auto *p = reinterpret_cast<const unsigned char *>(utf8Text.data());
    const auto *end = p + utf8Text.size();
    while (p < end) {
        // ASCII runs are copied as they are. Every family that reaches here keeps ASCII unchanged;
        // for Other, isAsciiTransparent required this.
        if (*p < 0x80) {
            const auto *start = p;
            while (p < end && *p < 0x80)
                ++p;
            out.append(reinterpret_cast<const char *>(start), p - start);
            continue;
        }
        const char32_t cp = nextCodePoint(p, end);
        // U+00E9 becomes byte E9 in both. U+20AC becomes its Windows-1252 byte there and "&#8364;"
        // in ISO-8859-1.
        if (d->family == Family::Latin1 || d->family == Family::Windows1252) {
            // ISO-8859-1 files are read as Windows-1252, so 0x80..0x9F stay references there.
            if (cp >= 0xA0 && cp <= 0xFF)
                out += char(cp);
            else if (const int b = d->family == Family::Windows1252 ? windows1252ByteOf(cp) : -1; b >= 0)
                out += char(b);
            else
                appendCharRef(out, cp);
        } else if (d->family == Family::Other) {
            // Each new character is encoded and decoded back; any error or mismatch makes it a
            // reference. The result is cached per character.
            auto it = d->known.constFind(cp);
            if (it == d->known.cend()) {
                const QString ch = QString::fromUcs4(&cp, 1);
                QByteArray bytes = d->encoder->encode(ch);
                const bool ok = !d->encoder->hasError() && d->decoder->decode(bytes) == ch && !d->decoder->hasError();
                // Resetting clears the error flag, so one character that fails does not mark the
                // ones after it.
                d->encoder->resetState();
                d->decoder->resetState();
                if (!ok) {
                    bytes.clear();
                    appendCharRef(bytes, cp);
                }
                it = d->known.insert(cp, bytes);
            }
            out += *it;
        } else {
            // US-ASCII: every character from 0x80 up becomes a reference.
            appendCharRef(out, cp);
        }
    }
    return out;
}

QByteArray SerializeXmlDocument(const pugi::xml_document &doc, const QString &encoding)
{
    // The declaration is built here, and declaration nodes in the tree are skipped below, so the
    // output carries exactly one.
    QByteArray text = XmlDeclaration(encoding);
    ByteWriter writer(text);
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_declaration)
            node.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    }
    // The declaration is transcoded with the rest, so a wide encoding gets a mark and a wide
    // declaration.
    XmlEncoder encoder(encoding);
    return encoder.isUtf8() ? text : encoder.encode(text);
}

void SaveXmlDocument(const pugi::xml_document &doc, const QString &fileName, const QString &encoding)
{
    const QByteArray bytes = SerializeXmlDocument(doc, encoding);
    // A name with a character the encoding cannot hold comes out as a reference, which no reader
    // takes: keep the previous file rather than replace it with one that will not load.
    pugi::xml_document check;
    // The bytes are parsed again the way they will be loaded; any failure becomes a save error
    // before the file is touched.
    try {
        ParseXmlDocument(check, bytes, fileName);
    } catch (const CatalogError &e) {
        throw CatalogError(QStringLiteral("Unable to save file \"%1\": %2").arg(fileName, e.message()));
    }
    // QSaveFile replaces the file only on commit, so a failed open or a short write leaves the
    // previous file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CatalogError(QStringLiteral("Unable to save file \"%1\": %2").arg(fileName, FileErrorText(file)));
}

} // namespace vgc
