#include "importing/gcstarengine.h"

#include "catalog/fields.h"
#include "catalog/localeutil.h"
#include "importing/previewtable.h"

#include "catalog/xmlutil.h"

#include <QDate>
#include <QFile>

#include <pugixml.hpp>

namespace vgc {

namespace {

QString attr(const pugi::xml_node &item, const char *name)
{
    return QString::fromUtf8(item.attribute(name).value());
}

QString childText(const pugi::xml_node &item, const char *name)
{
    return QString::fromUtf8(item.child(name).text().get());
}

// The texts of all grandchildren of `node`, in document order.
QStringList grandchildTexts(const pugi::xml_node &node)
{
    QStringList texts;
    for (const pugi::xml_node &child : node.children())
        for (const pugi::xml_node &grand : child.children())
            if (grand.type() == pugi::node_element)
                texts << QString::fromUtf8(grand.text().get());
    return texts;
}

// Unlockables and codes: one line per entry, its columns separated by TAB " | " TAB.
QString tableLines(const pugi::xml_node &node)
{
    QStringList lines;
    for (const pugi::xml_node &line : node.children()) {
        if (line.type() != pugi::node_element)
            continue;
        QStringList cols;
        for (const pugi::xml_node &col : line.children())
            if (col.type() == pugi::node_element)
                cols << QString::fromUtf8(col.text().get());
        lines << cols.join(QLatin1String("\t | \t"));
    }
    return lines.join(QLatin1String("\r\n"));
}

// GCstar writes the added date as day/month/year whatever the system; give it the fixed
// form so any locale reads it back. Text that is no such date is left as it is.
QString addedDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'/');
    if (parts.size() == 3) {
        bool okD = false, okM = false, okY = false;
        const QDate d(parts[2].toInt(&okY), parts[1].toInt(&okM), parts[0].toInt(&okD));
        if (okD && okM && okY && d.isValid() && DaysFromDate(d) > 0)
            return FormatFixedDate(DaysFromDate(d));
    }
    return text;
}

// Whether the element the parser left last (before a fault at `fault`) was closed: its end tag,
// or an empty-element tag, lies before the fault.
bool wholeItem(const pugi::xml_node &node, const QByteArray &bytes, qsizetype fault)
{
    const qsizetype start = qsizetype(node.offset_debug());
    if (node.type() != pugi::node_element || start < 0 || start >= fault)
        return false;
    const QByteArray closing = "</" + QByteArray(node.name());
    if (bytes.indexOf(closing, start) >= 0 && bytes.indexOf(closing, start) < fault)
        return true;
    for (qsizetype i = start; i < fault && i < bytes.size(); ++i) {
        if (bytes[i] == '"' || bytes[i] == '\'') {
            i = bytes.indexOf(bytes[i], i + 1);
            if (i < 0)
                return false;
        } else if (bytes[i] == '>') {
            return bytes[i - 1] == '/';
        }
    }
    return false;
}

} // namespace

void ImportEngineGCstar::LoadRows(const QString &fileName, PreviewTable &table)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Unable to open file \"%1\": %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    pugi::xml_node root = doc.document_element();
    if (qstrcmp(root.attribute("type").value(), "GCgames") != 0)
        throw ImportError(QStringLiteral("This is not a GCstar game database file"));
    // The parser stops at a fault and keeps what came before: taking that silently would lose
    // the rest of the collection.
    if (!parsed) {
        const QString fault = XmlParseFault(parsed, bytes);
        if (!options().partialXml)
            throw ImportError(QStringLiteral("Unable to load file \"%1\": %2").arg(fileName, fault), ImportError::NotWellFormed);
        // The item the fault cut short is not a whole game: leave it out.
        if (const pugi::xml_node last = root.last_child(); last && !wholeItem(last, bytes, qsizetype(parsed.offset)))
            root.remove_child(last);
        qsizetype items = 0;
        for ([[maybe_unused]] const pugi::xml_node &item : root.children("item"))
            ++items;
        m_warning = QStringLiteral("\"%1\" is not well-formed XML: %2; only the %3 games before it were read")
                        .arg(fileName, fault)
                        .arg(items);
    }

    for (const pugi::xml_node &item : root.children("item")) {
        PreviewRow &row = table.AddRow(QString());
        QString borrower = attr(item, "borrower");
        if (borrower == QLatin1String("none"))
            borrower.clear();
        // GCstar keeps a link's label after "##" ("http://...##MobyGames") and writes 0 for unrated.
        QString web = attr(item, "web");
        if (const qsizetype label = web.indexOf(QLatin1String("##")); label >= 0)
            web.truncate(label);
        QString rating = attr(item, "rating");
        if (rating.trimmed() == QLatin1String("0"))
            rating.clear();
        row.cells << attr(item, "id") << attr(item, "name") << attr(item, "platform") << addedDate(attr(item, "added"))
                  << childText(item, "description") << web
                  << grandchildTexts(item.child("genre")).join(QLatin1String(", ")) << attr(item, "developer")
                  << attr(item, "editor") << childText(item, "comments") << attr(item, "released").right(4)
                  << attr(item, "players") << rating << tableLines(item.child("unlockable"))
                  << childText(item, "secrets") << tableLines(item.child("code")) << borrower << attr(item, "location")
                  << attr(item, "tags") << attr(item, "ean") << attr(item, "completion") << attr(item, "executable")
                  << attr(item, "boxpic");
    }
}

void ImportEngineGCstar::AssignColumns(PreviewTable &table)
{
    if (table.RowCount() == 0 || !options().autoAssign)
        return;
    static constexpr std::pair<int, int> kColumns[] = {
        {1, Number},      {2, OriginalTitle}, {3, Platform},        {4, Date},      {5, Description},
        {6, URL},         {7, Category},      {8, Developer},       {9, Publisher}, {10, Comments},
        {11, Year},       {12, NetworkPlayers}, {13, Rating},       {14, Hints},    {16, Cheats},
        {17, Borrower},   {18, MediaLabel},   {19, CustomField3},   {23, PictureTag},
    };
    for (const auto &[k, tag] : kColumns)
        table.SetColumn(k, tag, QString());
}

QString ImportEngineGCstar::WebAddress() const
{
    return QStringLiteral("http://www.gcstar.org/");
}

QString ImportEngineGCstar::FileFilter() const
{
    return QStringLiteral("GCstar Game Database File (*.gcs)|*.gcs");
}

} // namespace vgc
