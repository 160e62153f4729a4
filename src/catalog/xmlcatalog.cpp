#include "catalog/xmlcatalog.h"

#include "catalog/appinfo.h"
#include "catalog/bytetext.h"
#include "catalog/fileutil.h"
#include "catalog/gamelist.h"
#include "catalog/localeutil.h"
#include "catalog/stringcache.h"
#include "catalog/textutil.h"
#include "catalog/xmlutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <pugixml.hpp>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace vgc {

namespace {

const char kOwnRoot[] = "VelmarisZizeDidorov";
const char kMovieRoot[] = "OrvaneMovieCatalog";

QString loadFailure(const QString &fileName, const char *cause)
{
    return QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, QLatin1String(cause));
}

QString saveFailure(const QString &fileName, const QString &cause)
{
    return QStringLiteral("Unable to save file \"%1\": %2").arg(fileName, cause);
}

// The attribute names of the fields as UTF-8, and the reverse look-up.
const std::array<QByteArray, FieldCount> &attributeNames()
{
    static const std::array<QByteArray, FieldCount> names = [] {
        std::array<QByteArray, FieldCount> n;
        for (int f = 0; f < FieldCount; ++f)
            n[size_t(f)] = AttributeName(f).toLatin1();
        return n;
    }();
    return names;
}

int fieldOfAttribute(const char *name)
{
    static const std::unordered_map<std::string_view, int> fields = [] {
        std::unordered_map<std::string_view, int> m;
        for (int f = 0; f < FieldCount; ++f)
            m.emplace(std::string_view(attributeNames()[size_t(f)].constData()), f);
        return m;
    }();
    const auto it = fields.find(std::string_view(name));
    return it == fields.end() ? -1 : it->second;
}

QString decodeValue(std::string_view bytes)
{
    const QString s = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return bytes.find('|') == std::string_view::npos ? s : DecodeLineBreaks(s);
}

QString literalValue(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

using ValueDecoder = QString (*)(std::string_view);

// How the values of a document read: files we write say that "|" is a bar.
ValueDecoder decoderFor(pugi::xml_node marked)
{
    return HasLiteralBars(marked) ? literalValue : decodeValue;
}

// Reads one game's attributes; `cache` shares repeated short values while a catalog loads.
void loadGame(Game &game, pugi::xml_node element, StringCache *cache, ValueDecoder decodeValue)
{
    bool pictureSeen = false;
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        const char *name = a.name();
        const std::string_view value(a.value());
        if (std::strcmp(name, "Picture") == 0) {
            game.setPictureName(decodeValue(value));
            pictureSeen = true;
            continue;
        }
        const int f = fieldOfAttribute(name);
        if (f < 0 || f == FormattedTitle)
            continue;
        if (Game::isTextField(f)) {
            game.setText(f, cache ? cache->get(f, value, decodeValue) : decodeValue(value));
        } else if (f == Date) {
            game.setIntValue(Date, ParseFileDate(decodeValue(value)));
        } else {
            game.SetFieldValue(f, decodeValue(value));
        }
    }
    if (!pictureSeen)
        game.setPictureName(QString());
}

// Where the fields of one game go: a DOM element (SaveGameToXml) or the streaming catalog writer.
// Both receive the fixed-form values: dates as yyyy-mm-dd, ratings with one decimal whatever the
// display preference says, empty values left out.
template <typename Sink>
void saveFields(Sink &sink, const Game &game)
{
    const auto &names = attributeNames();
    for (int f = 0; f < FieldCount; ++f) {
        const char *name = names[size_t(f)].constData();
        switch (f) {
        case Number:
            sink.number(name, game.number());
            break;
        case Checked:
            sink.ascii(name, game.checked() ? "True" : "False");
            break;
        case FormattedTitle:
            sink.text(name, game.GetFieldValue(f, false));
            break;
        case Date:
            if (game.intValue(Date) > 0)
                sink.text(name, FormatFixedDate(game.intValue(Date)));
            break;
        case Year:
        case Disks:
        case LocalPlayers:
        case NetworkPlayers:
            if (game.intValue(f) != -1)
                sink.number(name, game.intValue(f));
            break;
        case Rating:
            if (game.intValue(Rating) != -1) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%.1f", game.intValue(Rating) / 10.0);
                sink.ascii(name, buf);
            }
            break;
        default:
            sink.text(name, game.text(f));
            break;
        }
    }
}

// Attributes of a DOM element, through WriteAttr (empty values left out; the element is marked,
// so "|" stays a bar and line breaks are written as references).
struct DomSink
{
    pugi::xml_node element;
    void text(const char *name, const QString &value) { WriteAttr(element, name, value, true); }
    void ascii(const char *name, const char *value) { element.append_attribute(name).set_value(value); }
    void number(const char *name, qint32 value) { element.append_attribute(name).set_value(int(value)); }
};

// A failed write to the catalog's device; the callers add the file name.
struct WriteFailure
{
    QString cause;
};

// Writes the document as text straight to the device, in chunks: a catalog of 100,000 games never
// exists as a DOM or as one big buffer.
class StreamSink
{
public:
    StreamSink(QIODevice &device, const QString &encoding)
        : m_device(device)
        , m_encoder(encoding)
    {
        m_buffer.reserve(FlushAt + (64 << 10));
    }

    void raw(const char *s) { m_buffer.append(s); }
    void ascii(const char *name, const char *value)
    {
        startAttr(name);
        m_buffer.append(value);
        m_buffer.append('"');
    }
    void number(const char *name, qint32 value)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d", value);
        ascii(name, buf);
    }
    // The value escaped for an attribute. "|" stays itself and line breaks are references (the
    // root says so); control characters XML cannot hold are left out.
    void text(const char *name, QStringView value)
    {
        if (value.isEmpty())
            return;
        startAttr(name);
        const qsizetype start = m_buffer.size();
        m_buffer.resize(start + value.size() * 6);
        char *out = m_buffer.data() + start;
        const char16_t *p = value.utf16();
        const char16_t *end = p + value.size();
        while (p != end) {
            char32_t c = *p++;
            switch (c) {
            case u'&':
                out = put(out, "&amp;");
                continue;
            case u'<':
                out = put(out, "&lt;");
                continue;
            case u'>':
                out = put(out, "&gt;");
                continue;
            case u'"':
                out = put(out, "&quot;");
                continue;
            case u'\r':
                out = put(out, "&#13;");
                continue;
            case u'\n':
                out = put(out, "&#10;");
                continue;
            case u'\t':
                out = put(out, "&#9;");
                continue;
            default:
                break;
            }
            if (c < 0x20) {
                continue;
            } else if (c < 0x80) {
                *out++ = char(c);
            } else {
                if (c >= 0xD800 && c <= 0xDBFF && p != end && *p >= 0xDC00 && *p <= 0xDFFF)
                    c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
                else if (c >= 0xD800 && c <= 0xDFFF)
                    c = 0xFFFD;
                out = putUtf8(out, c);
            }
        }
        m_buffer.resize(out - m_buffer.data());
        m_buffer.append('"');
    }

    // Called between elements, where a chunk may end.
    void maybeFlush()
    {
        if (m_buffer.size() >= FlushAt)
            flush();
    }
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        const QByteArray bytes = m_encoder.isUtf8() ? m_buffer : m_encoder.encode(m_buffer);
        if (m_device.write(bytes) != bytes.size())
            throw WriteFailure{FileErrorText(m_device)};
        m_buffer.resize(0);
    }

private:
    static constexpr qsizetype FlushAt = 1 << 20;

    void startAttr(const char *name)
    {
        m_buffer.append(' ');
        m_buffer.append(name);
        m_buffer.append("=\"");
    }
    static char *put(char *out, const char *s)
    {
        while (*s)
            *out++ = *s++;
        return out;
    }
    static char *putUtf8(char *out, char32_t c)
    {
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (c & 0x3F));
        return out;
    }

    QIODevice &m_device;
    XmlEncoder m_encoder;
    QByteArray m_buffer;
};

struct PictureChange
{
    Game *game;
    QString name; // the new linked name; empty when the picture is dropped
};

// Writes a stored picture beside the catalog under its extracted name; returns that name.
QString extractPicture(const Game &game, const QDir &folder, const QString &prefix, const XmlSaveOptions &options)
{
    QString name = (options.nameByTitle ? ValidFileName(game.GetFieldValue(FormattedTitle, false)) : QString::number(game.number()))
                   + game.pictureName();
    if (options.catalogPrefix)
        name = QStringLiteral("%1_%2").arg(prefix, name);
    const QString path = UniqueFileName(folder.filePath(name), QStringLiteral("_"));
    QFile picture(path);
    if (!picture.open(QIODevice::WriteOnly) || picture.write(game.pictureData()) != game.pictureData().size())
        throw CatalogError(saveFailure(path, FileErrorText(picture)));
    return QFileInfo(path).fileName();
}

// Writes the document to `device` and the extracted pictures beside `fileName`; the games are not
// changed yet (see applyPictureChanges).
std::vector<PictureChange> writeCatalog(const GameList &list, QIODevice &device, const QString &fileName,
                                        const XmlSaveOptions &options, const ProgressFn &progress)
{
    std::vector<PictureChange> changes;
    const GameProperties &props = list.Properties();
    StreamSink out(device, props.Encoding);
    out.raw(XmlDeclaration(props.Encoding).constData());
    out.raw("<");
    out.raw(kOwnRoot);
    out.number("Format", XmlCatalogFormat);
    out.text("Version", QStringLiteral("%1 (%2)").arg(Version(), BuildDate()));
    out.text("Date", RootHeaderDate());
    out.ascii(LiteralBarsAttr, "True");
    out.raw(">\n  <Catalog>\n    <Properties");
    out.text("Owner", props.Owner);
    out.text("Mail", props.Mail);
    out.text("Site", props.Site);
    out.text("Description", props.Description);
    out.raw(" />\n    <Contents>\n");

    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    const QString prefix = target.completeBaseName();
    const qint64 count = list.Count();
    qint64 done = 0;
    for (const GamePtr &ptr : list) {
        if (progress && done % 25 == 0)
            progress(done, count);
        ++done;
        Game &game = *ptr;
        out.raw("      <Game");
        saveFields(out, game);
        if (game.hasPictureData() && !game.pictureName().isEmpty()) {
            PictureChange change{&game, QString()};
            if (options.extractPictures)
                change.name = extractPicture(game, folder, prefix, options);
            out.text("Picture", change.name);
            changes.push_back(std::move(change));
        } else {
            out.text("Picture", game.pictureName());
        }
        out.raw(" />\n");
        out.maybeFlush();
    }
    out.raw("    </Contents>\n  </Catalog>\n</");
    out.raw(kOwnRoot);
    out.raw(">\n");
    out.flush();
    if (progress)
        progress(count, count);
    return changes;
}

void applyPictureChanges(const std::vector<PictureChange> &changes)
{
    for (const PictureChange &c : changes) {
        c.game->clearPictureData();
        c.game->setPictureName(c.name);
    }
}

void readProperties(GameProperties &props, pugi::xml_node p, bool literalBars)
{
    props.Owner = ReadAttr(p, "Owner", props.Owner, literalBars);
    props.Mail = ReadAttr(p, "Mail", props.Mail, literalBars);
    props.Site = ReadAttr(p, "Site", props.Site, literalBars);
    props.Description = ReadAttr(p, "Description", props.Description, literalBars);
}

// Appends the game `n` holds when it is an entry (a Game or a Movie element); true when it was.
bool loadEntry(GameList &list, pugi::xml_node n, const char *entry, StringCache &cache, ValueDecoder decode)
{
    if (n.type() != pugi::node_element || std::strcmp(n.name(), entry) != 0)
        return false;
    auto game = std::make_shared<Game>();
    game->InitFields();
    loadGame(*game, n, &cache, decode);
    list.Add(std::move(game));
    return true;
}

// The whole document in one buffer and one DOM: the reference reader, and the one used for what
// the reader in pieces does not take on.
// With `partial`, a document that is not well-formed gives what was read before the fault, and
// the result's warning says where the fault is.
LoadResult loadWhole(GameList &list, QIODevice &device, const QString &fileName, XmlCatalogKind kind,
                     const ProgressFn &progress, bool partial = false)
{
    list.Clear();
    pugi::xml_document doc;
    QByteArray bytes = device.readAll(); // the document points into it
    XmlDocumentInfo info;
    QString fault;
    try {
        info = ParseXmlDocumentInPlace(doc, bytes, fileName);
    } catch (const CatalogError &e) {
        if (!partial)
            throw;
        const QString prefix = loadFailure(fileName, "");
        fault = e.message().startsWith(prefix) ? e.message().mid(prefix.size()) : e.message();
    }
    const bool own = kind == XmlCatalogKind::Own;
    const pugi::xml_node root = doc.document_element();
    if (std::strcmp(root.name(), own ? kOwnRoot : kMovieRoot) != 0)
        throw CatalogError(loadFailure(fileName, "Cannot identify file type from header"));
    GameProperties &props = list.Properties();
    if (info.hasDeclaration)
        props.Encoding = info.encoding;
    const pugi::xml_node catalog = root.child("Catalog");
    if (!catalog)
        throw CatalogError(loadFailure(fileName, "No catalog found in this file"));
    const ValueDecoder decode = decoderFor(root);
    if (const pugi::xml_node p = catalog.child("Properties"))
        readProperties(props, p, HasLiteralBars(root));
    LoadResult result;
    result.version = root.attribute("Format").as_int(XmlCatalogFormat);
    auto noteFault = [&] {
        if (!fault.isEmpty())
            result.warning = QStringLiteral("\"%1\" is not well-formed XML: %2; only the %3 games before it were read")
                                 .arg(fileName, fault)
                                 .arg(result.gamesRead);
    };
    pugi::xml_node contents = catalog.child("Contents");
    if (!contents) {
        noteFault();
        return result;
    }
    const char *entry = own ? "Game" : "Movie";
    qint64 total = 0;
    for (pugi::xml_node n = contents.first_child(); n; n = n.next_sibling())
        ++total;
    list.reserve(int(total));
    StringCache cache;
    qint64 j = 0;
    // Each element is dropped once read: the parser's memory for it goes back while the games
    // grow, so a large catalog does not hold its whole document and all its games at once.
    pugi::xml_node next;
    for (pugi::xml_node n = contents.first_child(); n; n = next, ++j) {
        next = n.next_sibling();
        if (progress && j % 50 == 0)
            progress(j, total);
        if (loadEntry(list, n, entry, cache, decode))
            ++result.gamesRead;
        contents.remove_child(n);
    }
    if (progress)
        progress(total, total);
    noteFault();
    return result;
}

// Reading in pieces. A scanner finds where the markup of the document's bytes ends, so that the
// children of Contents can be handed to pugixml a run at a time. It knows just enough XML for that:
// quoted attribute values (which may hold a raw '>'), comments, processing instructions and CDATA.
// pugixml still parses every byte; the scanner only has to be right about where a run may end.
// The markup is ASCII in every encoding read this way (UTF-8 and the Windows-1252 family).

enum class Markup { Text, Open, Empty, Close, Comment, Cdata, Pi, More, Unexpected };

struct Token
{
    Token(Markup k, qsizetype e = 0, QByteArrayView n = {})
        : kind(k)
        , end(e)
        , name(n)
    {
    }
    Markup kind;
    qsizetype end;       // just past the token
    QByteArrayView name; // of an element
};

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The token at `at`; More when the bytes end inside it.
Token scanToken(QByteArrayView b, qsizetype at)
{
    if (at >= b.size())
        return {Markup::More};
    if (b[at] != '<') {
        const qsizetype lt = b.indexOf('<', at);
        return {Markup::Text, lt < 0 ? b.size() : lt};
    }
    auto through = [&](qsizetype from, QByteArrayView close, Markup kind) -> Token {
        const qsizetype i = b.indexOf(close, from);
        return i < 0 ? Token{Markup::More} : Token{kind, i + close.size()};
    };
    auto nameAt = [&](qsizetype from, qsizetype end) {
        qsizetype i = from;
        while (i < end && !isXmlSpace(b[i]) && b[i] != '/' && b[i] != '>')
            ++i;
        return b.sliced(from, i - from);
    };
    if (at + 1 >= b.size())
        return {Markup::More};
    const char second = b[at + 1];
    if (second == '!') {
        for (const auto &[open, close, kind] : {std::tuple{QByteArrayView("<!--"), QByteArrayView("-->"), Markup::Comment},
                                                std::tuple{QByteArrayView("<![CDATA["), QByteArrayView("]]>"), Markup::Cdata}}) {
            const qsizetype n = qMin(open.size(), b.size() - at);
            if (b.sliced(at, n) == open.first(n))
                return n == open.size() ? through(at + n, close, kind) : Token{Markup::More};
        }
        return {Markup::Unexpected}; // a DOCTYPE or another declaration
    }
    if (second == '?')
        return through(at + 2, "?>", Markup::Pi);
    if (second == '/') {
        Token t = through(at + 2, ">", Markup::Close);
        if (t.kind == Markup::More)
            return t;
        t.name = nameAt(at + 2, t.end - 1);
        for (qsizetype i = at + 2 + t.name.size(); i < t.end - 1; ++i)
            if (!isXmlSpace(b[i]))
                return {Markup::Unexpected};
        return t;
    }
    // A start tag: its end is the first '>' outside quotes.
    for (qsizetype i = at + 1; i < b.size(); ++i) {
        const char c = b[i];
        if (c == '"' || c == '\'') {
            i = b.indexOf(c, i + 1);
            if (i < 0)
                break;
        } else if (c == '>') {
            const QByteArrayView name = nameAt(at + 1, i);
            if (name.isEmpty())
                return {Markup::Unexpected};
            return {b[i - 1] == '/' ? Markup::Empty : Markup::Open, i + 1, name};
        }
    }
    return {Markup::More};
}

// Parses a piece of the document the way the whole document is parsed; `bytes` must outlive `doc`.
bool parsePiece(pugi::xml_document &doc, QByteArray &bytes, bool fromWindows1252, bool fragment)
{
    if (fromWindows1252)
        Windows1252ToUtf8(bytes);
    const unsigned options = pugi::parse_default | (fragment ? pugi::parse_fragment : 0u);
    return bool(doc.load_buffer_inplace(bytes.data(), size_t(bytes.size()), options, pugi::encoding_utf8));
}

// A head larger than this is not a catalog worth reading in pieces.
constexpr qsizetype MaxHeadBytes = 16 << 20;

// Reads the catalog `chunkSize` bytes at a time: the prolog and open tags down to <Contents>, then
// runs of whole children of Contents, then the rest, each parsed on its own. Gives nothing when the
// document holds anything the scanner does not expect or any piece fails to parse; the whole
// document then decides, with its exact message. The list's properties change only on success.
std::optional<LoadResult> loadInPieces(GameList &list, QIODevice &device, XmlCatalogKind kind,
                                       const ProgressFn &progress, qint64 chunkSize)
{
    list.Clear();
    chunkSize = qMax<qint64>(chunkSize, 1);
    const qint64 size = qMax<qint64>(0, device.size() - device.pos());
    qint64 done = 0;
    if (progress)
        progress(0, size);
    const bool own = kind == XmlCatalogKind::Own;
    const char *entry = own ? "Game" : "Movie";
    LoadResult result;
    StringCache cache;
    bool fromWindows1252 = false; // known once the head is read
    ValueDecoder decode = decodeValue; // likewise
    QByteArray pending;           // read, not yet loaded
    qsizetype pos = 0;            // scanned up to here
    qsizetype cut = 0;            // children of Contents end here: a run to load
    auto loadRun = [&] {
        QByteArray run = pending.first(cut);
        pugi::xml_document doc;
        if (!parsePiece(doc, run, fromWindows1252, true))
            return false;
        for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
            if (loadEntry(list, n, entry, cache, decode))
                ++result.gamesRead;
        pending.remove(0, cut);
        pos -= cut;
        cut = 0;
        return true;
    };
    bool atEnd = false;
    // Loads the complete run, then appends the next chunk; false at the end or on a read error.
    auto more = [&] {
        if (cut > 0 && !loadRun())
            return false;
        if (atEnd)
            return false;
        const qsizetype old = pending.size();
        pending.resize(old + qsizetype(chunkSize));
        const qint64 n = device.read(pending.data() + old, chunkSize);
        pending.resize(old + qMax<qint64>(n, 0));
        atEnd = n <= 0;
        // A zero byte ends pugixml's parse wherever it stands: leave such files to the whole parse.
        if (n < 0 || std::memchr(pending.constData() + old, 0, size_t(pending.size() - old)))
            return false;
        done += n;
        if (progress && n > 0)
            progress(qMin(done, size), size);
        return true;
    };

    // The head: the open elements down to the first Contents of a Catalog of the root.
    QList<QByteArray> open;
    while (!(open.size() == 3 && open[1] == "Catalog" && open[2] == "Contents")) {
        const Token t = scanToken(pending, pos);
        switch (t.kind) {
        case Markup::More:
            if (pending.size() > MaxHeadBytes || !more())
                return std::nullopt;
            continue;
        case Markup::Unexpected:
        case Markup::Cdata:
            return std::nullopt;
        case Markup::Open:
            open.append(t.name.toByteArray());
            break;
        case Markup::Close:
            if (open.size() < 2 || open.last() != t.name)
                return std::nullopt; // the root closes without Contents, or a mismatch
            open.removeLast();
            break;
        default:
            break;
        }
        pos = t.end;
    }
    QByteArray head = pending.first(pos);
    XmlDocumentInfo info;
    const XmlByteForm form = XmlByteFormOf(head, info);
    if (form == XmlByteForm::Whole)
        return std::nullopt;
    fromWindows1252 = form == XmlByteForm::Windows1252;
    for (qsizetype i = open.size(); i-- > 0;)
        head += "</" + open[i] + '>';
    pugi::xml_document headDoc;
    if (!parsePiece(headDoc, head, fromWindows1252, false))
        return std::nullopt;
    const pugi::xml_node root = headDoc.document_element();
    const pugi::xml_node catalog = root.child("Catalog");
    // The open elements must be the ones the whole-document reader takes: the document element,
    // its first Catalog and that one's first Contents.
    if (std::strcmp(root.name(), own ? kOwnRoot : kMovieRoot) != 0 || root != headDoc.last_child()
        || catalog != root.last_child() || catalog.child("Contents") != catalog.last_child())
        return std::nullopt;
    GameProperties props = list.Properties();
    if (info.hasDeclaration)
        props.Encoding = info.encoding;
    const bool literalBars = HasLiteralBars(root);
    decode = decoderFor(root);
    const pugi::xml_node headProps = catalog.child("Properties");
    const bool propsInHead = bool(headProps);
    if (propsInHead)
        readProperties(props, headProps, literalBars);
    result.version = root.attribute("Format").as_int(XmlCatalogFormat);
    headDoc.reset();
    head.clear();

    // The children of Contents, a run of whole ones at a time.
    pending.remove(0, pos);
    pos = 0;
    int depth = 0;
    for (;;) {
        const Token t = scanToken(pending, pos);
        if (t.kind == Markup::More) {
            if (!more())
                return std::nullopt;
            continue;
        }
        if (t.kind == Markup::Unexpected)
            return std::nullopt;
        if (t.kind == Markup::Close && depth == 0) {
            if (t.name != "Contents")
                return std::nullopt;
            break;
        }
        depth += t.kind == Markup::Open ? 1 : t.kind == Markup::Close ? -1 : 0;
        pos = t.end;
        if (depth == 0 && t.kind != Markup::Text)
            cut = pos;
    }
    cut = pos;
    if (!loadRun())
        return std::nullopt;

    // The rest, from </Contents>, after the open tags it closes.
    QByteArray tail = '<' + open[0] + "><Catalog><Contents>" + pending + device.readAll();
    pending.clear();
    pugi::xml_document tailDoc;
    if (!parsePiece(tailDoc, tail, fromWindows1252, false))
        return std::nullopt;
    if (!propsInHead)
        if (const pugi::xml_node p = tailDoc.document_element().child("Catalog").child("Properties"))
            readProperties(props, p, literalBars);
    list.Properties() = props;
    if (progress)
        progress(size, size);
    return result;
}

} // namespace

// Not in the header: the tests call it with tiny chunks to reach every boundary.
LoadResult LoadXmlCatalogInChunks(GameList &list, QIODevice &device, const QString &fileName, XmlCatalogKind kind,
                                  const ProgressFn &progress, qint64 chunkSize, bool *readInPieces);

QString XmlCatalogRootName()
{
    return QString::fromLatin1(kOwnRoot);
}

LoadResult LoadXmlCatalogInChunks(GameList &list, QIODevice &device, const QString &fileName, XmlCatalogKind kind,
                                  const ProgressFn &progress, qint64 chunkSize, bool *readInPieces)
{
    if (readInPieces)
        *readInPieces = false;
    if (!device.isSequential()) {
        const qint64 start = device.pos();
        if (std::optional<LoadResult> result = loadInPieces(list, device, kind, progress, chunkSize)) {
            if (readInPieces)
                *readInPieces = true;
            return *result;
        }
        list.Clear();
        if (!device.seek(start))
            throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, device.errorString()));
    }
    return loadWhole(list, device, fileName, kind, progress);
}

LoadResult LoadXmlCatalog(GameList &list, QIODevice &device, const QString &fileName, XmlCatalogKind kind,
                          const ProgressFn &progress)
{
    return LoadXmlCatalogInChunks(list, device, fileName, kind, progress, 256 << 10, nullptr);
}

LoadResult LoadXmlCatalog(GameList &list, const QString &fileName, XmlCatalogKind kind, const ProgressFn &progress)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        list.Clear();
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
    }
    return LoadXmlCatalog(list, file, fileName, kind, progress);
}

LoadResult LoadXmlCatalogPartly(GameList &list, const QString &fileName, XmlCatalogKind kind)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        list.Clear();
        throw CatalogError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, file.errorString()));
    }
    return loadWhole(list, file, fileName, kind, {}, true);
}

void SaveXmlCatalog(GameList &list, QIODevice &device, const QString &fileName, const XmlSaveOptions &options,
                    const ProgressFn &progress)
{
    std::vector<PictureChange> changes;
    try {
        changes = writeCatalog(list, device, fileName, options, progress);
    } catch (const WriteFailure &e) {
        throw CatalogError(saveFailure(fileName, e.cause));
    }
    applyPictureChanges(changes);
}

void SaveXmlCatalog(GameList &list, const QString &fileName, const XmlSaveOptions &options, const ProgressFn &progress)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw CatalogError(saveFailure(fileName, FileErrorText(file)));
    std::vector<PictureChange> changes;
    try {
        changes = writeCatalog(list, file, fileName, options, progress);
    } catch (const WriteFailure &e) {
        file.cancelWriting();
        throw CatalogError(saveFailure(fileName, e.cause));
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    if (!file.commit())
        throw CatalogError(saveFailure(fileName, FileErrorText(file)));
    applyPictureChanges(changes);
}

void SaveGameToXml(pugi::xml_node element, const Game &game)
{
    if (!element)
        throw CatalogError(QStringLiteral("TGame.SaveToXML : nil element"));
    MarkLiteralBars(element);
    DomSink sink{element};
    saveFields(sink, game);
    if (!game.hasPictureData())
        sink.text("Picture", game.pictureName());
}

void LoadGameFromXml(Game &game, pugi::xml_node element)
{
    if (!element)
        throw CatalogError(QStringLiteral("TGame.LoadFromXML : nil element"));
    loadGame(game, element, nullptr, decoderFor(element));
}

} // namespace vgc
