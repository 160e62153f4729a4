/*
 * Builds and reads the clipboard form of one game. GameToMimeData puts the binary record under
 * ClipboardMimeType beside a "Field: value" text form. GameFromMimeData accepts only data carrying
 * that type and leaves decoding to FromClipboardBlock. PrepareClipboardGame sets up a copy's
 * values and picture before they are put out.
 */
#include "browse/gameclipboard.h"

#include "browse/pictureimport.h"
#include "catalog/binarycatalog.h"
#include "catalog/fields.h"
#include "catalog/game.h"

#include <QMimeData>
#include <QStringList>

namespace vgc {

QString GameAsText(const Game &game)
{
    QStringList lines;
    for (int f = 0; f < FieldCount; ++f) {
        // The check state and the formatted title are never written as text; Number is left out
        // only when it is 0.
        if (f == Checked || f == vgc::FormattedTitle || (f == Number && game.number() == 0))
            continue;
        const QString v = game.GetFieldValue(f, true);
        if (!v.isEmpty())
            lines << FieldNames()[f] + QLatin1String(": ") + v;
    }
    return lines.join(QLatin1String("\r\n"));
}

QMimeData *GameToMimeData(const Game &game)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(ClipboardMimeType), ToClipboardBlock(game));
    data->setText(GameAsText(game));
    return data;
}

bool GameFromMimeData(const QMimeData *data, Game &game)
{
    const QString type = QString::fromLatin1(ClipboardMimeType);
    if (!data || !data->hasFormat(type))
        return false;
    return FromClipboardBlock(game, data->data(type));
}

void PrepareClipboardGame(Game &values, const Game &source, const QString &catalogFolder)
{
    values.setNumber(0);
    values.setChecked(false);
    const QString linked = LinkedPicturePath(source, catalogFolder);
    values.setPictureName(linked.isEmpty() ? source.pictureName() : linked);
    // The picture bytes follow the source: when the source has none, any data the values held is
    // cleared.
    if (source.hasPictureData())
        values.setPictureData(source.pictureData());
    else
        values.clearPictureData();
}

} // namespace vgc
