/*
 * Gives a script a working copy of one game, checks each value the script sets against the fields
 * it may change, offers the review rows to the user, and writes the chosen values and picture into
 * the real game. Calls follow one order: PrepareRun once per run, then for each game BeginGame,
 * any number of SetField, GetField and TakePicture calls, Review, and finally Apply. SetByScript
 * and NewPicture record what the script did to the copy. Chosen and PictureChosen record what the
 * review accepted, and Apply reads only those. RememberChoice carries the user's choices from one
 * game to the next.
 */
#include "scripting/scriptresults.h"

#include "catalog/fields.h"
#include "catalog/fileutil.h"
#include "catalog/localeutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace vgc {

// The type comes only from the leading signature bytes, so the extension in the address or the
// name the server gives has no effect. Data shorter than a signature matches nothing and gives an
// empty result.
QString DetectPictureExtension(const QByteArray &b)
{
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral(".png");
    // Camera and web JPEGs often carry "Exif" rather than "JFIF": the start marker decides.
    if (b.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral(".jpg");
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return QStringLiteral(".gif");
    if (b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP")
        return QStringLiteral(".webp");
    return QString();
}

// Called once per run. It clears RememberChoice so that choices remembered in an earlier run do
// not carry into this one.
void ScriptResults::PrepareRun(const QSet<int> &settable, bool pictureAllowed, const QString &catalogFileName)
{
    Settable = settable;
    PictureAllowed = pictureAllowed;
    CatalogFileName = catalogFileName;
    RememberChoice = false;
}

// The work copy is reset before the game is copied into it, and the script's marks are cleared, so
// nothing from the previous game remains.
void ScriptResults::BeginGame(Game &game)
{
    CurrentGame = &game;
    SetByScript.clear();
    NewPicture = false;
    PictureAddress.clear();
    WorkCopy = Game();
    WorkCopy.Assign(game, true);
}

void ScriptResults::SetField(int field, const QString &value)
{
    // Invalid, excluded and FormattedTitle fields are dropped without a trace. A field that is
    // accepted counts as set even when its value is the same as before.
    if (!isValidField(field) || !Settable.contains(field) || field == FormattedTitle)
        return;
    WorkCopy.SetFieldValue(field, value);
    SetByScript.insert(field);
}

QString ScriptResults::GetField(int field) const
{
    return isValidField(field) ? WorkCopy.GetFieldValue(field, false) : QString();
}

// On rejection neither the copy nor NewPicture changes. The detected extension is stored as the
// picture name, for example ".png", and PictureFileName later builds the file name from it.
bool ScriptResults::TakePicture(const QByteArray &bytes, const QString &address)
{
    const QString ext = DetectPictureExtension(bytes);
    if (!PictureAllowed || ext.isEmpty())
        return false;
    WorkCopy.setPictureData(bytes);
    WorkCopy.setPictureName(ext);
    NewPicture = true;
    PictureAddress = address;
    return true;
}

namespace {

// The byte count is rounded to whole kilobytes in the user's locale. For example, 150000 bytes
// gives 146.48, which shows as 146 KB.
QString sizeText(qint64 bytes)
{
    return QStringLiteral("Size: %1 KB, click here to view").arg(userLocale().locale.toString(std::round(double(bytes) / 1024.0), 'f', 0));
}

QString catalogFolder(const QString &catalogFileName)
{
    // An empty catalog name gives an empty folder, so picture sizes and files are then looked up
    // relative to the working directory.
    return catalogFileName.isEmpty() ? QString() : QFileInfo(catalogFileName).absolutePath();
}

} // namespace

ResultsAnswer ScriptResults::Review(bool show, const QString &scriptTitle, ScriptUi *ui)
{
    // Without a dialog, the script's own set fields and picture are taken, unless a remembered
    // choice already fills Chosen. The result is SaveAll, so the caller carries on without asking.
    if (!show || !ui) {
        if (!RememberChoice) {
            Chosen = SetByScript;
            PictureChosen = NewPicture;
        }
        return ResultsAnswer::SaveAll;
    }
    const Game &game = *CurrentGame;
    ReviewRequest request;
    request.Original = &game;
    request.WorkCopy = &WorkCopy;
    // For game 7 with title X this reads: Results for script "T" for game 7 "X". A game with no
    // title takes the title the script set, if any.
    request.Caption = QStringLiteral("Results for script \"%1\" for game %2").arg(scriptTitle, QString::number(game.number()));
    QString title = game.GetFieldValue(FormattedTitle, false);
    if (title.isEmpty())
        title = WorkCopy.GetFieldValue(FormattedTitle, false);
    if (!title.isEmpty())
        request.Caption = QStringLiteral("%1 \"%2\"").arg(request.Caption, title);
    for (int f = 0; f < FieldCount; ++f) {
        if (f == FormattedTitle)
            continue;
        ReviewRow row;
        row.Field = f;
        row.Caption = FieldNames().value(f);
        row.Previous = game.GetFieldValue(f, false);
        row.Checked = SetByScript.contains(f);
        row.Grey = !row.Checked;
        if (row.Checked)
            row.New = WorkCopy.GetFieldValue(f, false);
        // Without AllowClear an empty value could never be written, so its row is shown unticked,
        // grey and Fixed instead of being offered.
        if (row.Checked && row.New.isEmpty() && !AllowClear) {
            row.Checked = false;
            row.Grey = row.Fixed = true;
        }
        request.Rows << row;
    }
    const QString folder = catalogFolder(CatalogFileName);
    // The picture row goes last and has no field. The reply's last tick is read as PictureChosen.
    ReviewRow picture;
    picture.Caption = PictureCaption();
    if (!game.pictureName().isEmpty())
        picture.Previous = sizeText(game.PictureSize(folder));
    picture.Checked = NewPicture;
    picture.Grey = !NewPicture;
    if (NewPicture)
        picture.New = sizeText(WorkCopy.PictureSize(folder));
    request.Rows << picture;

    const ReviewReply reply = ui->review(request);
    if (reply.Answer == ResultsAnswer::Save || reply.Answer == ResultsAnswer::SaveAll) {
        Chosen.clear();
        // Every row except the last maps by position to a field. Rows the user ticks are chosen
        // even when the script left them unset, and Apply then clears those fields.
        for (qsizetype i = 0; i + 1 < request.Rows.size(); ++i)
            if (reply.Checked.value(i))
                Chosen.insert(request.Rows[i].Field);
        PictureChosen = reply.Checked.value(request.Rows.size() - 1);
        // Only SaveAll may store RememberChoice. When it is stored, later games with no dialog
        // keep this Chosen set.
        if (reply.Answer == ResultsAnswer::SaveAll)
            RememberChoice = reply.RememberChoice;
    }
    return reply.Answer;
}

QString ScriptResults::PictureFileName(const PictureStoreOptions &pictures) const
{
    const QString ext = WorkCopy.pictureName();
    QString name;
    // With Naming 1, game 42 with a ".png" picture gives "42.png". With Naming 2 the name comes
    // from the copy's formatted title.
    if (pictures.Naming == 1) {
        name = QString::number(WorkCopy.number()) + ext;
    } else if (pictures.Naming == 2) {
        name = ValidFileName(WorkCopy.GetFieldValue(FormattedTitle, false)) + ext;
    } else {
        // Otherwise the last part of the address after either slash kind is lowercased and its
        // extension is replaced by the detected one. For example, ".../Box_Front.JPG" holding PNG
        // bytes gives "box_front.png".
        const qsizetype cut = std::max(PictureAddress.lastIndexOf(u'/'), PictureAddress.lastIndexOf(u'\\'));
        const QString part = PictureAddress.mid(cut + 1).toLower();
        if (part.isEmpty()) {
            name = ValidFileName(QString()) + ext;
        } else {
            const qsizetype dot = part.lastIndexOf(u'.');
            name = ValidFileName((dot < 0 ? part : part.left(dot)) + ext);
        }
    }
    // For a catalog "games.vgc" this gives "games_box_front.png".
    if (pictures.CatalogPrefix)
        name = QFileInfo(CatalogFileName).completeBaseName() + u'_' + name;
    return name;
}

void ScriptResults::Apply(Game &game, bool allowClear, const PictureStoreOptions &pictures, bool writeFiles)
{
    // A chosen field the script did not set is cleared only when clearing is allowed. A set but
    // empty value is also written only then.
    for (int f = 0; f < FieldCount; ++f) {
        if (!Chosen.contains(f))
            continue;
        if (SetByScript.contains(f)) {
            const QString v = WorkCopy.GetFieldValue(f, false);
            if (!v.isEmpty() || allowClear)
                game.SetFieldValue(f, v);
        } else if (allowClear) {
            game.SetFieldValue(f, QString());
        }
    }
    // Without a chosen picture, nothing changes. An empty picture in the copy changes the game
    // only when clearing is allowed, and then removes its picture.
    if (!PictureChosen || (WorkCopy.pictureName().isEmpty() && !allowClear))
        return;

    const QString folder = catalogFolder(CatalogFileName);
    // A file is written only for a freshly fetched picture stored beside a named catalog. Every
    // other case embeds the bytes in the game.
    const bool toFile = NewPicture && WorkCopy.hasPictureData() && pictures.Method == 2 && !CatalogFileName.isEmpty();
    QString newName;
    if (toFile) {
        newName = PictureFileName(pictures);
        if (writeFiles) {
            // The new file is written before the old picture goes, so a failure leaves the game
            // as it was instead of naming a file that does not exist.
            QSaveFile f(QDir(folder).filePath(newName));
            if (!f.open(QIODevice::WriteOnly) || f.write(WorkCopy.pictureData()) != WorkCopy.pictureData().size() || !f.commit())
                throw PictureWriteError(f.errorString().toStdString());
        }
    }
    const QString oldName = game.pictureName();
    // The old file is deleted only when it is a bare file name beside the catalog, the game has no
    // embedded bytes, and the new name differs. A new file with the same name has just replaced
    // it.
    if (writeFiles && !CatalogFileName.isEmpty() && !game.hasPictureData() && !oldName.isEmpty() && !oldName.contains(u'\\')
        && !oldName.contains(u'/') && oldName != newName)
        QFile::remove(QDir(folder).filePath(oldName));
    game.clearPictureData();
    game.setPictureName(QString());
    // With no new picture, the game is left with no picture, which is the allowed clear.
    if (!NewPicture || !WorkCopy.hasPictureData())
        return;
    if (toFile) {
        game.setPictureName(newName);
    } else {
        game.setPictureName(WorkCopy.pictureName());
        game.setPictureData(WorkCopy.pictureData());
    }
}

} // namespace vgc
