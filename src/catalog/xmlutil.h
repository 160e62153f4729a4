#pragma once

// XML helpers shared by the XML catalog, the preferences file and the XML export. They work on
// pugixml nodes; this header only forward-declares pugixml, so include <pugixml.hpp> where you
// call them and link pugixml::pugixml yourself.
//
// Attribute values of other programs' files (and of ours before they were marked) encode each
// CR LF as "|", and reading decodes each "|" to CR LF. Files we write now keep "|" as it is and
// write line breaks as character references; an attribute on the root (or on the element that
// holds the values) says so, and the readers then leave "|" alone.

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

namespace pugi {
class xml_node;
class xml_document;
struct xml_parse_result;
} // namespace pugi

namespace vgc {

// Names `element` `rootName`, removes its attributes and writes Format = `format`,
// Version = "<version> (<buildDate>)" and Date = now in the user's short date and long time format.
void WriteRootHeader(pugi::xml_node element, int format, const QString &rootName, const QString &version,
                     const QString &buildDate);
// The Date value of a root header: now, in the user's short date and long time format.
QString RootHeaderDate();

// Texts never keep control characters other than TAB, CR and LF: XML cannot hold them and a NUL
// would cut a text short in some files but not in others. HasStrayControls is the quick test;
// WithoutStrayControls gives `s` itself (no copy) when there is nothing to drop.
bool HasStrayControls(QStringView s);
QString WithoutStrayControls(const QString &s);

// The mark of values written with a literal "|": LiteralBars="True".
inline constexpr char LiteralBarsAttr[] = "LiteralBars";
void MarkLiteralBars(pugi::xml_node element);
bool HasLiteralBars(pugi::xml_node element);

// Sets the attribute (adding it when missing) to `value`, with CR LF written as "|" unless
// `literalBars`; an empty value writes nothing (an existing attribute of that name is removed).
// Control characters other than TAB, CR and LF are left out: XML cannot hold them.
void WriteAttr(pugi::xml_node element, const char *name, const QString &value, bool literalBars = false);
// The attribute's value with "|" read as CR LF (unless `literalBars`), or `defaultValue` when the
// attribute is missing.
QString ReadAttr(pugi::xml_node element, const char *name, const QString &defaultValue = QString(),
                 bool literalBars = false);

// The attribute `attr` of the first child named `child`, or `defaultValue` when the child or the
// attribute is missing (or, for ReadChildInt, not a whole number).
int ReadChildInt(pugi::xml_node element, const char *child, const char *attr, int defaultValue);
QString ReadChildText(pugi::xml_node element, const char *child, const char *attr, const QString &defaultValue);
// Sets the attribute `attr` of the first child named `child`, creating the child when missing.
// WriteChildText encodes CR LF like WriteAttr but writes empty text too (as an empty attribute).
void WriteChildInt(pugi::xml_node element, const char *child, const char *attr, int value);
void WriteChildText(pugi::xml_node element, const char *child, const char *attr, const QString &value);

// Whole documents, with the encoding rules of our XML files.
struct XmlDocumentInfo
{
    bool hasDeclaration = false;
    QString encoding; // as named in the declaration (may be empty); empty without a declaration
};

// Parses `bytes` into `doc`, honouring the encoding the declaration names (UTF-8, ISO-8859-1,
// Windows-1252 and whatever else the platform converts); character references are resolved.
// Throws CatalogError "Unable to load file \"<fileName>\": <parser message> (line L, column C)".
XmlDocumentInfo ParseXmlDocument(pugi::xml_document &doc, const QByteArray &bytes, const QString &fileName);
// What a failed parse of `parsed` (the bytes the parser read) found: "<parser message> (line L,
// column C)".
QString XmlParseFault(const pugi::xml_parse_result &result, QByteArrayView parsed);
// The same without a copy: `doc` points into `bytes` (which the call may replace by a converted
// version), so `bytes` must stay alive and unchanged as long as `doc` is used.
XmlDocumentInfo ParseXmlDocumentInPlace(pugi::xml_document &doc, QByteArray &bytes, const QString &fileName);
// For readers that parse a document in pieces: how ParseXmlDocument treats its bytes, decided from
// `head`, the start of the document holding its whole declaration (when it has one); `info` gets
// what ParseXmlDocument would return. Utf8: the bytes are parsed as they are. Windows1252: each
// byte becomes UTF-8 on its own (Windows1252ToUtf8, piece by piece). Whole: the decision needs
// the whole document (UTF-16/32, other code pages, unknown or invalid names): parse it whole.
enum class XmlByteForm { Utf8, Windows1252, Whole };
XmlByteForm XmlByteFormOf(QByteArrayView head, XmlDocumentInfo &info);
// Windows-1252 bytes turned into UTF-8 in their own buffer (ISO-8859-1 text is read this way too,
// as browsers do). Each byte is converted alone, so a document may be converted in pieces.
void Windows1252ToUtf8(QByteArray &bytes);
// Reads the whole file, then ParseXmlDocument. Throws CatalogError with the file's error text when
// it cannot be read.
XmlDocumentInfo LoadXmlDocument(pugi::xml_document &doc, const QString &fileName);

// The document as bytes: an XML declaration (version "1.0", `encoding` unless empty) followed by
// CR LF, then the elements indented. Text the encoding cannot hold is written as numeric character
// references, so nothing is replaced or lost. An unknown encoding name writes UTF-8 bytes.
QByteArray SerializeXmlDocument(const pugi::xml_document &doc, const QString &encoding);
// The declaration line SerializeXmlDocument starts with: <?xml version="1.0" encoding="..."?> CR LF.
QByteArray XmlDeclaration(const QString &encoding);

// Turns UTF-8 XML text into the bytes of a named encoding; characters the encoding cannot hold
// become numeric character references, so markup must be ASCII and other text must sit where
// references are allowed (attribute values, element text). Feed it pieces that end at character
// boundaries, in order (UTF-16/32 get one byte-order mark at the start).
class XmlEncoder
{
public:
    explicit XmlEncoder(const QString &encoding);
    ~XmlEncoder();
    XmlEncoder(const XmlEncoder &) = delete;
    XmlEncoder &operator=(const XmlEncoder &) = delete;

    bool isUtf8() const; // UTF-8 (or an encoding unknown here, written as UTF-8): encode copies
    QByteArray encode(QByteArrayView utf8Text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// SerializeXmlDocument into the file through QSaveFile. Throws CatalogError
// "Unable to save file \"<fileName>\": <cause>", also when the text would not read back; the
// previous file then stays as it was.
void SaveXmlDocument(const pugi::xml_document &doc, const QString &fileName, const QString &encoding);

} // namespace vgc
