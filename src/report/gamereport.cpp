/*
 * GameReportSource gives a report engine its data. Fill copies the games in one state into its own
 * list, whose positions become record numbers. VariableKey turns a variable name into an integer
 * key, either a field id or a label key. Value and EnterPicture answer a key or a picture block
 * for one record. GamePicture loads a game's stored or linked picture and flattens any
 * transparency onto white. GroupPrintList orders a list for grouping, and PrintJobTitle builds the
 * print job's name.
 */
#include "report/gamereport.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/fileutil.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

namespace vgc {

namespace {

// A key at or above LabelKey asks for a field's name, not a record's value. For example, "label:"
// plus an attribute whose field id is 3 gives key 103, and Value(103, any record) returns
// FieldNames()[3].
constexpr int LabelKey = 100; // keys LabelKey + field are labels

} // namespace

GameReportSource::GameReportSource(const QString &catalogFolder)
    : m_folder(catalogFolder)
{
}

// The list is cleared first, so repeated fills replace the records instead of adding to them;
// record numbers passed to Value and EnterPicture index this copy.
void GameReportSource::Fill(const GameList &catalog, int state)
{
    m_list.Clear();
    catalog.CopyInState(m_list, state);
}

// An unknown attribute name gives -1, with or without the "label:" prefix; mid(6) drops exactly
// the six characters of that prefix.
int GameReportSource::VariableKey(const QString &name) const
{
    if (name.startsWith(QLatin1String("label:"))) {
        const int field = FieldIdOfAttribute(name.mid(6));
        return field >= 0 ? LabelKey + field : -1;
    }
    return FieldIdOfAttribute(name);
}

// Label keys ignore the record. A negative key, or a record outside the filled list, gives an
// empty string instead of failing.
QString GameReportSource::Value(int key, int record) const
{
    if (key >= LabelKey)
        return FieldNames().value(key - LabelKey);
    if (key < 0 || record < 0 || record >= m_list.Count())
        return QString();
    return m_list.GameAt(record).GetFieldValue(key, false);
}

// Only a block whose first line is exactly "[Picture]" and a valid record yield an image; anything
// else gives a null QImage.
QImage GameReportSource::EnterPicture(const QStringList &lines, int record) const
{
    if (lines.isEmpty() || lines.first() != QLatin1String("[Picture]") || record < 0 || record >= m_list.Count())
        return QImage();
    return GamePicture(m_list.GameAt(record), m_folder);
}

QImage GameReportSource::GamePicture(const Game &game, const QString &catalogFolder)
{
    const QString name = game.pictureName();
    if (name.isEmpty())
        return QImage();
    // Stored pictures keep only their extension in PictureName, linked ones a path.
    const QString extension = game.hasPictureData() ? name.toLower() : u'.' + QFileInfo(name).suffix().toLower();
    const char *format = nullptr;
    if (extension == QLatin1String(".png"))
        format = "PNG";
    else if (extension == QLatin1String(".gif"))
        format = "GIF";
    else if (extension == QLatin1String(".jpg") || extension == QLatin1String(".jpe") || extension == QLatin1String(".jpeg"))
        format = "JPEG";
    else
        return QImage();

    QImage image;
    if (game.hasPictureData()) {
        image = QImage::fromData(game.pictureData(), format);
    } else {
        // A linked path is resolved against the catalog folder; a file that cannot be opened
        // leaves the image null.
        QFile file(ResolvePath(name, catalogFolder));
        if (file.open(QIODevice::ReadOnly))
            image = QImage::fromData(file.readAll(), format);
    }
    // Null images and images without alpha are returned unchanged; only images with an alpha
    // channel are painted onto an opaque white RGB32 copy.
    if (image.isNull() || !image.hasAlphaChannel())
        return image;
    // Printers take no transparency: see-through parts print as white paper.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

void GroupPrintList(GameList &list, const QStringList &groupFields)
{
    // Stable sorts from the innermost group out leave the outer group as the first key.
    for (qsizetype i = groupFields.size(); i-- > 0;) {
        const int field = FieldIdOfAttribute(groupFields[i]);
        if (field >= 0)
            list.SortByField(field);
    }
}

QString PrintJobTitle(const QString &catalogFileName, const QString &templateCaption)
{
    // Only the catalog's file name is used, without its folder, giving for example "<program> -
    // games.xml - Caption".
    return QStringLiteral("%1 - %2 - %3").arg(ProgramName(), QFileInfo(catalogFileName).fileName(), templateCaption);
}

} // namespace vgc
