/*
 * Tests the translator and the language-file helpers. They check how text is split into sections
 * and lines, and how "Name.Property=Value" lines reach Qt objects found by object name under a
 * window or frame. They also cover registered part handlers, error reporting, undoing applied
 * values, reading encodings, mapping code pages, and listing language files. Small QObject
 * subclasses with MEMBER properties stand in for widgets, so each result can be read straight from
 * a field. Most fixture tests load text, call TranslateForm or TranslateFrame, and then compare
 * fields and the collected errors.
 */
#include "settings/language.h"
#include "settings/translator.h"

#include "catalog/appinfo.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QRect>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vgc;

// Stand-ins for widgets: the Qt properties the language files reach.
class Control : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER m_text)
    Q_PROPERTY(QString toolTip MEMBER m_toolTip)
    Q_PROPERTY(QString statusTip MEMBER m_statusTip)
    Q_PROPERTY(int maxLength MEMBER m_maxLength)
    Q_PROPERTY(Align alignment MEMBER m_align)
    Q_PROPERTY(bool visible MEMBER m_visible)
    Q_PROPERTY(QRect geometry MEMBER m_geometry)
    Q_PROPERTY(int readOnlyNumber READ readOnlyNumber)

public:
    // The values differ from their positions, so a test can tell an assignment by index from one
    // by raw value: Alignment=2 must give AlignCenter, and 3 has no matching choice.
    enum Align { AlignLeft = 10, AlignRight = 20, AlignCenter = 30 };
    Q_ENUM(Align)

    explicit Control(const QString &name, QObject *parent = nullptr) : QObject(parent) { setObjectName(name); }
    // The property has a reader but no writer, so any line that assigns it must fail and be
    // reported.
    int readOnlyNumber() const { return 1; }

    // These defaults are what failed lines must leave in place and what RestoreOriginals must put
    // back.
    QString m_text = QStringLiteral("original");
    QString m_toolTip, m_statusTip;
    int m_maxLength = 0;
    Align m_align = AlignLeft;
    bool m_visible = true;
    // Width and Left lines change only their own part of this rectangle: Width=250 and then Left=7
    // give QRect(7, 0, 250, 20).
    QRect m_geometry{0, 0, 100, 20};
};

// A parentless object whose objectName picks its section; a bare Caption line in that section sets
// windowTitle.
class Window : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString windowTitle MEMBER m_title)

public:
    explicit Window(const QString &name) { setObjectName(name); }
    // The untranslated title, expected back when no lines apply or after RestoreOriginals.
    QString m_title = QStringLiteral("Catalog");
};

class MessageList : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList strings MEMBER m_strings)

public:
    // The object name is fixed, so lines address the list as Messages.Strings.Items[n]. With count
    // entries, any index at or beyond count is out of range: 13 entries make 40 fail.
    explicit MessageList(QObject *parent, int count) : QObject(parent)
    {
        setObjectName(QStringLiteral("Messages"));
        for (int i = 0; i < count; ++i)
            m_strings.append(QStringLiteral("message %1").arg(i));
    }
    QStringList m_strings;
};

// The class names yield the frame kinds "TImportFrame" and, for the derived class,
// "TImportFrameCSV"; a bare Caption in a frame section sets this text.
class ImportFrame : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER m_text)

public:
    using QObject::QObject;
    QString m_text;
};

class ImportFrameCSV : public ImportFrame
{
    Q_OBJECT

public:
    using ImportFrame::ImportFrame;
};

namespace {

struct TranslatorTest : ::testing::Test
{
    // Sends every reported error into errors, so tests can compare both the messages and their
    // order.
    void SetUp() override
    {
        tr.onError = [this](const QString &m) { errors.append(m); };
    }
    // Hands raw bytes to the translator without touching any file.
    void load(const char *text) { tr.SetText(QByteArray(text)); }

    OrvaneTranslator tr;
    QStringList errors;
};

} // namespace

// Only the section whose header matches the window's object name, ignoring case, applies, and it
// runs until the next header. Comment lines and lines without '=' are skipped. A blank line does
// not end the section, since the child line after it still applies. Keys and values are trimmed,
// and child names match ignoring case.
TEST_F(TranslatorTest, SectionsByNameIgnoringCase)
{
    Window win(QStringLiteral("MainWindow"));
    Control edit(QStringLiteral("EOriginalTitle"), &win);
    load("[FileInformation]\r\nName=Test\r\n\r\n"
         "[Other]\r\nCaption=wrong\r\n"
         " [MainWindow]\r\nCaption=not a header\r\n"
         "[mainwindow]\r\n"
         "; Caption=comment\r\n"
         "Caption = Katalog \r\n"
         "no equals sign\r\n"
         "\r\n"
         "eoriginaltitle.caption=Titel\r\n"
         "[Next]\r\nCaption=wrong too\r\n");
    tr.TranslateForm(&win);
    EXPECT_EQ(win.m_title, QLatin1String("Katalog"));
    EXPECT_EQ(edit.m_text, QLatin1String("Titel"));
}

TEST_F(TranslatorTest, LineEndsAndLaterLinesWin)
{
    Window win(QStringLiteral("W"));
    // CR-only, LF-only and mixed line ends must all split lines. For a repeated key the later line
    // wins, so each case ends with "b".
    for (const char *text : {"[W]\rCaption=a\rCaption=b\r", "[W]\nCaption=a\nCaption=b", "[W]\r\nCaption=a\nCaption=b\r\n"}) {
        // Clearing the title first makes each pass prove that it sets the title again.
        win.m_title.clear();
        load(text);
        tr.TranslateForm(&win);
        EXPECT_EQ(win.m_title, QLatin1String("b")) << text;
    }
}

TEST_F(TranslatorTest, PropertyKinds)
{
    Window win(QStringLiteral("W"));
    Control c(QStringLiteral("C"), &win);
    // Hint splits at '|' into tool tip and status tip. Alignment takes an index into the enum's
    // keys, Visible=0 gives false, and Width and Left change geometry.
    load("[W]\n"
         "C.Hint=Short|Long text\n"
         "C.MaxLength=12\n"
         "C.Alignment=2\n"
         "C.Visible=0\n"
         "C.Width=250\n"
         "C.Left=7\n");
    tr.TranslateForm(&win);
    EXPECT_EQ(c.m_toolTip, QLatin1String("Short"));
    EXPECT_EQ(c.m_statusTip, QLatin1String("Long text"));
    EXPECT_EQ(c.m_maxLength, 12);
    EXPECT_EQ(c.m_align, Control::AlignCenter); // the third choice, not the value 2
    EXPECT_FALSE(c.m_visible);
    EXPECT_EQ(c.m_geometry, QRect(7, 0, 250, 20));
    EXPECT_TRUE(errors.isEmpty());

    // A Hint without '|' gives its whole text to both tips.
    load("[W]\nC.Hint=Both\n");
    tr.TranslateForm(&win);
    EXPECT_EQ(c.m_toolTip, QLatin1String("Both"));
    EXPECT_EQ(c.m_statusTip, QLatin1String("Both"));
}

TEST_F(TranslatorTest, FailuresChangeNothingAndAreReportedOnlyWhenAsked)
{
    Window win(QStringLiteral("W"));
    Control c(QStringLiteral("SomeEdit"), &win);
    MessageList messages(&win, 13);
    // The first four lines name a target that exists but refuses the value: not a number, an index
    // past the three alignment keys, a property with no writer, and an entry past 13. The last
    // three name nothing that exists and are never reported.
    const char *text = "[W]\n"
                       "SomeEdit.MaxLength=abc\n"
                       "SomeEdit.Alignment=3\n"
                       "SomeEdit.ReadOnlyNumber=4\n"
                       "Messages.Strings.Items[40]=x\n"
                       "Missing.Caption=x\n"
                       "SomeEdit.NoSuchProperty=x\n"
                       "Missing=x\n";
    for (bool show : {false, true}) {
        errors.clear();
        // With ShowErrors off, failures still change nothing but produce no messages.
        tr.ShowErrors = show;
        load(text);
        tr.TranslateForm(&win);
        EXPECT_EQ(c.m_maxLength, 0);
        EXPECT_EQ(c.m_align, Control::AlignLeft);
        EXPECT_EQ(messages.m_strings.size(), 13);
        if (!show) {
            EXPECT_TRUE(errors.isEmpty());
            continue;
        }
        // Messages follow file order and quote the key and the value as written.
        EXPECT_EQ(errors, QStringList({QStringLiteral("Unable to assign value for SomeEdit.MaxLength = abc"),
                                       QStringLiteral("Unable to assign value for SomeEdit.Alignment = 3"),
                                       QStringLiteral("Unable to assign value for SomeEdit.ReadOnlyNumber = 4"),
                                       QStringLiteral("Unable to assign value for Messages.Strings.Items[40] = x")}));
    }
}

TEST_F(TranslatorTest, StringListLines)
{
    Window win(QStringLiteral("W"));
    MessageList messages(&win, 13);
    // Path words match ignoring case, and the word before the bracket may be Items or Strings.
    // Only digits count for the index, so "[ 1x2]" gives 12.
    load("[W]\nMessages.Strings.Items[3]=Third\nmessages.strings.Strings[ 1x2]=Twelfth\n");
    tr.TranslateForm(&win);
    EXPECT_EQ(messages.m_strings[3], QLatin1String("Third"));
    EXPECT_EQ(messages.m_strings[12], QLatin1String("Twelfth")); // only the digits count
    EXPECT_EQ(messages.m_strings[0], QLatin1String("message 0"));
}

TEST_F(TranslatorTest, RegisteredParts)
{
    Window win(QStringLiteral("W"));
    Control list(QStringLiteral("ListView1"), &win);
    QStringList columns(3), nodes(2);
    // Registers a handler for the class name "Control" and the part Columns. For Columns and Nodes
    // lines, the text after the index is passed as the property, for example "Caption".
    tr.addPart("Control", QStringLiteral("Columns"), OrvaneTranslator::PartKind::Columns,
               [&](QObject *, int i, const QString &property, const QString &value) {
                   // Returning false marks the line as failed, which ShowErrors reports, as for
                   // index 9 here.
                   if (i >= columns.size())
                       return false;
                   columns[i] = property + u':' + value;
                   return true;
               });
    tr.addPart("Control", QStringLiteral("Items"), OrvaneTranslator::PartKind::Nodes, [&](QObject *, int i, const QString &, const QString &value) {
        if (i >= nodes.size())
            return false;
        nodes[i] = value;
        return true;
    });
    // A part with members and no index, as a font: the whole rest of the path is the member.
    QStringList members;
    // The handler sees index 0 and the rest of the path as the member, for example "Style.Bold".
    // These lines name no child, so they reach the window's own part, whose name matches ignoring
    // case.
    tr.addPart("Window", QStringLiteral("Font"), OrvaneTranslator::PartKind::Members, [&](QObject *, int i, const QString &member, const QString &value) {
        members << QStringLiteral("%1 %2=%3").arg(i).arg(member, value);
        return member != QLatin1String("Bad");
    });
    tr.ShowErrors = true;
    load("[W]\n"
         "ListView1.Columns.Items[2].Caption=Title\n"
         "ListView1.Items.Item[1].Text=Node\n"
         "ListView1.Items.Item[0]=no dot, not used\n"
         "ListView1.Columns.Items[9].Caption=beyond\n"
         "Font.Name=Tahoma\n"
         "font.Style.Bold=1\n"
         "Font.Bad=x\n");
    tr.TranslateForm(&win);
    EXPECT_EQ(columns, QStringList({QString(), QString(), QStringLiteral("Caption:Title")}));
    EXPECT_EQ(nodes, QStringList({QString(), QStringLiteral("Node")}));
    EXPECT_EQ(members, QStringList({QStringLiteral("0 Name=Tahoma"), QStringLiteral("0 Style.Bold=1"), QStringLiteral("0 Bad=x")}));
    EXPECT_EQ(errors, QStringList({QStringLiteral("Unable to assign value for ListView1.Columns.Items[9].Caption = beyond"),
                                   QStringLiteral("Unable to assign value for Font.Bad = x")}));
}

TEST_F(TranslatorTest, DerivedFrameGetsItsBaseSectionAfterItsOwn)
{
    Window win(QStringLiteral("ImportWin"));
    ImportFrameCSV frame(&win);
    frame.setObjectName(QStringLiteral("FrameCSV"));
    Control inner(QStringLiteral("LDelimiter"), &frame);
    // Kinds list the derived class first and then its base, each with a "T" prefix.
    EXPECT_EQ(OrvaneTranslator::FrameKinds(&frame), QStringList({QStringLiteral("TImportFrameCSV"), QStringLiteral("TImportFrame")}));

    // The base section is applied after the derived one. So the base Caption replaces "own", and
    // the Hint that only the derived section sets stays.
    load("[TImportFrame]\nCaption=base\nLDelimiter.Caption=base label\n"
         "[TImportFrameCSV]\nCaption=own\nLDelimiter.Hint=own hint\n"
         "[ImportWin]\nLDelimiter.Caption=from the window\n");
    // Only the frame's kind sections are used here; the window's section is left out.
    tr.TranslateFrame(&frame);
    EXPECT_EQ(frame.m_text, QLatin1String("base"));
    EXPECT_EQ(inner.m_text, QLatin1String("base label"));
    EXPECT_EQ(inner.m_toolTip, QLatin1String("own hint"));

    // The window's section does not reach controls inside its frames.
    tr.TranslateForm(&win);
    EXPECT_EQ(inner.m_text, QLatin1String("base label"));
}

TEST_F(TranslatorTest, NothingHappensWithoutLines)
{
    Window win(QStringLiteral("W"));
    // A missing file leaves no lines, and translating with no lines changes nothing.
    tr.LoadLanguageFile(QStringLiteral("/no/such/file.lng"));
    EXPECT_TRUE(tr.Lines.isEmpty());
    tr.TranslateForm(&win);
    EXPECT_EQ(win.m_title, QLatin1String("Catalog"));
}

TEST(LanguageFile, InformationBlock)
{
    // The information block ends at the first empty line, so Version after it is never read.
    // LocalName is trimmed, Authors is kept whole with its '|' marks, and every line, the empty
    // one included, is kept: 9 in all.
    const LanguageText t = ParseLanguageText("[FileInformation]\r\nName=German\r\nLocalName = Deutsch\r\nAuthors=Ann|ann@example.org|Bob|\r\n"
                                             "Comments=One|Two\r\n\r\nVersion=after the empty line\r\n[MainWindow]\r\nCaption=Katalog\r\n");
    EXPECT_EQ(t.info.Name, QLatin1String("German"));
    EXPECT_EQ(t.info.LocalName, QLatin1String("Deutsch"));
    EXPECT_EQ(t.info.Authors, QLatin1String("Ann|ann@example.org|Bob|"));
    EXPECT_EQ(t.info.Version, QString());
    EXPECT_EQ(t.lines.size(), 9);

    const LanguageText none = ParseLanguageText("[MainWindow]\nCaption=Katalog\n");
    // Without an information block, Name is "?" and LocalName is empty.
    EXPECT_EQ(none.info.Name, QLatin1String("?"));
    EXPECT_EQ(none.info.LocalName, QString());
    EXPECT_EQ(none.lines.size(), 2);
}

TEST(LanguageFile, EncodingDecidesHowBytesRead)
{
    const struct
    {
        QByteArray encoding;
        QByteArray localName; // bytes in that code page
        QString expected;
    } cases[] = {
        {"windows-1251", "\xD0\xF3\xF1\xF1\xEA\xE8\xE9", QStringLiteral("Русский")},
        {"iso-8859-7", "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC", QStringLiteral("Ελληνικά")},
        {"WINDOWS-1250", "\x8A" "e\x9A" "ina", QStringLiteral("Šešina")},
        {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA", QStringLiteral("日本語")},
        {"", "Fran\xE7" "ais", QStringLiteral("Français")},          // not UTF-8: Windows-1252
        {"utf-8", "Fran\xC3\xA7" "ais", QStringLiteral("Français")}, // valid UTF-8
    };
    for (const auto &c : cases) {
        // The Encoding key decides how both the information values and the later section lines are
        // read. Encoding names match ignoring case.
        const LanguageText t = ParseLanguageText("[FileInformation]\nName=X\nLocalName=" + c.localName + "\nEncoding=" + c.encoding
                                                 + "\n\n[W]\nCaption=" + c.localName + "\n");
        EXPECT_EQ(t.info.LocalName, c.expected) << c.encoding.constData();
        EXPECT_EQ(t.lines.last(), QStringLiteral("Caption=") + c.expected) << c.encoding.constData();
    }
}

TEST(LanguageFile, CodePageTable)
{
    const struct
    {
        const char *name;
        int codePage;
    } cases[] = {
        {"windows-874", 874}, {"ISO-8859-11", 874}, {"iso-8859-2", 1250}, {"windows-1251", 1251}, {"iso-8859-1", 1252},
        {"iso-8859-7", 1253}, {"iso-8859-9", 1254}, {"iso-8859-8", 1255}, {"windows-1256", 1256}, {"iso-8859-13", 1257},
        {"windows-1258", 1258}, {"EUC-CN", 936},    {"gb2312", 936},       {"Big5", 950},          {"euc-kr", 949},
        {"Shift_JIS", 932},   {"utf-8", 0},         {"koi8-r", 0},         {"", 0},
    };
    // Charset names map to Windows code page numbers ignoring case, and ISO names map to a Windows
    // page. For example iso-8859-1 maps to 1252, while utf-8, unknown names and an empty name give
    // 0.
    for (const auto &c : cases)
        EXPECT_EQ(CodePageOfEncoding(QString::fromLatin1(c.name)), c.codePage) << c.name;
}

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller
    // reads them.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST_F(TranslatorTest, ChosenLanguageLoadsOnlyWhenItChanged)
{
    QTemporaryDir dir;
    const QString de = dir.filePath(QStringLiteral("Deutsch.lng"));
    writeFile(de, "[W]\nCaption=Katalog\n");
    // An empty path and a missing file both return false, and nothing is loaded.
    EXPECT_FALSE(tr.LoadChangedLanguage(QString()));
    EXPECT_FALSE(tr.LoadChangedLanguage(dir.filePath(QStringLiteral("missing.lng"))));
    EXPECT_TRUE(tr.LoadChangedLanguage(de));
    EXPECT_EQ(tr.Lines.size(), 2);
    tr.Lines.clear();
    // The same path again is not read, so the cleared lines stay empty.
    EXPECT_FALSE(tr.LoadChangedLanguage(de)); // already applied: not read again
    EXPECT_TRUE(tr.Lines.isEmpty());
}

TEST(LanguageFile, ListingAndHelpFiles)
{
    QTemporaryDir dir;
    // HelpFilePath falls back to a file under the program folder, so the folder is set to the
    // temporary directory and reset at the end for later tests.
    SetProgramFolder(dir.path());
    QDir(dir.path()).mkdir(QStringLiteral("Languages"));
    const QString folder = dir.filePath(QStringLiteral("Languages"));
    writeFile(folder + QLatin1String("/b.lng"), "[FileInformation]\nName=German\n\n");
    writeFile(folder + QLatin1String("/a.lng"), "[FileInformation]\nName=Russian\n\n");
    writeFile(folder + QLatin1String("/c.lng"), "[MainWindow]\nCaption=x\n");
    writeFile(folder + QLatin1String("/b.chm"), "");
    writeFile(folder + QLatin1String("/notes.txt"), "");

    // Only .lng files are listed, one of them without an information block; the .chm and .txt
    // files are left out.
    const QList<LanguageEntry> entries = ListLanguageFiles(folder);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].info.Name, QLatin1String("?"));
    EXPECT_EQ(entries[0].fileName, QLatin1String("c.lng"));
    EXPECT_EQ(entries[1].info.Name, QLatin1String("German"));
    EXPECT_EQ(entries[2].fileName, QLatin1String("a.lng"));

    // A help file with the same base name beside the language file wins. Otherwise the English
    // help under the program folder's Languages folder is used.
    EXPECT_EQ(HelpFilePath(folder + QLatin1String("/b.lng")), folder + QLatin1String("/b.chm"));
    EXPECT_EQ(HelpFilePath(folder + QLatin1String("/a.lng")), ProgramFolder() + QLatin1String("Languages/English.chm"));
    SetProgramFolder(QString());
}

#include "translator_test.moc"

TEST_F(TranslatorTest, RestoreOriginalsPutsBackTheFirstValuesOfLiveObjects)
{
    Window win(QStringLiteral("W"));
    auto *edit = new Control(QStringLiteral("Edit"), &win);
    MessageList messages(&win, 3);
    // Deleted before restoring, so the value remembered for it must be skipped rather than
    // written.
    auto *gone = new Control(QStringLiteral("Gone"), &win);
    load("[W]\nCaption=Katalog\nEdit.Caption=Eins\nEdit.Hint=Kurz|Lang\nEdit.Width=250\nMessages.Strings.Items[1]=Zwei\n"
         "Gone.Caption=Weg\n");
    tr.TranslateForm(&win);
    // Translating twice must not replace the first remembered values with the already translated
    // ones.
    tr.TranslateForm(&win); // twice: the English texts are still what comes back
    delete gone;
    ASSERT_EQ(win.m_title, QLatin1String("Katalog"));
    // This restores every remembered property and list entry, clears the lines, and forgets which
    // language was applied.
    tr.RestoreOriginals();
    EXPECT_EQ(win.m_title, QLatin1String("Catalog"));
    EXPECT_EQ(edit->m_text, QLatin1String("original"));
    EXPECT_TRUE(edit->m_toolTip.isEmpty());
    EXPECT_EQ(edit->m_geometry.width(), 100);
    EXPECT_EQ(messages.m_strings[1], QLatin1String("message 1"));
    EXPECT_TRUE(tr.Lines.isEmpty());
    // The language counts as not applied any more, so choosing it again loads it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("German.lng"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[W]\nCaption=Katalog\n");
    f.close();
    EXPECT_TRUE(tr.LoadChangedLanguage(path));
    tr.RestoreOriginals();
    // After a full restore, the same file counts as changed again and is loaded.
    EXPECT_TRUE(tr.LoadChangedLanguage(path));
}

// Only what was remembered under one key goes back; the language and the other texts stay, and
// the next change under that key is remembered again.
TEST_F(TranslatorTest, RestoreOriginalsOfOneKey)
{
    Window win(QStringLiteral("W"));
    QString font = QStringLiteral("Sans");
    int undone = 0;
    tr.addPart("Window", QStringLiteral("Font"), OrvaneTranslator::PartKind::Members, [&](QObject *owner, int, const QString &, const QString &value) {
        const QString old = font;
        // The handler asks for an undo on each Font line, but only the first closure under this
        // owner and key runs on restore. So font returns to "Sans", not "Tahoma", and undone is 1.
        // The old value is captured by value because font changes right after.
        tr.RememberUndo(owner, "Font", [&, old] {
            font = old;
            ++undone;
        });
        font = value;
        return true;
    });
    load("[W]\nCaption=Katalog\nFont.Name=Tahoma\nFont.Name=Arial\n");
    tr.TranslateForm(&win);
    ASSERT_EQ(font, QLatin1String("Arial"));
    tr.RestoreOriginals(QByteArrayLiteral("Font"));
    EXPECT_EQ(font, QLatin1String("Sans")); // the first value, once
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(win.m_title, QLatin1String("Katalog"));
    EXPECT_FALSE(tr.Lines.isEmpty());
    tr.TranslateForm(&win);
    // Translating again records a fresh undo under the key, so a second restore runs once more.
    tr.RestoreOriginals(QByteArrayLiteral("Font"));
    EXPECT_EQ(font, QLatin1String("Sans"));
    EXPECT_EQ(undone, 2);
}
