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

// Appends an attribute with a UTF-8 value; empty values are left out.
void appendAttr(pugi::xml_node element, const char *name, QStringView value, QByteArray &scratch)
{
    if (value.isEmpty())
        return;
    scratch.resize(0);
    if (value.contains(u'\r'))
        AppendUtf8(scratch, EncodeLineBreaks(value.toString()));
    else
        AppendUtf8(scratch, value);
    element.append_attribute(name).set_value(scratch.constData(), size_t(scratch.size()));
}

void appendInt(pugi::xml_node element, const char *name, qint32 value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    element.append_attribute(name).set_value(buf);
}

// The 31 field attributes in field order, in fixed form: dates as yyyy-mm-dd, ratings with one
// decimal whatever the display preference says.
void saveFields(pugi::xml_node element, const Game &game, QByteArray &scratch)
{
    const auto &names = attributeNames();
    for (int f = 0; f < FieldCount; ++f) {
        const char *name = names[size_t(f)].constData();
        switch (f) {
        case Number:
            appendInt(element, name, game.number());
            break;
        case Checked:
            element.append_attribute(name).set_value(game.checked() ? "True" : "False");
            break;
        case FormattedTitle:
            appendAttr(element, name, game.GetFieldValue(f, false), scratch);
            break;
        case Date:
            if (game.intValue(Date) > 0)
                appendAttr(element, name, FormatFixedDate(game.intValue(Date)), scratch);
            break;
        case Year:
        case Disks:
        case LocalPlayers:
        case NetworkPlayers:
            if (game.intValue(f) != -1)
                appendInt(element, name, game.intValue(f));
            break;
        case Rating:
            if (game.intValue(Rating) != -1) {
                char buf[24];
                std::snprintf(buf, sizeof buf, "%.1f", game.intValue(Rating) / 10.0);
                element.append_attribute(name).set_value(buf);
            }
            break;
        default:
            appendAttr(element, name, game.text(f), scratch);
            break;
        }
    }
}

struct PictureChange
{
    Game *game;
    QString name; // the new linked name; empty when the picture is dropped
};

// Builds the document and writes the extracted pictures; the games are not changed yet.
QByteArray buildDocument(GameList &list, const QString &fileName, const XmlSaveOptions &options,
                         const ProgressFn &progress, std::vector<PictureChange> &changes)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(kOwnRoot);
    WriteRootHeader(root, XmlCatalogFormat, XmlCatalogRootName(), Version(), BuildDate());
    pugi::xml_node catalog = root.append_child("Catalog");
    pugi::xml_node properties = catalog.append_child("Properties");
    const GameProperties &props = list.Properties();
    WriteAttr(properties, "Owner", props.Owner);
    WriteAttr(properties, "Mail", props.Mail);
    WriteAttr(properties, "Site", props.Site);
    WriteAttr(properties, "Description", props.Description);
    pugi::xml_node contents = catalog.append_child("Contents");

    const QFileInfo target(fileName);
    const QDir folder = target.absoluteDir();
    const QString prefix = target.completeBaseName();
    QByteArray scratch;
    const qint64 count = list.Count();
    qint64 done = 0;
    for (const GamePtr &ptr : list) {
        if (progress && done % 25 == 0)
            progress(done, count);
        ++done;
        Game &game = *ptr;
        pugi::xml_node element = contents.append_child("Game");
        saveFields(element, game, scratch);
        if (!(game.hasPictureData() && !game.pictureName().isEmpty())) {
            appendAttr(element, "Picture", game.pictureName(), scratch);
            continue;
        }
        if (!options.extractPictures) {
            changes.push_back({&game, QString()});
            continue;
        }
        QString name = (options.nameByTitle ? ValidFileName(game.GetFieldValue(FormattedTitle, false))
                                            : QString::number(game.number()))
                       + game.pictureName();
        if (options.catalogPrefix)
            name = QStringLiteral("%1_%2").arg(prefix, name);
        const QString path = UniqueFileName(folder.filePath(name), QStringLiteral("_"));
        QFile picture(path);
        if (!picture.open(QIODevice::WriteOnly) || picture.write(game.pictureData()) != game.pictureData().size()) {
            const QString cause = picture.errorString();
            picture.close();
            throw CatalogError(saveFailure(path, cause));
        }
        const QString linked = QFileInfo(path).fileName();
        appendAttr(element, "Picture", linked, scratch);
        changes.push_back({&game, linked});
    }
    if (progress)
        progress(count, count);
    return SerializeXmlDocument(doc, props.Encoding);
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
    XmlDocumentInfo info;
    {
        const QByteArray bytes = device.readAll();
        info = ParseXmlDocument(doc, bytes, fileName);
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
    if (const pugi::xml_node p = catalog.child("Properties")) {
        props.Owner = ReadAttr(p, "Owner", props.Owner);
        props.Mail = ReadAttr(p, "Mail", props.Mail);
        props.Site = ReadAttr(p, "Site", props.Site);
        props.Description = ReadAttr(p, "Description", props.Description);
    }
    LoadResult result;
    result.version = root.attribute("Format").as_int(XmlCatalogFormat);
    const pugi::xml_node contents = catalog.child("Contents");
    if (!contents)
        return result;
    const char *entry = own ? "Game" : "Movie";
    qint64 total = 0;
    for (pugi::xml_node n = contents.first_child(); n; n = n.next_sibling())
        ++total;
    list.reserve(int(total));
    StringCache cache;
    qint64 j = 0;
    for (pugi::xml_node n = contents.first_child(); n; n = n.next_sibling(), ++j) {
        if (progress && j % 50 == 0)
            progress(j, total);
        if (n.type() != pugi::node_element || std::strcmp(n.name(), entry) != 0)
            continue;
        auto game = std::make_shared<Game>();
        game->InitFields();
        loadGame(*game, n, &cache);
        list.Add(std::move(game));
        ++result.gamesRead;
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
    const QByteArray bytes = buildDocument(list, fileName, options, progress, changes);
    if (device.write(bytes) != bytes.size())
        throw CatalogError(saveFailure(fileName, device.errorString()));
    applyPictureChanges(changes);
}

void SaveXmlCatalog(GameList &list, const QString &fileName, const XmlSaveOptions &options, const ProgressFn &progress)
{
    std::vector<PictureChange> changes;
    const QByteArray bytes = buildDocument(list, fileName, options, progress, changes);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CatalogError(saveFailure(fileName, file.errorString()));
    applyPictureChanges(changes);
}

void SaveGameToXml(pugi::xml_node element, const Game &game)
{
    if (!element)
        throw CatalogError(QStringLiteral("TGame.SaveToXML : nil element"));
    QByteArray scratch;
    saveFields(element, game, scratch);
    if (!game.hasPictureData())
        appendAttr(element, "Picture", game.pictureName(), scratch);
}

void LoadGameFromXml(Game &game, pugi::xml_node element)
{
    if (!element)
        throw CatalogError(QStringLiteral("TGame.LoadFromXML : nil element"));
    loadGame(game, element, nullptr);
}

} // namespace vgc
