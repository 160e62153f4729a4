#include "catalog/xmlutil.h"

#include "catalog/bytetext.h"
#include "catalog/catalogfile.h"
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
#include <optional>

namespace vgc {

namespace {

QByteArray utf8(const QString &s)
{
    QByteArray b;
    AppendUtf8(b, s);
    return b;
}

// Value of an attribute written by WriteAttr: CR LF as "|", UTF-8.
QByteArray encodedValue(const QString &value)
{
    return utf8(EncodeLineBreaks(value));
}

QString decodedValue(const char *text)
{
    return DecodeLineBreaks(QString::fromUtf8(text));
}

pugi::xml_node childOf(pugi::xml_node element, const char *child)
{
    pugi::xml_node node = element.child(child);
    return node ? node : element.append_child(child);
}

void setAttr(pugi::xml_node element, const char *name, const QByteArray &value)
{
    pugi::xml_attribute a = element.attribute(name);
    if (!a)
        a = element.append_attribute(name);
    a.set_value(value.constData(), size_t(value.size()));
}

// Encoding families we transcode ourselves.
enum class Family { Utf8, Latin1, Windows1252, Ascii, Utf16or32, Other };

Family familyOf(const QString &encoding)
{
    const QString e = encoding.trimmed().toLower();
    if (e.isEmpty() || e == u"utf-8" || e == u"utf8")
        return Family::Utf8;
    if (e == u"iso-8859-1" || e == u"iso8859-1" || e == u"iso_8859-1" || e == u"latin1" || e == u"latin-1" || e == u"l1")
        return Family::Latin1;
    if (e == u"windows-1252" || e == u"cp1252" || e == u"x-cp1252")
        return Family::Windows1252;
    if (e == u"us-ascii" || e == u"ascii")
        return Family::Ascii;
    if (e.startsWith(u"utf-16") || e.startsWith(u"utf-32") || e.startsWith(u"ucs-") || e == u"utf16" || e == u"utf32")
        return Family::Utf16or32;
    return Family::Other;
}

// The encoding named by a leading XML declaration in an ASCII-compatible buffer.
XmlDocumentInfo declarationOf(QByteArrayView bytes)
{
    XmlDocumentInfo info;
    qsizetype i = 0;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    if (!bytes.sliced(i).startsWith("<?xml"))
        return info;
    const qsizetype end = bytes.indexOf("?>", i);
    if (end < 0)
        return info;
    info.hasDeclaration = true;
    const QByteArrayView decl = bytes.sliced(i, end - i);
    const qsizetype at = decl.indexOf("encoding");
    if (at < 0)
        return info;
    qsizetype p = at + 8;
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

// Windows-1252 bytes as UTF-8 (ISO-8859-1 files are read this way too, as browsers do).
QByteArray windows1252ToUtf8(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 8);
    qsizetype run = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80)
            continue;
        out.append(bytes.sliced(run, i - run));
        AppendUtf8(out, FromWindows1252(bytes.sliced(i, 1)));
        run = i + 1;
    }
    out.append(bytes.sliced(run));
    return out;
}

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

char32_t nextCodePoint(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? (c & 0x07) : extra == 2 ? (c & 0x0F) : extra == 1 ? (c & 0x1F) : c;
    while (extra-- > 0 && p < end)
        cp = (cp << 6) | (*p++ & 0x3F);
    return cp;
}

void appendCharRef(QByteArray &out, char32_t cp)
{
    out += "&#";
    out += QByteArray::number(uint(cp));
    out += ';';
}

// The byte 0x80..0x9F that Windows-1252 gives this character, or -1.
int windows1252ByteOf(char32_t cp)
{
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

// The UTF-8 body in `family`/`encoding`, with character references for what it cannot hold.
QByteArray transcodeBody(const QByteArray &body, Family family, const QString &encoding)
{
    if (family == Family::Utf8 || isAscii(body))
        return body;
    if (family == Family::Utf16or32) {
        QStringEncoder enc(encoding.toLatin1().constData());
        if (enc.isValid())
            return enc.encode(QString::fromUtf8(body));
        return body;
    }
    std::optional<QStringEncoder> encoder;
    std::optional<QStringDecoder> decoder;
    if (family == Family::Other) {
        encoder.emplace(encoding.toLatin1().constData(), QStringConverter::Flag::Stateless);
        decoder.emplace(encoding.toLatin1().constData(), QStringConverter::Flag::Stateless);
        if (!encoder->isValid() || !decoder->isValid())
            return body; // unknown to the platform: keep UTF-8
    }
    QHash<char32_t, QByteArray> otherCache;
    QByteArray out;
    out.reserve(body.size());
    const auto *p = reinterpret_cast<const unsigned char *>(body.constData());
    const auto *end = p + body.size();
    while (p < end) {
        if (*p < 0x80) {
            const auto *start = p;
            while (p < end && *p < 0x80)
                ++p;
            out.append(reinterpret_cast<const char *>(start), p - start);
            continue;
        }
        const char32_t cp = nextCodePoint(p, end);
        switch (family) {
        case Family::Latin1:
            if (cp >= 0xA0 && cp <= 0xFF)
                out += char(cp);
            else
                appendCharRef(out, cp);
            break;
        case Family::Windows1252:
            if (cp >= 0xA0 && cp <= 0xFF)
                out += char(cp);
            else if (const int b = windows1252ByteOf(cp); b >= 0)
                out += char(b);
            else
                appendCharRef(out, cp);
            break;
        case Family::Other: {
            auto it = otherCache.constFind(cp);
            if (it == otherCache.cend()) {
                const QString ch = QString::fromUcs4(&cp, 1);
                QByteArray bytes = encoder->encode(ch);
                const bool ok = !encoder->hasError() && decoder->decode(bytes) == ch && !decoder->hasError();
                encoder->resetState();
                decoder->resetState();
                if (!ok) {
                    bytes.clear();
                    appendCharRef(bytes, cp);
                }
                it = otherCache.insert(cp, bytes);
            }
            out += *it;
            break;
        }
        default:
            appendCharRef(out, cp);
            break;
        }
    }
    return out;
}

struct ByteWriter : pugi::xml_writer
{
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
    element.set_name(utf8(rootName).constData());
    element.remove_attributes();
    element.append_attribute("Format").set_value(format);
    setAttr(element, "Version", utf8(QStringLiteral("%1 (%2)").arg(version, buildDate)));
    const UserLocale &u = userLocale();
    const QString date = u.locale.toString(QDateTime::currentDateTime(),
                                           u.shortDateFormat + u' ' + u.locale.timeFormat(QLocale::LongFormat));
    setAttr(element, "Date", utf8(date));
}

void WriteAttr(pugi::xml_node element, const char *name, const QString &value)
{
    if (value.isEmpty()) {
        element.remove_attribute(name);
        return;
    }
    setAttr(element, name, encodedValue(value));
}

QString ReadAttr(pugi::xml_node element, const char *name, const QString &defaultValue)
{
    const pugi::xml_attribute a = element.attribute(name);
    return a ? decodedValue(a.value()) : defaultValue;
}

int ReadChildInt(pugi::xml_node element, const char *child, const char *attr, int defaultValue)
{
    const pugi::xml_attribute a = element.child(child).attribute(attr);
    if (!a)
        return defaultValue;
    bool ok = false;
    const int v = QByteArray(a.value()).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

QString ReadChildText(pugi::xml_node element, const char *child, const char *attr, const QString &defaultValue)
{
    return ReadAttr(element.child(child), attr, defaultValue);
}

void WriteChildInt(pugi::xml_node element, const char *child, const char *attr, int value)
{
    setAttr(childOf(element, child), attr, QByteArray::number(value));
}

void WriteChildText(pugi::xml_node element, const char *child, const char *attr, const QString &value)
{
    setAttr(childOf(element, child), attr, encodedValue(value));
}

XmlDocumentInfo ParseXmlDocument(pugi::xml_document &doc, const QByteArray &bytes, const QString &fileName)
{
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    XmlDocumentInfo info;
    QByteArray converted;
    const QByteArray *input = &bytes;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF") || (bytes.size() > 1 && (bytes[0] == 0 || bytes[1] == 0))) {
        // UTF-16 or UTF-32: pugixml finds out which; the declaration is read from the tree.
        encoding = pugi::encoding_auto;
    } else {
        info = declarationOf(bytes);
        switch (familyOf(info.encoding)) {
        case Family::Utf8:
        case Family::Ascii:
            break;
        case Family::Latin1:
        case Family::Windows1252:
            if (!isAscii(bytes)) {
                converted = windows1252ToUtf8(bytes);
                input = &converted;
            }
            break;
        case Family::Utf16or32:
            encoding = pugi::encoding_auto;
            break;
        case Family::Other: {
            QStringDecoder decoder(info.encoding.toLatin1().constData());
            if (!isAscii(bytes)) {
                converted = decoder.isValid() ? utf8(decoder.decode(bytes)) : utf8(DecodeByteText(bytes));
                input = &converted;
            }
            break;
        }
        }
    }
    const unsigned options = pugi::parse_default | (encoding == pugi::encoding_auto ? pugi::parse_declaration : 0);
    const pugi::xml_parse_result result = doc.load_buffer(input->constData(), size_t(input->size()), options, encoding);
    if (!result) {
        // Line and column of the offset, counted in the parsed text.
        int line = 1, column = 1;
        const qsizetype upto = qMin<qsizetype>(qsizetype(result.offset), input->size());
        for (qsizetype i = 0; i < upto; ++i) {
            if (input->at(i) == '\n') {
                ++line;
                column = 1;
            } else if ((input->at(i) & 0xC0) != 0x80) {
                ++column;
            }
        }
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2 (line %3, column %4)")
                               .arg(fileName, QString::fromUtf8(result.description()))
                               .arg(line)
                               .arg(column));
    }
    if (encoding == pugi::encoding_auto) {
        const pugi::xml_node decl = doc.first_child();
        if (decl.type() == pugi::node_declaration) {
            info.hasDeclaration = true;
            info.encoding = QString::fromUtf8(decl.attribute("encoding").value());
            doc.remove_child(decl);
        }
    }
    return info;
}

XmlDocumentInfo LoadXmlDocument(pugi::xml_document &doc, const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
    return ParseXmlDocument(doc, file.readAll(), fileName);
}

QByteArray SerializeXmlDocument(const pugi::xml_document &doc, const QString &encoding)
{
    QByteArray body;
    ByteWriter writer(body);
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_declaration)
            node.print(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    }
    QByteArray out = "<?xml version=\"1.0\"";
    if (!encoding.isEmpty())
        out += " encoding=\"" + encoding.toLatin1() + '"';
    out += "?>\r\n";
    const Family family = familyOf(encoding);
    if (family == Family::Utf16or32) {
        QStringEncoder enc(encoding.toLatin1().constData(), QStringConverter::Flag::WriteBom);
        if (enc.isValid())
            return enc.encode(QString::fromUtf8(out + body));
    }
    out += transcodeBody(body, family, encoding);
    return out;
}

void SaveXmlDocument(const pugi::xml_document &doc, const QString &fileName, const QString &encoding)
{
    QSaveFile file(fileName);
    const QByteArray bytes = SerializeXmlDocument(doc, encoding);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CatalogError(QStringLiteral("Unable to save file \"%1\": %2").arg(fileName, file.errorString()));
}

} // namespace vgc
