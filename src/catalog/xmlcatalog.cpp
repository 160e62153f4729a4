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
#include <string_view>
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

// Reads one game's attributes; `cache` shares repeated short values while a catalog loads.
void loadGame(Game &game, pugi::xml_node element, StringCache *cache)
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

// Attributes of a DOM element, through WriteAttr (CR LF as "|", empty values left out).
struct DomSink
{
    pugi::xml_node element;
    void text(const char *name, const QString &value) { WriteAttr(element, name, value); }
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
    // The value escaped for an attribute, CR LF written as "|".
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
                if (p != end && *p == u'\n') {
                    ++p;
                    *out++ = '|';
                } else {
                    out = put(out, "&#13;");
                }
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
                out += std::snprintf(out, 8, "&#%u;", unsigned(c));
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
            throw WriteFailure{m_device.errorString()};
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
        throw CatalogError(saveFailure(path, picture.errorString()));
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

} // namespace

QString XmlCatalogRootName()
{
    return QString::fromLatin1(kOwnRoot);
}

LoadResult LoadXmlCatalog(GameList &list, QIODevice &device, const QString &fileName, XmlCatalogKind kind,
                          const ProgressFn &progress)
{
    list.Clear();
    pugi::xml_document doc;
    QByteArray bytes = device.readAll(); // the document points into it
    const XmlDocumentInfo info = ParseXmlDocumentInPlace(doc, bytes, fileName);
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
    if (const pugi::xml_node p = catalog.child("Properties")) {
        props.Owner = ReadAttr(p, "Owner", props.Owner);
        props.Mail = ReadAttr(p, "Mail", props.Mail);
        props.Site = ReadAttr(p, "Site", props.Site);
        props.Description = ReadAttr(p, "Description", props.Description);
    }
    LoadResult result;
    result.version = root.attribute("Format").as_int(XmlCatalogFormat);
    pugi::xml_node contents = catalog.child("Contents");
    if (!contents)
        return result;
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
        if (n.type() == pugi::node_element && std::strcmp(n.name(), entry) == 0) {
            auto game = std::make_shared<Game>();
            game->InitFields();
            loadGame(*game, n, &cache);
            list.Add(std::move(game));
            ++result.gamesRead;
        }
        contents.remove_child(n);
    }
    if (progress)
        progress(total, total);
    return result;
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
        throw CatalogError(saveFailure(fileName, file.errorString()));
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
        throw CatalogError(saveFailure(fileName, file.errorString()));
    applyPictureChanges(changes);
}

void SaveGameToXml(pugi::xml_node element, const Game &game)
{
    if (!element)
        throw CatalogError(QStringLiteral("TGame.SaveToXML : nil element"));
    DomSink sink{element};
    saveFields(sink, game);
    if (!game.hasPictureData())
        sink.text("Picture", game.pictureName());
}

void LoadGameFromXml(Game &game, pugi::xml_node element)
{
    if (!element)
        throw CatalogError(QStringLiteral("TGame.LoadFromXML : nil element"));
    loadGame(game, element, nullptr);
}

} // namespace vgc
