/*
 * Tests how script results are gathered and applied to a game: picture type detection from leading
 * bytes, naming of stored pictures, and applying fields and pictures with and without clearing.
 * The Results fixture fills game number 7 with an original title and a publisher, prepares a run
 * with every field chosen for a catalog file mygames.qvr in a temporary directory, and begins that
 * game. Setters on the results change a working copy; Apply then copies chosen values into the
 * game it is given.
 */
#include "catalog/fields.h"
#include "scripting/scriptresults.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vgc;

namespace {

TEST(PictureType, FromSignatureOnly)
{
    const struct
    {
        QByteArray head;
        const char *ext;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n....", ".png"},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), ".jpg"},
        {QByteArray("\xFF\xD8\xFF\xE1\x00\x10" "Exif", 10), ".jpg"},
        {"GIF89a....", ".gif"},
        {QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), ".webp"},
        {"<html>Not found</html>", ""},
        {"BM6", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectPictureExtension(c.head), QString::fromLatin1(c.ext)) << c.head.toHex().toStdString();
}

class Results : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Game game;
    ScriptResults results;

    void SetUp() override
    {
        game.InitFields();
        game.setNumber(7);
        game.SetFieldValue(OriginalTitle, QStringLiteral("Half: Life"));
        game.SetFieldValue(Publisher, QStringLiteral("Old"));
        QSet<int> all;
        for (int f = 0; f < FieldCount; ++f)
            all.insert(f);
        results.PrepareRun(all, true, dir.path() + QStringLiteral("/mygames.qvr"));
        results.BeginGame(game);
    }
};

TEST_F(Results, PictureNames)
{
    // JPEG signature bytes and a URL ending in upper-case .JPG; the expected names below use the
    // lower-case extension.
    results.TakePicture(QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(20, 'x'), QStringLiteral("http://example.org/img/cover.JPG"));
    const struct
    {
        int naming;
        bool prefix;
        QString expected;
    } cases[] = {
        {0, false, QStringLiteral("cover.jpg")},
        {0, true, QStringLiteral("mygames_cover.jpg")},
        {1, true, QStringLiteral("mygames_7.jpg")},
        {2, false, QStringLiteral("Half- Life.jpg")},
    };
    for (const auto &c : cases) {
        PictureStoreOptions o;
        o.Naming = c.naming;
        o.CatalogPrefix = c.prefix;
        EXPECT_EQ(results.PictureFileName(o), c.expected) << c.naming;
    }
    // When PictureAddress is the folder of the picture URL, the default naming gives a name of
    // digits only.
    results.PictureAddress = QStringLiteral("http://example.org/img/");
    PictureStoreOptions o;
    o.CatalogPrefix = false;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.jpg$")).match(results.PictureFileName(o)).hasMatch()) << results.PictureFileName(o).toStdString();
}

TEST_F(Results, ApplyChosenFieldsWithAndWithoutClearing)
{
    results.SetField(Publisher, QString());
    results.SetField(Developer, QStringLiteral("New dev"));
    EXPECT_EQ(results.GetField(Developer), QStringLiteral("New dev"));
    EXPECT_TRUE(game.GetFieldValue(Developer, false).isEmpty()); // the working copy only
    EXPECT_EQ(results.Review(false, QString(), nullptr), ResultsAnswer::SaveAll);
    results.Chosen.insert(Series); // chosen but not set by the script
    game.SetFieldValue(Series, QStringLiteral("Kept"));

    Game a;
    a.Assign(game, true);
    // Without clearing, the empty Publisher is ignored and keeps "Old", and the chosen but unset
    // Series keeps "Kept".
    results.Apply(a, false, PictureStoreOptions());
    EXPECT_EQ(a.GetFieldValue(Publisher, false), QStringLiteral("Old"));
    EXPECT_EQ(a.GetFieldValue(Developer, false), QStringLiteral("New dev"));
    EXPECT_EQ(a.GetFieldValue(Series, false), QStringLiteral("Kept"));

    Game b;
    b.Assign(game, true);
    // With clearing, both the emptied Publisher and the chosen but unset Series end up empty.
    results.Apply(b, true, PictureStoreOptions());
    EXPECT_TRUE(b.GetFieldValue(Publisher, false).isEmpty());
    EXPECT_TRUE(b.GetFieldValue(Series, false).isEmpty());
}

TEST_F(Results, FailedPictureWriteLeavesTheGameAsItWas)
{
    game.setPictureName(QStringLiteral(".png"));
    game.setPictureData("old");
    results.BeginGame(game);
    results.TakePicture("\x89PNG\r\n\x1a\nnew", QStringLiteral("http://h/c.png"));
    results.Review(false, QString(), nullptr);
    // The catalog is placed in a folder that does not exist, so storing the picture beside it
    // fails.
    results.CatalogFileName = dir.path() + QStringLiteral("/missing/mygames.qvr");
    PictureStoreOptions toFile;
    toFile.Method = 2;
    // Apply throws PictureWriteError, and the old picture name and data are still in place
    // afterwards.
    EXPECT_THROW(results.Apply(game, false, toFile), PictureWriteError);
    EXPECT_EQ(game.pictureName(), QStringLiteral(".png"));
    EXPECT_EQ(game.pictureData(), "old");
}

TEST_F(Results, ChosenPictureWithoutANewOneRemovesTheOld)
{
    QFile old(dir.path() + QStringLiteral("/old.png"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    game.setPictureName(QStringLiteral("old.png"));
    results.BeginGame(game);
    results.Review(false, QString(), nullptr);
    // The picture is chosen but no new one was taken, so Apply clears the picture name and deletes
    // the old file beside the catalog.
    results.PictureChosen = true;
    results.Apply(game, false, PictureStoreOptions());
    EXPECT_TRUE(game.pictureName().isEmpty());
    EXPECT_FALSE(QFile::exists(old.fileName()));
}

} // namespace
