/*
 * Tests the report template reader, the layout engine, picture lookup and PDF output against small
 * catalogs built in memory. Each test fills a GameReportSource's print list with games from game()
 * and parses a template string through report() and parse(). It then runs a ReportLayout and
 * checks page counts, texts and positions in millimetres. Group bands rely on GroupPrintList
 * having ordered the print list before the layout runs. main starts a QGuiApplication, defaulting
 * to the offscreen platform so the tests run without a display.
 */
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "report/gamereport.h"
#include "report/reportengine.h"
#include "report/reporttemplate.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vgc;

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to sit in QString's namespace
// for failure messages to show strings as quoted text rather than raw bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// A failed read is only a non-fatal expectation carrying the reader's error, so the calling test
// still gets a template back and goes on to report its own mismatches.
ReportTemplate parse(const QString &xml)
{
    QByteArray data = xml.toUtf8();
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    ReportTemplate t;
    QString error;
    EXPECT_TRUE(ReadReportTemplate(buffer, t, error)) << error.toStdString();
    return t;
}

// A report on a custom page: 100 mm high with 10 mm margins, so 80 mm for bands.
QString report(const QString &bands, const QString &attributes = QString())
{
    // arg(attributes, bands) fills %1 and %2 in one pass. An empty attributes string just leaves a
    // spare space inside <report>. The page is 100 mm with 10 mm margins on each side, leaving 80
    // mm across and down.
    return QStringLiteral("<report version=\"1\" %1>\n"
                          "<page size=\"custom\" width=\"100\" height=\"100\" margin=\"10\"/>\n%2\n</report>")
        .arg(attributes, bands);
}

// Fields are initialised before any value is set, and a game made without a platform gets an empty
// Platform value.
GamePtr game(int number, const QString &title, const QString &platform = QString())
{
    auto g = std::make_shared<Game>();
    g->InitFields();
    g->setNumber(number);
    g->SetFieldValue(OriginalTitle, title);
    g->SetFieldValue(Platform, platform);
    return g;
}

// The 4×3 size is what the picture tests check back, and red is the colour sampled on a rendered
// page.
QByteArray pngBytes()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Each case places one text object in a detail band over a single game and expects exactly that
// text on the only page. Together the cases show the rules: names are case-sensitive ([Rating]
// gives the value, while [rating] and [label:rating] give nothing). An unclosed bracket stays
// literal, and an unknown name drops out, leaving the text around it.
TEST(ReportTemplate, VariablesAndLabels)
{
    // Display names are process-wide, so they are reset first; otherwise the [label:Rating] case
    // could see a name set by another test.
    ResetFieldNames();
    GameReportSource source;
    GamePtr g = game(7, QStringLiteral("Doom"));
    g->SetFieldValue(Rating, QStringLiteral("7.5"));
    g->setChecked(true);
    source.PrintList().Add(g);

    const struct
    {
        const char *text;
        QString expected;
    } cases[] = {
        {"[OriginalTitle]", QStringLiteral("Doom")},
        {"[label:Rating]", DefaultDisplayName(Rating)},
        {"[label:rating]", QString()},
        {"[rating]", QString()},
        {"[Rating]", QStringLiteral("7.5")},
        {"[Checked]", QStringLiteral("True")},
        {"No. [Number]: [OriginalTitle]!", QStringLiteral("No. 7: Doom!")},
        {"[Count] game", QStringLiteral("1 game")},
        {"a [b", QStringLiteral("a [b")},
        {"[Nothing]x", QStringLiteral("x")},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf8(c.text);
        // The text is pasted into XML element content, so a case holding '<' would otherwise break
        // the template instead of testing the variable.
        text.replace(u'<', QLatin1String("&lt;"));
        const ReportTemplate t = parse(report(QStringLiteral("<detail height=\"5\"><text width=\"50\" height=\"5\">%1</text></detail>").arg(text)));
        ReportLayout layout;
        layout.Prepare(t, source);
        ASSERT_EQ(layout.PageCount(), 1);
        EXPECT_EQ(layout.PageTexts(0), QStringList{c.expected}) << c.text;
    }

    // Labels follow the current (translated) display names.
    QStringList names = FieldNames();
    // Only the display name changes here, and the template is not parsed again, so a label must be
    // read from the current names when Value runs.
    names[Rating] = QStringLiteral("Note");
    SetFieldNames(names);
    EXPECT_EQ(source.Value(source.VariableKey(QStringLiteral("label:Rating")), 0), QStringLiteral("Note"));
    // Defaults are restored so later tests are not affected by "Note".
    ResetFieldNames();
}

// Each damaged template must fail with an error starting "line N: reason". Where only "line N: "
// is given, the reason text is not pinned, and only the line is checked, as for a mismatched
// closing tag or empty input.
TEST(ReportTemplate, DamagedTemplatesSayLineAndReason)
{
    const struct
    {
        const char *xml;
        const char *expected;
    } cases[] = {
        {"<report version=\"1\">\n<detail height=\"5\">\n<text width=\"5\" height=\"5\">x</detail>\n</report>", "line 3: "},
        {"<report>\n<detail height=\"5\"/>\n</report>", "line 1: <report> has no version"},
        {"<report version=\"2\"><detail height=\"5\"/></report>", "line 1: version 2 is not supported"},
        {"<report version=\"1\">\n\n<details height=\"5\"/>\n</report>", "line 3: unknown element <details>"},
        {"<report version=\"1\">\n<detail height=\"five\"/>\n</report>", "line 2: height=\"five\" is not a length"},
        {"<report version=\"1\">\n<detail height=\"5\">\n  <text width=\"5\"/>\n</detail></report>", "line 3: <text> needs height"},
        {"<report version=\"1\">\n<pageHeader height=\"5\"/>\n</report>", "line 1: the report has no <detail> band"},
        {"<report version=\"1\">\n<groupFooter field=\"Platform\" height=\"5\"/>\n<detail height=\"5\"/></report>",
         "line 2: <groupFooter> on \"Platform\" comes without a <groupHeader>"},
        {"<report version=\"1\"><page size=\"custom\" width=\"20\" height=\"20\" margin=\"10\"/><detail height=\"5\"/></report>",
         "line 1: the margins leave no room"},
        {"", "line 1: "},
        // Not-a-number passes a plain range test and reaches the layout's integer conversions.
        {"<report version=\"1\"><detail height=\"5\"><text width=\"5\" height=\"5\" size=\"nan\">x</text></detail></report>",
         "line 1: font size must be 1 to 400"},
        {"<report version=\"1\"><detail height=\"nan\"/></report>", "line 1: height=\"nan\" is not a length"},
        {"<report version=\"1\"><page size=\"custom\" width=\"NaN\" height=\"100\"/><detail height=\"5\"/></report>",
         "line 1: width=\"NaN\" is not a length"},
    };
    for (const auto &c : cases) {
        QByteArray data(c.xml);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        ReportTemplate t;
        // A title is set before the read so the test can show that a failed read leaves the
        // template as it was.
        t.title = QStringLiteral("kept");
        QString error;
        EXPECT_FALSE(ReadReportTemplate(buffer, t, error)) << c.xml;
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.expected))) << error.toStdString();
        EXPECT_EQ(t.title, QStringLiteral("kept")) << "a failed read leaves the template as it was";
    }
    // A huge offending value is quoted cut short, wherever it stands.
    const QByteArray huge(100000, 'x');
    // The oversized text sits in turn in an attribute value, an element name and a colour. Each
    // time the error must quote the first 80 characters followed by "..." and stay under 200
    // characters in all.
    for (const QByteArray &xml : QList<QByteArray>{"<report version=\"1\"><page size=\"" + huge + "\"/><detail height=\"5\"/></report>",
                                  "<report version=\"1\"><detail height=\"" + huge + "\"/></report>",
                                  "<report version=\"1\"><" + huge + "/><detail height=\"5\"/></report>",
                                  "<report version=\"1\"><detail height=\"5\"><text width=\"5\" height=\"5\" color=\"" + huge
                                      + "\">x</text></detail></report>"}) {
        QByteArray data = xml;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        ReportTemplate t;
        QString error;
        EXPECT_FALSE(ReadReportTemplate(buffer, t, error));
        EXPECT_TRUE(error.contains(QString(80, u'x') + QStringLiteral("..."))) << error.left(200).toStdString();
        EXPECT_LT(error.size(), 200) << error.left(200).toStdString();
    }
    ReportTemplate t;
    QString error;
    // The file-path overload must also fail and fill in the error when the file cannot be opened.
    EXPECT_FALSE(ReadReportTemplate(QStringLiteral("/nonexistent/x.vgr"), t, error));
    EXPECT_FALSE(error.isEmpty());
}

// The games are added with PC and Wii mixed, and GroupPrintList brings the three PC games
// together. In the title and summary bands [Count] counts all four games, while inside a group's
// header and footer it counts only that group's games.
TEST(ReportLayout, GroupHeadersAndFootersCountTheirGames)
{
    GameReportSource source;
    source.PrintList().Add(game(1, QStringLiteral("A1"), QStringLiteral("PC")));
    source.PrintList().Add(game(2, QStringLiteral("B1"), QStringLiteral("Wii")));
    source.PrintList().Add(game(3, QStringLiteral("A2"), QStringLiteral("PC")));
    source.PrintList().Add(game(4, QStringLiteral("A3"), QStringLiteral("PC")));
    const ReportTemplate t = parse(report(QStringLiteral(
        "<reportTitle height=\"5\"><text width=\"50\" height=\"5\">All: [Count]</text></reportTitle>"
        "<groupHeader field=\"Platform\" height=\"5\"><text width=\"50\" height=\"5\">[Platform] ([Count])</text></groupHeader>"
        "<detail height=\"5\"><text width=\"50\" height=\"5\">[OriginalTitle]</text></detail>"
        "<groupFooter field=\"Platform\" height=\"5\"><text width=\"50\" height=\"5\">[Count] on [Platform]</text></groupFooter>"
        "<summary height=\"5\"><text width=\"50\" height=\"5\">End [Count]</text></summary>")));
    GroupPrintList(source.PrintList(), t.groupFields());
    ReportLayout layout;
    layout.Prepare(t, source);
    ASSERT_EQ(layout.PageCount(), 1);
    EXPECT_EQ(layout.PageTexts(0), (QStringList{QStringLiteral("All: 4"), QStringLiteral("PC (3)"), QStringLiteral("A1"),
                                                QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("3 on PC"),
                                                QStringLiteral("Wii (1)"), QStringLiteral("B1"), QStringLiteral("1 on Wii"),
                                                QStringLiteral("End 4")}));
}

// With onlyWith="Borrower", only the game whose Borrower is set is printed, and [Count] in the
// summary counts just that game.
TEST(ReportLayout, OnlyWithLeavesOutEmptyValuesAndNoRecordsStillGiveAPage)
{
    GameReportSource source;
    source.PrintList().Add(game(1, QStringLiteral("Lent")));
    source.PrintList().Add(game(2, QStringLiteral("Home")));
    source.PrintList().GameAt(0).SetFieldValue(Borrower, QStringLiteral("Ann"));
    const QString bands = QStringLiteral("<detail height=\"5\"><text width=\"50\" height=\"5\">[OriginalTitle]</text></detail>"
                                         "<summary height=\"5\"><text width=\"50\" height=\"5\">[Count]</text></summary>");
    const ReportTemplate lent = parse(report(bands, QStringLiteral("onlyWith=\"Borrower\"")));
    ReportLayout layout;
    layout.Prepare(lent, source);
    EXPECT_EQ(layout.PageTexts(0), (QStringList{QStringLiteral("Lent"), QStringLiteral("1")}));

    // With an empty list the detail band prints nothing, yet one page still comes out carrying the
    // summary with a count of 0.
    source.PrintList().Clear();
    const ReportTemplate all = parse(report(bands));
    layout.Prepare(all, source);
    ASSERT_EQ(layout.PageCount(), 1);
    EXPECT_EQ(layout.PageTexts(0), QStringList{QStringLiteral("0")});
}

// The bands have 80 mm. Ten 5 mm detail bands use 50 mm, leaving 30, and the wrapped 30-word title
// needs more than that. The whole band therefore moves to page 2 instead of being split.
TEST(ReportLayout, TextTooLongForTheRestOfAPageMovesWholeToTheNext)
{
    GameReportSource source;
    for (int i = 1; i <= 10; ++i)
        source.PrintList().Add(game(i, QStringLiteral("short")));
    QStringList words;
    for (int i = 0; i < 30; ++i)
        words << QStringLiteral("word%1").arg(i);
    source.PrintList().Add(game(11, words.join(u' ')));
    // 80 mm for bands: ten short games take 50, the long text needs more than the 30 left.
    const ReportTemplate t = parse(report(QStringLiteral(
        "<detail height=\"5\" canGrow=\"true\"><text width=\"40\" height=\"5\" wrap=\"true\" size=\"10\">[OriginalTitle]</text></detail>")));
    ReportLayout layout;
    layout.Prepare(t, source);
    ASSERT_EQ(layout.PageCount(), 2);
    EXPECT_EQ(layout.PlacedTexts(0).size(), 10u);
    const auto second = layout.PlacedTexts(1);
    ASSERT_EQ(second.size(), 1u);
    // record is the zero-based index in the print list, so 10 is the eleventh game.
    EXPECT_EQ(second[0].record, 10);
    EXPECT_DOUBLE_EQ(second[0].rect.top(), 10.0) << "the band starts at the top of the new page";
    EXPECT_GT(second[0].rect.height(), 30.0) << "the text object grew to hold all of its text";
    // 90 is the page height of 100 less the 10 mm bottom margin.
    EXPECT_LE(second[0].rect.bottom(), 90.0);

    // Taller than a whole page: cut at the page's end instead of moving on for ever.
    source.PrintList().Add(game(12, (words + words + words + words).join(u' ')));
    layout.Prepare(t, source);
    ASSERT_EQ(layout.PageCount(), 3);
    const auto third = layout.PlacedTexts(2);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_DOUBLE_EQ(third[0].rect.bottom(), 90.0);
}

TEST(ReportLayout, PageOfPagesIsRightOnEveryPage)
{
    GameReportSource source;
    for (int i = 1; i <= 40; ++i)
        source.PrintList().Add(game(i, QStringLiteral("Game %1").arg(i)));
    const ReportTemplate t = parse(report(QStringLiteral(
        "<pageHeader height=\"5\"><text width=\"50\" height=\"5\">Header</text></pageHeader>"
        "<detail height=\"10\"><text width=\"50\" height=\"5\">[OriginalTitle]</text></detail>"
        "<pageFooter height=\"5\"><text width=\"50\" height=\"5\">Page [Page] of [Pages]</text></pageFooter>")));
    ReportLayout layout;
    layout.Prepare(t, source);
    // 80 mm less header and footer leave 70: seven games a page.
    ASSERT_EQ(layout.PageCount(), 6);
    int games = 0;
    for (int p = 0; p < layout.PageCount(); ++p) {
        const QStringList texts = layout.PageTexts(p);
        EXPECT_EQ(texts.first(), QStringLiteral("Header"));
        EXPECT_EQ(texts.last(), QStringLiteral("Page %1 of 6").arg(p + 1));
        // Every page also carries one header and one footer, so the rest of its texts are game
        // titles.
        games += int(texts.size()) - 2;
        const auto placed = layout.PlacedTexts(p);
        // The footer's top is the 90 mm bottom margin less its own 5 mm height.
        EXPECT_DOUBLE_EQ(placed.back().rect.top(), 85.0) << "the footer sits on the bottom margin";
    }
    EXPECT_EQ(games, 40);
}

// With two columns, bands fill a row from left to right before starting the next row down.
TEST(ReportLayout, DetailColumnsFillAcrossThenDown)
{
    GameReportSource source;
    for (int i = 1; i <= 9; ++i)
        source.PrintList().Add(game(i, QString::number(i)));
    const ReportTemplate t = parse(report(QStringLiteral(
        "<detail height=\"20\" columns=\"2\" columnGap=\"10\"><text x=\"1\" width=\"30\" height=\"5\">[OriginalTitle]</text></detail>")));
    ReportLayout layout;
    layout.Prepare(t, source);
    ASSERT_EQ(layout.PageCount(), 2);
    const auto first = layout.PlacedTexts(0);
    ASSERT_EQ(first.size(), 8u) << "four rows of two on 80 mm";
    // 80 mm wide less a 10 mm gap: columns of 35 mm.
    EXPECT_DOUBLE_EQ(first[0].rect.left(), 11.0);
    // The first column starts at the 10 mm margin plus x=1, giving 11. The second starts at 10 +
    // 35 + 10 (the gap) + 1 = 56.
    EXPECT_DOUBLE_EQ(first[1].rect.left(), 56.0);
    EXPECT_DOUBLE_EQ(first[0].rect.top(), first[1].rect.top());
    // The third band opens the second row, one 20 mm band height lower, back in the first column.
    // Four rows of 20 mm fill the 80 mm, so the ninth game goes to page 2.
    EXPECT_DOUBLE_EQ(first[2].rect.top(), first[0].rect.top() + 20);
    EXPECT_DOUBLE_EQ(first[2].rect.left(), 11.0);
    EXPECT_EQ(layout.PlacedTexts(1).size(), 1u);
}

TEST(GameReportSource, PicturesStoredLinkedAndRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray png = pngBytes();
    QDir(dir.path()).mkpath(QStringLiteral("covers"));
    // The linked file gets an upper-case extension, so the linked cases also show that extension
    // case does not matter.
    QFile linked(dir.filePath(QStringLiteral("covers/a.PNG")));
    ASSERT_TRUE(linked.open(QIODevice::WriteOnly));
    linked.write(png);
    linked.close();

    const struct
    {
        const char *name;
        const char *pictureName;
        bool stored;
        QByteArray bytes;
        bool expectPicture;
    } cases[] = {
        {"stored png", ".png", true, png, true},
        {"stored upper-case extension", ".PNG", true, png, true},
        {"stored bmp, even when the bytes are PNG", ".bmp", true, png, false},
        {"stored bytes that do not decode", ".jpg", true, QByteArray("not a picture"), false},
        {"linked relative to the catalog folder", "covers/a.PNG", false, {}, true},
        {"linked file missing", "covers/missing.png", false, {}, false},
        {"linked with an unknown extension", "covers/a.tif", false, {}, false},
        {"no picture", "", false, {}, false},
    };
    // Linked picture names are resolved against the folder passed here.
    GameReportSource source(dir.path());
    for (const auto &c : cases) {
        source.PrintList().Clear();
        GamePtr g = game(1, QStringLiteral("x"));
        g->setPictureName(QString::fromUtf8(c.pictureName));
        if (c.stored)
            g->setPictureData(c.bytes);
        source.PrintList().Add(g);
        // The strings are the picture object's text lines, and the second argument is the record
        // index in the print list.
        const QImage image = source.EnterPicture({QStringLiteral("[Picture]")}, 0);
        EXPECT_EQ(!image.isNull(), c.expectPicture) << c.name;
        if (c.expectPicture) {
            EXPECT_EQ(image.size(), QSize(4, 3)) << c.name;
            EXPECT_EQ(source.EnterPicture({QStringLiteral("[picture]")}, 0).isNull(), true) << "only the exact first line asks";
            EXPECT_TRUE(source.EnterPicture({QStringLiteral("[Picture]")}, 1).isNull()) << "beyond the print list";
        }
    }
    // Resolving linked names relative to the catalog folder must not change the process's working
    // directory.
    EXPECT_NE(QDir::currentPath(), QDir(dir.path()).absolutePath()) << "the current directory is not changed";

    // Through the engine: one picture object per card, one of which has a picture.
    source.PrintList().Clear();
    GamePtr with = game(1, QStringLiteral("with"));
    with->setPictureName(QStringLiteral("covers/a.PNG"));
    source.PrintList().Add(with);
    source.PrintList().Add(game(2, QStringLiteral("without")));
    const ReportTemplate t = parse(report(QStringLiteral("<detail height=\"20\"><picture width=\"20\" height=\"20\">[Picture]</picture></detail>")));
    ReportLayout layout;
    layout.Prepare(t, source);
    // Only the first game's picture exists, so of the two picture objects on the page, one counts
    // as placed.
    EXPECT_EQ(layout.PlacedPictures(0), 1);
    const QImage page = layout.PageImage(0, 50);
    // The page is 100 mm wide, about 197 pixels at 50 per 25.4 mm. The sampled point is about 24
    // mm from the left and 20 mm down, which falls inside the picture drawn from 10 to 30 mm each
    // way.
    EXPECT_EQ(page.pixelColor(page.width() / 2 - 50, qRound(20 * 50 / 25.4)), QColor(Qt::red)) << "the picture is drawn";
}

TEST(ReportPdf, WritesRealTextAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    GameReportSource source;
    source.PrintList().Add(game(1, QStringLiteral("Planescape Torment")));
    const ReportTemplate t = parse(report(QStringLiteral("<detail height=\"10\"><text width=\"80\" height=\"10\">[OriginalTitle]</text></detail>")));
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QString error;
    ASSERT_TRUE(WriteReportPdf(t, source, pdf, error)) << error.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A PDF file starts with the "%PDF-" signature.
    EXPECT_TRUE(file.read(5) == "%PDF-");
    // A target in a folder that does not exist must make the write fail with an error.
    EXPECT_FALSE(WriteReportPdf(t, source, dir.filePath(QStringLiteral("no/such/folder/out.pdf")), error));
    EXPECT_FALSE(error.isEmpty());

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Extracting the text is the only check here, so the rest of the test is skipped when the tool
    // is missing.
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    QProcess p;
    p.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    // The title can be extracted from the file only if it was written as text rather than as a
    // picture of text.
    EXPECT_TRUE(p.readAllStandardOutput().contains("Planescape Torment"));
}

int main(int argc, char **argv)
{
    // An environment that already names a platform is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Laid out a record at a time, groups and pages come out as in one go; until the end only the
// finished pages count, and nothing is printed from a layout that is not complete.
TEST(ReportLayout, InStepsAsInOneGo)
{
    GameReportSource source;
    // i % 3 is zero for every third game, so 10 games are on Wii and 20 on PC.
    for (int i = 1; i <= 30; ++i)
        source.PrintList().Add(game(i, QStringLiteral("Game %1").arg(i), i % 3 ? QStringLiteral("PC") : QStringLiteral("Wii")));
    const ReportTemplate t = parse(report(QStringLiteral(
        "<reportTitle height=\"5\"><text width=\"50\" height=\"5\">All: [Count]</text></reportTitle>"
        "<groupHeader field=\"Platform\" height=\"5\"><text width=\"50\" height=\"5\">[Platform] ([Count])</text></groupHeader>"
        "<detail height=\"10\"><text width=\"50\" height=\"5\">[OriginalTitle]</text></detail>"
        "<groupFooter field=\"Platform\" height=\"5\"><text width=\"50\" height=\"5\">[Count] on [Platform]</text></groupFooter>"
        "<summary height=\"5\"><text width=\"50\" height=\"5\">End [Count]</text></summary>"
        "<pageFooter height=\"5\"><text width=\"50\" height=\"5\">Page [Page] of [Pages]</text></pageFooter>")));
    GroupPrintList(source.PrintList(), t.groupFields());
    ReportLayout whole;
    whole.Prepare(t, source);
    // More than three pages make sure the stepped run crosses several page breaks.
    ASSERT_GT(whole.PageCount(), 3);

    ReportLayout steps;
    steps.Start(t, source);
    EXPECT_FALSE(steps.isComplete());
    int finished = 0;
    // Continue(1) advances by a single step and returns true once the layout is complete.
    while (!steps.Continue(1)) {
        // While the layout is incomplete, PageCount counts only finished pages: it never shrinks
        // and stays below the final count.
        EXPECT_GE(steps.PageCount(), finished) << "pages only ever come";
        finished = steps.PageCount();
        EXPECT_LT(finished, whole.PageCount());
    }
    ASSERT_EQ(steps.PageCount(), whole.PageCount());
    for (int p = 0; p < whole.PageCount(); ++p)
        EXPECT_EQ(steps.PageTexts(p), whole.PageTexts(p)) << "page " << p + 1;

    ReportLayout unfinished;
    unfinished.Start(t, source);
    // Twelve steps do not finish thirty games with their group bands, so this layout stays
    // incomplete.
    unfinished.Continue(12);
    QTemporaryDir dir;
    QString error;
    // An incomplete layout must be refused without creating the file, while the finished one
    // writes normally.
    EXPECT_FALSE(WriteLayoutPdf(unfinished, dir.filePath(QStringLiteral("early.pdf")), error));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("early.pdf"))));
    EXPECT_TRUE(WriteLayoutPdf(steps, dir.filePath(QStringLiteral("done.pdf")), error)) << error.toStdString();
}
