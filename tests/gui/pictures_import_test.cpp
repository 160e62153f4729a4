/*
 * Tests for importing, linking, saving and clearing a game's picture, plus the picture panel,
 * full-size window, selection dialog and options frame. A fixture builds a temporary tree with a
 * "cat" folder, which holds the catalog file, and a sibling "elsewhere" folder for source files.
 * Each import goes through ImportPicture with a callback that records every old file it is asked
 * about and returns a fixed answer. Tests then check the game's pictureName and pictureData, the
 * files on disk, and the recorded questions.
 */
#include "guitest.h"

#include "catalog/binarycatalog.h"
#include "catalog/catalogfile.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "game_testutil.h"
#include "browse/pictureimport.h"
#include "gui/pictures/pictureview.h"
#include "gui/pictures/pictureoptionsframe.h"
#include "gui/pictures/picturepanel.h"
#include "gui/pictures/pictureselection.h"
#include "gui/pictures/picturewin.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>

using namespace vgc;
using namespace vgc::test;

namespace {

// Encodes a solid 8 x 6 image (by default) in the given Qt format, so the test controls the real
// content while the file name and extension vary freely.
QByteArray imageBytes(const char *format, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Fixed bytes that the Store test expects to be recognized as a GIF; the refusal loop also
// compares the stored data against them.
const QByteArray TinyGif = QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

class PictureImportTest : public ::testing::Test
{
protected:
    // The catalog lives in "cat", so "cat" is the catalog folder for copies and relative links.
    // Game number 12 and a title containing ':' and '?' feed the naming-rule cases.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("cat"));
        QDir(m_dir.path()).mkpath(QStringLiteral("elsewhere"));
        m_catalog = path(QStringLiteral("cat/mine.qvr"));
        m_game.InitFields();
        m_game.setNumber(12);
        m_game.setText(OriginalTitle, QStringLiteral("Half: Life?"));
    }

    QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Uses EXPECT rather than ASSERT, so a failed open lets the test continue; returns the full
    // path that was written.
    QString write(const QString &relative, const QByteArray &bytes) const
    {
        QFile f(path(relative));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Clears m_asked first, so each call's questions can be checked on their own. The callback
    // appends every old path it receives and always returns the given answer.
    PictureResult import(const QString &file, int method, PictureNamingOptions naming = {}, OldFileAnswer answer = OldFileAnswer::No)
    {
        m_asked.clear();
        return ImportPicture(m_game, file, method, m_catalog, naming, [this, answer](const QString &old) {
            m_asked << old;
            return answer;
        });
    }

    QTemporaryDir m_dir;
    QString m_catalog;
    Game m_game;
    // Old picture files the importer asked about during the last import call, in order.
    QStringList m_asked;
};

TEST_F(PictureImportTest, StoreTypesByContentBeforeExtension)
{
    const QByteArray jpeg = imageBytes("JPEG");
    // JPEG bytes under a .png name: the expected ".jpg" shows the type comes from content. Store
    // keeps the bytes verbatim and only an extension in pictureName.
    ASSERT_TRUE(import(write(QStringLiteral("elsewhere/cover.png"), jpeg), MethodStore).changed);
    EXPECT_EQ(m_game.pictureName(), QStringLiteral(".jpg"));
    EXPECT_EQ(m_game.pictureData(), jpeg);

    ASSERT_TRUE(import(write(QStringLiteral("elsewhere/a.gif"), TinyGif), MethodStore).changed);
    EXPECT_EQ(m_game.pictureName(), QStringLiteral(".gif"));

    // No picture signature: refused whatever the name says, by every method; the game keeps its picture.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } fakes[] = {{"elsewhere/notes.txt", "hello"}, {"elsewhere/fake.png", "not a picture"}, {"elsewhere/fake.jpg", "JFIF but text"}};
    // Three fakes times four methods gives twelve refused imports. After each one the game must
    // still hold the earlier GIF.
    for (const auto &fake : fakes) {
        for (int method : {MethodStore, MethodCopy, MethodLinkRelative, MethodLinkAbsolute}) {
            const PictureResult bad = import(write(QString::fromLatin1(fake.name), fake.bytes), method);
            EXPECT_FALSE(bad.changed) << fake.name << " " << method;
            EXPECT_EQ(bad.error, QStringLiteral("Unrecognized picture format"));
            EXPECT_EQ(m_game.pictureName(), QStringLiteral(".gif"));
            EXPECT_EQ(m_game.pictureData(), TinyGif);
        }
    }
    // A path that does not exist must produce a non-empty error.
    EXPECT_FALSE(import(path(QStringLiteral("elsewhere/missing.png")), MethodStore).error.isEmpty());
}

TEST_F(PictureImportTest, CopyNamesTheFileByTheNamingRule)
{
    const QString png = write(QStringLiteral("elsewhere/shot.png"), imageBytes("PNG"));
    const struct
    {
        int naming;
        bool prefix;
        QString expected;
    } cases[] = {
        {0, false, QStringLiteral("shot.png")},
        {1, true, QStringLiteral("mine_12.png")},
        {2, false, QStringLiteral("Half- Life..png")},
    };
    // Naming 0 keeps the source name. Naming 1 with prefix gives the catalog base name, "_", and
    // game number 12. Naming 2 uses the title, and the expected "Half- Life..png" shows ':'
    // becoming '-' and '?' becoming '.'.
    for (const auto &c : cases) {
        // Clearing the name keeps the previous case's copy from counting as the game's own file,
        // which would be overwritten under its old name.
        m_game.setPictureName(QString());
        ASSERT_TRUE(import(png, MethodCopy, {c.naming, c.prefix}).changed) << c.expected;
        EXPECT_EQ(m_game.pictureName(), c.expected);
        EXPECT_FALSE(m_game.hasPictureData());
        EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("cat/") + c.expected)));
    }

    // The name is taken: a unique name with "_" and a number, the first file untouched.
    m_game.setPictureName(QString());
    // mine_12.png already exists from the second case, so this copy must pick another name.
    ASSERT_TRUE(import(png, MethodCopy, {1, true}).changed);
    EXPECT_TRUE(m_game.pictureName().startsWith(QStringLiteral("mine_12_")));
    EXPECT_TRUE(m_game.pictureName().endsWith(QStringLiteral(".png")));
    EXPECT_NE(m_game.pictureName(), QStringLiteral("mine_12.png"));
}

TEST_F(PictureImportTest, CopyOverwritesTheGamesOwnFileUnderItsOldName)
{
    // The old file sits in the catalog folder under a bare name, so it counts as the game's own
    // file.
    write(QStringLiteral("cat/old.png"), imageBytes("PNG"));
    m_game.setPictureName(QStringLiteral("old.png"));
    const QByteArray jpeg = imageBytes("JPEG");
    ASSERT_TRUE(import(write(QStringLiteral("elsewhere/new.jpg"), jpeg), MethodCopy, {1, true}).changed);
    // The name stays old.png even though the new content is JPEG, and no question is asked.
    EXPECT_EQ(m_game.pictureName(), QStringLiteral("old.png"));
    QFile f(path(QStringLiteral("cat/old.png")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);
    EXPECT_TRUE(m_asked.isEmpty());

    // Copying the game's own file onto itself keeps it intact.
    ASSERT_TRUE(import(path(QStringLiteral("cat/old.png")), MethodCopy).changed);
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);
}

TEST_F(PictureImportTest, CopyNeedsANamedCatalog)
{
    // An empty catalog path leaves no folder to copy into; the refusal must leave the stored data
    // as it was.
    m_catalog.clear();
    m_game.setPictureName(QStringLiteral(".png"));
    m_game.setPictureData("x");
    const PictureResult r = import(write(QStringLiteral("elsewhere/p.png"), imageBytes("PNG")), MethodCopy);
    EXPECT_FALSE(r.changed);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("The picture cannot be copied")));
    EXPECT_EQ(m_game.pictureData(), QByteArray("x"));
}

TEST_F(PictureImportTest, LinkRelativeOrAbsolute)
{
    const QString file = write(QStringLiteral("elsewhere/p.png"), imageBytes("PNG"));
    ASSERT_TRUE(import(file, MethodLinkRelative).changed);
    // The catalog is in cat/, so the relative link climbs one level to reach elsewhere/p.png.
    EXPECT_EQ(m_game.pictureName(), QStringLiteral("../elsewhere/p.png"));
    // LinkedPicturePath resolves the relative name against the catalog folder back to the absolute
    // source path.
    EXPECT_EQ(LinkedPicturePath(m_game, CatalogFolder(m_catalog)), QFileInfo(file).absoluteFilePath());
    ASSERT_TRUE(import(file, MethodLinkAbsolute).changed);
    EXPECT_EQ(m_game.pictureName(), QFileInfo(file).absoluteFilePath());

    // Linking the same file again never deletes it.
    ASSERT_TRUE(import(file, MethodLinkRelative, {}, OldFileAnswer::Yes).changed);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(m_asked.isEmpty());

    // A relative link without a catalog folder resolves to nothing, not to the current folder.
    m_game.setPictureName(QStringLiteral("p.png"));
    EXPECT_TRUE(LinkedPicturePath(m_game, QString()).isEmpty());
}

TEST_F(PictureImportTest, OldLinkedFiles)
{
    const QString outside = write(QStringLiteral("elsewhere/old.png"), imageBytes("PNG"));
    const QString fresh = write(QStringLiteral("elsewhere/fresh.png"), imageBytes("PNG"));

    // Outside the catalog folder: asked; Cancel leaves everything.
    m_game.setPictureName(outside);
    EXPECT_FALSE(import(fresh, MethodStore, {}, OldFileAnswer::Cancel).changed);
    EXPECT_EQ(m_asked, QStringList{outside});
    EXPECT_EQ(m_game.pictureName(), outside);
    EXPECT_TRUE(QFileInfo::exists(outside));

    // "Yes" deletes it, "No" keeps it.
    ASSERT_TRUE(import(fresh, MethodLinkAbsolute, {}, OldFileAnswer::No).changed);
    EXPECT_TRUE(QFileInfo::exists(outside));
    m_game.setPictureName(outside);
    ASSERT_TRUE(import(fresh, MethodCopy, {}, OldFileAnswer::Yes).changed);
    EXPECT_FALSE(QFileInfo::exists(outside));

    // A bare-named file in the catalog folder goes without a question when replaced.
    const QString inside = write(QStringLiteral("cat/inside.png"), imageBytes("PNG"));
    // A bare name resolves into the catalog folder. Clearing the stored data makes the game rely
    // on that file before it is replaced.
    m_game.setPictureName(QStringLiteral("inside.png"));
    m_game.clearPictureData();
    ASSERT_TRUE(import(fresh, MethodStore).changed);
    EXPECT_TRUE(m_asked.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inside));
    // Store replaces the link with just the detected extension.
    EXPECT_EQ(m_game.pictureName(), QStringLiteral(".png"));
}

TEST_F(PictureImportTest, EachKindSurvivesSaveAndReload)
{
    GameList list;
    const QString png = write(QStringLiteral("elsewhere/p.png"), imageBytes("PNG"));
    const int methods[] = {MethodStore, MethodCopy, MethodLinkRelative, MethodLinkAbsolute};
    // Each game's number is its method constant, so naming rule 1 builds names from it.
    // ImportPicture is called with an empty callback because no old file exists.
    for (int m : methods) {
        Game &g = list.AddNew();
        g.InitFields();
        g.setNumber(m);
        ASSERT_TRUE(ImportPicture(g, png, m, m_catalog, {1, true}, {}).changed) << m;
    }
    SaveBinaryCatalog(list, m_catalog);
    GameList loaded;
    LoadCatalogFile(loaded, m_catalog);
    ASSERT_EQ(loaded.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        const Game &g = loaded.GameAt(i);
        EXPECT_EQ(g.pictureName(), list.GameAt(i).pictureName()) << i;
        // Only the first game, which used MethodStore, keeps bytes inside the catalog.
        EXPECT_EQ(g.hasPictureData(), i == 0);
        const PictureView view = LoadPictureView(g, CatalogFolder(m_catalog));
        // Every kind, stored or file-based, must decode back to the 8 x 6 source image after
        // reloading.
        EXPECT_EQ(view.image.size(), QSize(8, 6)) << i;
    }
    // The game at index 1 used MethodCopy, whose constant the test expects to be 2, hence
    // "mine_2".
    EXPECT_EQ(loaded.GameAt(1).pictureName(), QStringLiteral("mine_2.png")); // numbered by the game
}

TEST_F(PictureImportTest, ClearAndSaveAs)
{
    const QByteArray bytes = imageBytes("PNG");
    m_game.setPictureName(QStringLiteral(".png"));
    m_game.setPictureData(bytes);
    // Stored data is written out byte for byte; an empty folder suffices because nothing is
    // resolved.
    ASSERT_TRUE(SavePictureAs(m_game, QString(), path(QStringLiteral("elsewhere/out.png"))).changed);
    QFile out(path(QStringLiteral("elsewhere/out.png")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), bytes);

    const QString linked = write(QStringLiteral("cat/linked.png"), bytes);
    m_game.clearPictureData();
    m_game.setPictureName(QStringLiteral("linked.png"));
    ASSERT_TRUE(SavePictureAs(m_game, CatalogFolder(m_catalog), path(QStringLiteral("elsewhere/copy.png"))).changed);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("elsewhere/copy.png"))));
    // With false the link name is cleared but the file stays; with true the linked file in the
    // catalog folder is deleted.
    ClearPicture(m_game, false, CatalogFolder(m_catalog));
    EXPECT_TRUE(m_game.pictureName().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(linked));
    m_game.setPictureName(QStringLiteral("linked.png"));
    ClearPicture(m_game, true, CatalogFolder(m_catalog));
    EXPECT_FALSE(QFileInfo::exists(linked));
}

TEST_F(PictureImportTest, PanelShowsStoredAndLinkedAlikeAndAPlaceholderForDamage)
{
    PicturePanel panel;
    panel.resize(150, 200);
    const QByteArray bytes = imageBytes("PNG", QSize(30, 40));
    m_game.setPictureName(QStringLiteral(".png"));
    m_game.setPictureData(bytes);
    panel.ShowPicture(&m_game, QString());
    EXPECT_EQ(panel.Image().size(), QSize(30, 40));
    EXPECT_TRUE(child<QWidget>(panel, "GamePicture")->toolTip().startsWith(QStringLiteral("Stored in catalog as PNG")));

    write(QStringLiteral("cat/l.png"), bytes);
    Game linked;
    linked.InitFields();
    linked.setPictureName(QStringLiteral("l.png"));
    panel.ShowPicture(&linked, CatalogFolder(m_catalog));
    EXPECT_EQ(panel.Image().size(), QSize(30, 40));
    EXPECT_FALSE(panel.ShowsPlaceholder());

    // The bytes keep a PNG-like start but break afterwards, so decoding fails and the panel must
    // show a placeholder instead of an image.
    m_game.setPictureData(QByteArray("\x89PNG broken", 11));
    panel.ShowPicture(&m_game, QString());
    EXPECT_FALSE(panel.HasImage());
    EXPECT_TRUE(panel.ShowsPlaceholder());
    m_game.setPictureName(QStringLiteral(".bmp")); // outside the type table: not decoded
    m_game.setPictureData(bytes);
    panel.ShowPicture(&m_game, QString());
    EXPECT_FALSE(panel.HasImage());
    // A null game shows neither an image nor a placeholder.
    panel.ShowPicture(nullptr, QString());
    EXPECT_FALSE(panel.ShowsPlaceholder());

    // The full-size window takes the natural size, at least 128 x 128.
    m_game.setPictureName(QStringLiteral(".png"));
    // The picture is 30 pixels wide, so the 128 minimum, not the natural width, decides the check.
    PictureWin win(m_game, QString(), true);
    EXPECT_TRUE(win.HasImage());
    EXPECT_GE(child<QWidget>(win, "Picture")->minimumWidth(), 128);
    EXPECT_TRUE(child<QWidget>(win, "Info")->isVisibleTo(&win));
}

TEST_F(PictureImportTest, SelectionDialogPreviewsAndCarriesTheMethod)
{
    PictureSelectionWin dialog;
    dialog.SetMethod(MethodLinkAbsolute);
    EXPECT_EQ(dialog.Method(), int(MethodLinkAbsolute));
    // The size label reads "width x height" from the decoded file; an undecodable file empties the
    // preview and shows "(None)".
    dialog.Preview(write(QStringLiteral("elsewhere/p.png"), imageBytes("PNG", QSize(40, 30))));
    EXPECT_EQ(dialog.SizeLabel()->text(), QStringLiteral("40 x 30"));
    EXPECT_FALSE(dialog.PreviewLabel()->pixmap().isNull());
    dialog.Preview(write(QStringLiteral("elsewhere/bad.png"), "not a picture"));
    EXPECT_TRUE(dialog.PreviewLabel()->pixmap().isNull());
    EXPECT_EQ(dialog.SizeLabel()->text(), QStringLiteral("(None)"));
}

TEST(PictureOptionsFrame, MethodRoundTrip)
{
    PictureSelectOptionsFrame frame;
    // Pairs of {value set, value read back}: 1 to 4 round-trip, while 0, -3 and 7 fall back to 1.
    const int cases[][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 1}, {-3, 1}, {7, 1}};
    for (const auto &c : cases) {
        frame.SetMethod(c[0]);
        EXPECT_EQ(frame.Method(), c[1]) << c[0];
    }
}

} // namespace
