/*
 * Tests the Game record: its values before and after InitFields, how text given to SetFieldValue
 * is parsed and written back in fixed and locale form, dates kept as day counts, the formatted
 * title and the article rule, and searching with Matches and FieldMatcher. It also covers Assign,
 * picture sizes and the state flags. The last tests store a distinct value in every field and
 * rewrite texts in random order, copying and squeezing the game between steps, to check that no
 * two fields share storage.
 */
#include "catalog/game.h"
#include "catalog/localeutil.h"
#include "testlocale.h"

#include <QDate>
#include <QTemporaryDir>
#include <QFile>
#include <QRandomGenerator>

#include <map>
#include <vector>

using namespace vgc;

using GameTest = LocaleTest;

TEST_F(GameTest, InitialValues)
{
    // A game that is only constructed reports unchecked and a Year of 0. InitFields is what sets
    // the -1 empty markers and turns on the checked, selected and visible flags.
    Game fresh;
    EXPECT_FALSE(fresh.checked());
    EXPECT_EQ(fresh.GetFieldInt(Year), 0);
    Game g;
    g.InitFields();
    EXPECT_TRUE(g.checked() && g.selected() && g.visible());
    EXPECT_EQ(g.GetFieldValue(Number, false), QStringLiteral("0"));
    // Empty numeric fields hold -1 and show as empty text, whereas Number shows "0".
    for (int f : {Year, Disks, LocalPlayers, NetworkPlayers, Rating}) {
        EXPECT_EQ(g.GetFieldInt(f), -1) << f;
        EXPECT_EQ(g.GetFieldValue(f, true), QString()) << f;
    }
    EXPECT_EQ(g.GetFieldValue(Date, false), QString());
    EXPECT_EQ(g.GetFieldInt(Checked), -1);
    EXPECT_EQ(g.GetFieldInt(OriginalTitle), -1);
    // Id 31 is past the last field and gives empty text.
    EXPECT_EQ(g.GetFieldValue(31, false), QString());
}

// Each row: field, text given to SetFieldValue, expected int (or -2 to skip), expected fixed text.
struct TextCase
{
    int field;
    const char *input;
    int expectInt;
    const char *fixedText;
};

TEST_F(GameTest, FieldTextForms)
{
    // Ratings are kept in tenths: "7.5" becomes 75, "7.55" also gives 75 rather than 76, and whole
    // values are shown with ".0". Text that cannot be parsed leaves Year at -1 but sets Number to
    // 0. For Checked, only "false" in any case, "0" and empty text give False; any other text,
    // even "no", gives True.
    const TextCase cases[] = {
        {Number, "42", 42, "42"},
        {Number, "abc", 0, "0"},
        {Number, " 7 ", 7, "7"},
        {Year, "1998", 1998, "1998"},
        {Year, "", -1, ""},
        {Year, "199x", -1, ""},
        {Disks, "-1", -1, ""},
        {Rating, "7.5", 75, "7.5"},
        {Rating, "7.55", 75, "7.5"},
        {Rating, "8.2", 82, "8.2"},
        {Rating, "10", 100, "10.0"},
        {Rating, "0", 0, "0.0"},
        {Rating, "abc", -1, ""},
        {Rating, "", -1, ""},
        {Checked, "false", -2, "False"},
        {Checked, "", -2, "False"},
        {Checked, "0", -2, "False"},
        {Checked, "FALSE", -2, "False"},
        {Checked, "no", -2, "True"},
        {Checked, "True", -2, "True"},
        {OriginalTitle, "Zoë's \"Quest\"", -2, "Zoë's \"Quest\""},
        {Description, "line 1\r\nline 2", -2, "line 1\r\nline 2"},
    };
    // A fresh game for each row keeps one case's value from leaking into the next.
    for (const TextCase &c : cases) {
        Game g;
        g.InitFields();
        g.SetFieldValue(c.field, QString::fromUtf8(c.input));
        // -2 marks the rows whose integer form is not checked: text fields and Checked.
        if (c.expectInt != -2) {
            EXPECT_EQ(g.GetFieldInt(c.field), c.expectInt) << c.field << " " << c.input;
        }
        EXPECT_EQ(g.GetFieldValue(c.field, false), QString::fromUtf8(c.fixedText)) << c.field << " " << c.input;
    }
}

// In a German locale, "7,5" is still read as 75. The fixed form (second argument false) always
// uses a point, while the user form (true) uses the locale's comma. With ratingTrunc, the user
// form drops the tenths.
TEST_F(GameTest, RatingWithCommaDecimalSeparator)
{
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    Game g;
    g.InitFields();
    g.SetFieldValue(Rating, QStringLiteral("7,5"));
    EXPECT_EQ(g.GetFieldInt(Rating), 75);
    EXPECT_EQ(g.GetFieldValue(Rating, false), QStringLiteral("7.5"));
    EXPECT_EQ(g.GetFieldValue(Rating, true), QStringLiteral("7,5"));
    catalogOptions().ratingTrunc = true;
    EXPECT_EQ(g.GetFieldValue(Rating, true), QStringLiteral("7"));
}

TEST_F(GameTest, DatesInUserFormat)
{
    Game g;
    g.InitFields();
    // Day counts give 1 for 1899-12-31, which puts 2009-08-16 at 40041.
    const int days = DaysFromDate(QDate(2009, 8, 16));
    EXPECT_EQ(days, 40041);
    EXPECT_EQ(DaysFromDate(QDate(1899, 12, 31)), 1);
    g.setIntValue(Date, days);
    EXPECT_EQ(g.GetFieldValue(Date, false), QStringLiteral("8/16/2009"));
    g.SetFieldValue(Date, QStringLiteral("12/24/2020"));
    EXPECT_EQ(DateFromDays(g.GetFieldInt(Date)), QDate(2020, 12, 24));
    g.SetFieldValue(Date, QStringLiteral("2001-02-03")); // the fixed form is accepted too
    EXPECT_EQ(DateFromDays(g.GetFieldInt(Date)), QDate(2001, 2, 3));
    // Text that parses in neither form leaves 0, and a negative day count shows as empty text.
    g.SetFieldValue(Date, QStringLiteral("not a date"));
    EXPECT_EQ(g.GetFieldInt(Date), 0);
    g.setIntValue(Date, -5);
    EXPECT_EQ(g.GetFieldValue(Date, true), QString());

    // In a German locale the user form follows the locale, while FormatFixedDate keeps the
    // year-month-day form.
    useLocale(QLocale(QLocale::German, QLocale::Germany));
    g.setIntValue(Date, days);
    EXPECT_EQ(g.GetFieldValue(Date, true), QStringLiteral("16.08.2009"));
    EXPECT_EQ(FormatFixedDate(days), QStringLiteral("2009-08-16"));
}

TEST_F(GameTest, FormattedTitleFormats)
{
    Game g;
    g.InitFields();
    g.setText(OriginalTitle, QStringLiteral("Original"));
    g.setText(MediaLabel, QStringLiteral("M1"));
    // With no translated title, formats 1 and 2 fall back to the original title alone. Once both
    // titles are set, 0 gives the original, 1 the translation, and 2 and 3 give both titles with
    // the second one in parentheses.
    EXPECT_EQ(g.FormattedTitle(2, false), QStringLiteral("Original"));
    EXPECT_EQ(g.FormattedTitle(1, false), QStringLiteral("Original"));
    g.setText(TranslatedTitle, QStringLiteral("Translated"));
    EXPECT_EQ(g.FormattedTitle(0, false), QStringLiteral("Original"));
    EXPECT_EQ(g.FormattedTitle(1, false), QStringLiteral("Translated"));
    EXPECT_EQ(g.FormattedTitle(2, false), QStringLiteral("Original (Translated)"));
    EXPECT_EQ(g.FormattedTitle(3, false), QStringLiteral("Translated (Original)"));
    // Once titleColumn is 4, format 7 and the FormattedTitle field both give the media label.
    catalogOptions().titleColumn = 4;
    EXPECT_EQ(g.FormattedTitle(7, false), QStringLiteral("M1"));
    EXPECT_EQ(g.GetFieldValue(FormattedTitle, false), QStringLiteral("M1"));
    // FormattedTitle is derived, so setting it changes no stored title.
    g.SetFieldValue(FormattedTitle, QStringLiteral("ignored"));
    EXPECT_EQ(g.text(OriginalTitle), QStringLiteral("Original"));
}

TEST_F(GameTest, ArticleRule)
{
    const QStringList prefixes{QStringLiteral("The"), QStringLiteral("L"), QStringLiteral("a")};
    // The cases show a prefix matched without regard to case, and only as a whole word ended by a
    // space or an apostrophe. The article moves to the end after a comma, and the rest starts with
    // a capital. "Theme Park" and a title with a leading space stay as they are.
    EXPECT_EQ(MoveArticle(QStringLiteral("the lost world"), prefixes), QStringLiteral("Lost world, the"));
    EXPECT_EQ(MoveArticle(QStringLiteral("L'odyssée"), prefixes), QStringLiteral("Odyssée, L'"));
    EXPECT_EQ(MoveArticle(QStringLiteral("A Boy and his Blob"), prefixes), QStringLiteral("Boy and his Blob, A"));
    EXPECT_EQ(MoveArticle(QStringLiteral("Theme Park"), prefixes), QStringLiteral("Theme Park"));
    EXPECT_EQ(MoveArticle(QStringLiteral(" The start"), prefixes), QStringLiteral(" The start"));
    EXPECT_EQ(MoveArticle(QStringLiteral("Doom"), prefixes), QStringLiteral("Doom"));

    // With prefixesUse on, the formatted title moves the article of the original title, and the
    // translation still follows in parentheses.
    catalogOptions().prefixes = prefixes;
    catalogOptions().prefixesUse = true;
    Game g;
    g.InitFields();
    g.setText(OriginalTitle, QStringLiteral("The Sims"));
    g.setText(TranslatedTitle, QStringLiteral("Les Sims"));
    EXPECT_EQ(g.GetFieldValue(FormattedTitle, false), QStringLiteral("Sims, The (Les Sims)"));
}

TEST_F(GameTest, Matches)
{
    Game g;
    g.InitFields();
    g.setText(OriginalTitle, QStringLiteral("Grim Fandango"));
    g.setText(Platform, QStringLiteral("PC"));
    g.setIntValue(Year, 1998);
    // With whole set, the entire value must match, ignoring case; without it, a substring is
    // enough. Checked matches its text "True". AllFields searches every field, so "199" finds the
    // year 1998. Id 31 matches nothing. Accented capitals also compare without case.
    EXPECT_TRUE(g.Matches(QStringLiteral("fand"), OriginalTitle, false));
    EXPECT_FALSE(g.Matches(QStringLiteral("fand"), OriginalTitle, true));
    EXPECT_TRUE(g.Matches(QStringLiteral("grim fandango"), OriginalTitle, true));
    EXPECT_TRUE(g.Matches(QStringLiteral("true"), Checked, true));
    EXPECT_TRUE(g.Matches(QStringLiteral("199"), AllFields, false));
    EXPECT_FALSE(g.Matches(QStringLiteral("xbox"), AllFields, false));
    EXPECT_FALSE(g.Matches(QStringLiteral("pc"), 31, false));
    EXPECT_TRUE(g.Matches(QStringLiteral("pc"), Platform, true));
    g.setText(Developer, QStringLiteral("Éditions Étoile"));
    EXPECT_TRUE(g.Matches(QStringLiteral("étoile"), Developer, false));
}

// The list filter's own search must find exactly what a plain case-insensitive search finds,
// at every position of long and short texts, and in number, date and rating fields.
TEST_F(GameTest, FieldMatcherAgreesWithPlainSearch)
{
    // A fixed-seed generator makes every run build the same games and search texts. The alphabet
    // holds letters in both cases, the ASCII characters next to the letter ranges, and é, so case
    // folding is tested at the edges of those ranges.
    quint32 seed = 777;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const QString alphabet = QStringLiteral("aAbB tT[{@`é");
    auto randomText = [&](int maxLength) {
        QString t;
        const int len = int(next() % quint32(maxLength + 1));
        for (int i = 0; i < len; ++i)
            t += alphabet[int(next() % quint32(alphabet.size()))];
        return t;
    };
    std::vector<GamePtr> games;
    for (int i = 0; i < 300; ++i) {
        auto g = std::make_shared<Game>();
        g->InitFields();
        g->setText(Description, randomText(i % 2 ? 40 : 90)); // past the sixteen characters searched at once
        g->setNumber(qint32(next() % 2000) - 5);
        // Every third year, fifth date and fourth rating is left unset, and numbers go down to -5,
        // so empty and negative values are searched too.
        g->setIntValue(Year, i % 3 == 0 ? -1 : 1990 + int(next() % 20));
        g->setIntValue(Date, i % 5 == 0 ? 0 : 36000 + int(next() % 5));
        g->setIntValue(Rating, i % 4 == 0 ? -1 : int(next() % 101));
        games.push_back(g);
    }
    for (int round = 0; round < 60; ++round) {
        // Every sixth round searches for a number; the other rounds search for up to four random
        // characters, which may be none. In substring mode an empty needle is expected to match
        // nothing, and in whole mode only empty values.
        const QString needle = round % 6 == 0 ? QString::number(next() % 30) : randomText(4);
        for (bool whole : {false, true}) {
            const FieldMatcher matcher(needle, whole);
            for (const GamePtr &g : games) {
                for (int field : {int(Description), int(Number), int(Year), int(Date), int(Rating)}) {
                    const QString value = g->GetFieldValue(field, false);
                    // The expected answer comes from the fixed text of GetFieldValue, so the
                    // matcher must agree with how numbers, dates and ratings are written out.
                    const bool expected = whole ? value.compare(needle, Qt::CaseInsensitive) == 0
                                                : !needle.isEmpty() && value.contains(needle, Qt::CaseInsensitive);
                    ASSERT_EQ(matcher.matches(*g, field), expected)
                        << "field " << field << " value \"" << value.toStdString() << "\" text \"" << needle.toStdString()
                        << "\" whole " << whole;
                }
            }
        }
    }
}

TEST_F(GameTest, AssignAndPictures)
{
    Game src;
    src.InitFields();
    src.setNumber(5);
    src.setText(OriginalTitle, QStringLiteral("Src"));
    src.setChecked(false);
    // The ".png" name with bytes attached marks a stored picture, so PictureSize needs no folder
    // and gives the 3 bytes.
    src.setPictureName(QStringLiteral(".png"));
    src.setPictureData(QByteArray("abc"));
    src.setSelected(false);

    Game dst;
    dst.InitFields();
    dst.setNumber(9);
    // Without the second flag, Assign copies the values and the checked flag but keeps the
    // destination's number and selected flag. With true, the number is copied as well.
    dst.Assign(src, false);
    EXPECT_EQ(dst.number(), 9);
    EXPECT_EQ(dst.text(OriginalTitle), QStringLiteral("Src"));
    EXPECT_FALSE(dst.checked());
    EXPECT_TRUE(dst.selected());
    EXPECT_EQ(dst.PictureSize(QString()), 3);
    dst.Assign(src, true);
    EXPECT_EQ(dst.number(), 5);

    Game linked;
    linked.InitFields();
    linked.setPictureName(QStringLiteral("pics/cover.jpg"));
    // Assigning a game that links to a file drops the stored picture bytes.
    dst.Assign(linked, false);
    EXPECT_FALSE(dst.hasPictureData());

    QTemporaryDir dir;
    // A linked picture is looked up under the given folder: -1 while the file is missing, its byte
    // size once it exists. A game with no picture reports 0.
    EXPECT_EQ(dst.PictureSize(dir.path()), -1);
    QDir(dir.path()).mkdir(QStringLiteral("pics"));
    QFile f(dir.filePath(QStringLiteral("pics/cover.jpg")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    EXPECT_EQ(dst.PictureSize(dir.path()), 5);
    Game none;
    EXPECT_EQ(none.PictureSize(dir.path()), 0);
}

TEST_F(GameTest, IsInState)
{
    Game g;
    g.InitFields();
    g.setChecked(false);
    g.setVisible(false);
    // StateAll and StateSelected hold here, while the cleared checked and visible flags fail their
    // states. 17, which is none of the named states, is accepted as well.
    EXPECT_TRUE(g.IsInState(StateAll));
    EXPECT_TRUE(g.IsInState(StateSelected));
    EXPECT_FALSE(g.IsInState(StateChecked));
    EXPECT_FALSE(g.IsInState(StateVisible));
    EXPECT_TRUE(g.IsInState(17));
}

// Every stored field keeps its own value: a wrong slot table would make two fields share one.
TEST_F(GameTest, EveryFieldHoldsItsOwnValue)
{
    // Writes "v<id>" or 1000+id into each field by its storage kind and reads every field back.
    // Fields of neither kind must read as empty text and -1. Assign with true must then reproduce
    // each field's fixed text.
    Game g;
    g.InitFields();
    for (int f = 0; f < FieldCount; ++f) {
        if (Game::isTextField(f))
            g.setText(f, QStringLiteral("v%1").arg(f));
        else if (Game::isIntField(f))
            g.setIntValue(f, 1000 + f);
    }
    for (int f = 0; f < FieldCount; ++f) {
        if (Game::isTextField(f))
            EXPECT_EQ(g.text(f), QStringLiteral("v%1").arg(f)) << f;
        else if (Game::isIntField(f))
            EXPECT_EQ(g.intValue(f), 1000 + f) << f;
        else
            EXPECT_TRUE(g.text(f).isEmpty() && g.intValue(f) == -1) << f;
    }
    Game copy;
    copy.Assign(g, true);
    for (int f = 0; f < FieldCount; ++f)
        EXPECT_EQ(copy.GetFieldValue(f, false), g.GetFieldValue(f, false)) << f;
}

// Only the texts that are set take room; setting, replacing and clearing them in any order (and
// from another field of the same game) must leave every other field as it was.
TEST_F(GameTest, TextsSetAndClearedInAnyOrderKeepTheOthers)
{
    // Long Latin and Japanese texts make the stored texts grow. Each step picks a text field and
    // clears it, gives it a short or long value, or copies another field's text into it. The
    // expected map mirrors every write.
    const QString longLatin = QStringLiteral("Une aventure à travers un monde qui change à chaque choix.\r\nSuite.");
    const QString longWide = QStringLiteral("日本語の説明文です。") + longLatin;
    std::vector<int> fields;
    for (int f = 0; f < FieldCount; ++f)
        if (Game::isTextField(f))
            fields.push_back(f);
    Game g;
    g.InitFields();
    g.setPictureName(QStringLiteral("covers/a.jpg"));
    std::map<int, QString> expected;
    QRandomGenerator rng(7);
    for (int step = 0; step < 2000; ++step) {
        const int f = fields[size_t(rng.bounded(int(fields.size())))];
        QString value;
        switch (rng.bounded(5)) {
        case 0: value = QString(); break;
        case 1: value = QStringLiteral("v%1-%2").arg(f).arg(step); break;
        case 2: value = longLatin; break;
        case 3: value = longWide; break;
        default: { // another field's text of the same game, which may move while this one is added
            const int other = fields[size_t(rng.bounded(int(fields.size())))];
            g.setText(f, g.text(other));
            expected[f] = expected[other];
            continue;
        }
        }
        g.setText(f, value);
        expected[f] = value;
        // Every 97th step squeezes the storage and every 101st replaces the game with a copy of
        // itself, so compacting and copying happen partway through the sequence.
        if (step % 97 == 0)
            g.squeeze();
        if (step % 101 == 0)
            g = Game(g);
    }
    for (int f : fields)
        EXPECT_EQ(g.text(f), expected[f]) << f;
    EXPECT_EQ(g.pictureName(), QStringLiteral("covers/a.jpg"));
    // Clearing the picture name must also leave every text as it was.
    g.setPictureName(QString());
    for (int f : fields)
        EXPECT_EQ(g.text(f), expected[f]) << f;
    EXPECT_TRUE(g.pictureName().isEmpty());
}
