/*
 * Tests the preferences store: loading an XML preferences file into Settings, the defaults and
 * corrections applied on load, and what Save writes back. The file also tests the data-folder
 * rules for installed and portable copies. SettingsTest points the program folder at a fresh
 * temporary folder for each test and resets the global catalog options after it, since loading
 * Settings updates catalogOptions(). Most tests write a file, load a Settings with its own
 * MemorySecretStore, optionally Save, and then reload or parse the saved bytes with pugixml.
 * FakeKeyring is a persistent SecretStore held in a hash, so a test can see where a proxy password
 * ends up.
 */
#include "catalog/appinfo.h"
#include "catalog/catalogoptions.h"
#include "catalog/fields.h"
#include "settings/datafolder.h"
#include "settings/secretstore.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <pugixml.hpp>

#include <gtest/gtest.h>

using namespace vgc;

namespace {

// Remembers secrets like a keyring would.
class FakeKeyring : public SecretStore
{
public:
    // Reporting persistent is what lets Settings move a proxy password out of the file and into
    // this store.
    bool persistent() const override { return true; }
    std::optional<QString> read(const QString &key) override
    {
        return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    // An empty value removes the key, so a cleared secret reads back as absent, not as an empty
    // string.
    bool write(const QString &key, const QString &value) override
    {
        if (value.isEmpty())
            values.remove(key);
        else
            values.insert(key, value);
        return true;
    }
    // Public so a test can inspect what Settings stored under each key.
    QHash<QString, QString> values;
};

class SettingsTest : public ::testing::Test
{
protected:
    // Every test gets its own program folder, where Settings looks for prefs.xml and default.xml
    // when no /prefs switch is given.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
    }
    void TearDown() override
    {
        // Resets both globals so one test's folder and catalog options do not leak into the next.
        SetProgramFolder(QString());
        catalogOptions() = CatalogOptions();
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        // A missing file reads as empty bytes, which tests use to check that nothing was written.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A preferences file whose Settings element holds `inner`.
    void writePrefs(const QByteArray &inner, const QByteArray &rootAttrs = {}) const
    {
        // The declaration says ISO-8859-1, as a saved file does, and rootAttrs lets a test add
        // attributes such as Version to the root.
        write(QStringLiteral("prefs.xml"), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<VelmarisZizeDidorov " + rootAttrs + "><Settings>" + inner
                  + "</Settings></VelmarisZizeDidorov>");
    }
    std::unique_ptr<Settings> load(const QStringList &args = {}) const
    {
        // A fresh Settings and secret store on each call, so only the files carry over between
        // loads.
        auto s = std::make_unique<Settings>(std::make_unique<MemorySecretStore>());
        s->Load(args);
        return s;
    }
    pugi::xml_document savedDoc(const QString &name = QStringLiteral("prefs.xml")) const
    {
        pugi::xml_document doc;
        const QByteArray bytes = read(name);
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value.
        // A parse failure is reported and an empty document is returned.
        EXPECT_TRUE(doc.load_buffer(bytes.constData(), size_t(bytes.size())));
        return doc;
    }

    QTemporaryDir dir;
};


} // namespace

TEST_F(SettingsTest, EveryKeyTakesItsDefaultFromAnEmptyFile)
{
    // A root with no Settings child: every value comes from defaults, and this is not a load
    // problem.
    write(QStringLiteral("prefs.xml"), "<VelmarisZizeDidorov/>");
    auto s = load();
    EXPECT_TRUE(s->loadProblem().isEmpty());
    // Path defaults are built from the program folder set in SetUp.
    EXPECT_EQ(s->Export.HTML.LastTemplate, ProgramFolder() + QLatin1String("Templates/template.html"));
    EXPECT_EQ(s->Options.Language.File, QLatin1String("?"));
    EXPECT_TRUE(s->Main.MRU.isEmpty());
    EXPECT_TRUE(s->Lists[0].Items.isEmpty());
    ASSERT_TRUE(s->Save());

    // Each key is written back with the default the shipped default.xml gives it, in the same
    // element. Aside: list items, which the lists' own tests cover, and the web service's product
    // keys, which only the file seeds (into the key store, never back into the file).
    pugi::xml_document shipped;
    ASSERT_TRUE(shipped.load_file(VGC_SOURCE_DIR "/data/default.xml"));
    const pugi::xml_document doc = savedDoc();
    int checked = 0;
    // Recursive through std::function so the lambda can call itself. On a missing element
    // got.child gives an empty pugixml node whose attributes are all absent, so a missing branch
    // fails attribute by attribute.
    std::function<void(pugi::xml_node, pugi::xml_node, const std::string &)> compare = [&](pugi::xml_node want, pugi::xml_node got,
                                                                                          const std::string &where) {
        for (pugi::xml_attribute a : want.attributes()) {
            ++checked;
            const pugi::xml_attribute saved = got.attribute(a.name());
            EXPECT_TRUE(saved) << where << "@" << a.name();
            EXPECT_STREQ(saved.value(), a.value()) << where << "@" << a.name();
        }
        for (pugi::xml_node child : want.children())
            if (const std::string_view name = child.name(); child.type() == pugi::node_element && name != "Item" && name != "Site" && name != "Product")
                compare(child, got.child(child.name()), where + "/" + child.name());
    };
    compare(shipped.child("VelmarisZizeDidorov").child("Settings"), doc.child("VelmarisZizeDidorov").child("Settings"), "Settings");
    EXPECT_GT(checked, 150); // the file holds the defaults, not only the lists
    const pugi::xml_node root = doc.child("VelmarisZizeDidorov");
    EXPECT_STREQ(root.attribute("Format").value(), "10010");
    // Version starts with the running program's version and " (", Date is not empty, and the
    // declaration stays ISO-8859-1.
    EXPECT_TRUE(QString::fromUtf8(root.attribute("Version").value()).startsWith(Version() + QLatin1String(" (")));
    EXPECT_STRNE(root.attribute("Date").value(), "");
    EXPECT_TRUE(read(QStringLiteral("prefs.xml")).startsWith("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>"));
}

TEST_F(SettingsTest, FirstStartWithoutAnyFileWritesCompleteFile)
{
    // With neither prefs.xml nor default.xml present, load still gives the built-in defaults.
    auto s = load();
    EXPECT_EQ(s->Main.WindowWidth, 740);
    EXPECT_EQ(s->Options.Language.File, QLatin1String("?"));
    ASSERT_TRUE(s->Save());
    const pugi::xml_document doc = savedDoc();
    EXPECT_TRUE(doc.child("VelmarisZizeDidorov").child("Settings").child("Options").child("Language").attribute("File"));
    // Save writes nested elements such as Options/Language and Main/Toolbars even though nothing
    // was read.
    EXPECT_TRUE(doc.child("VelmarisZizeDidorov").child("Settings").child("Main").child("Toolbars"));
}

TEST_F(SettingsTest, BooleansReadAsStoredElseDefault)
{
    // Stored text reads as true for "True" in any case or any non-zero number. It reads as false
    // for "False", "0" or other text such as "yes", and only an empty value falls back to the
    // default. Statusbar defaults to true and GridMode to false.
    const struct
    {
        const char *stored;
        bool whenDefaultTrue;
        bool whenDefaultFalse;
    } cases[] = {
        {"-1", true, true}, {"1", true, true},     {"2", true, true},      {"True", true, true},   {"tRUE", true, true},
        {"0", false, false}, {"False", false, false}, {"yes", false, false}, {"", true, false},
    };
    for (const auto &c : cases) {
        writePrefs("<Main Statusbar=\"" + QByteArray(c.stored) + "\" GridMode=\"" + QByteArray(c.stored) + "\"/>");
        auto s = load();
        EXPECT_EQ(s->Main.Statusbar, c.whenDefaultTrue) << c.stored;
        EXPECT_EQ(s->Main.GridMode, c.whenDefaultFalse) << c.stored;
    }
    writePrefs("<Main Statusbar=\"True\" GridMode=\"1\"/>");
    auto s = load();
    ASSERT_TRUE(s->Save());
    const pugi::xml_document saved = savedDoc(); // the nodes live as long as it does
    const pugi::xml_node main = saved.child("VelmarisZizeDidorov").child("Settings").child("Main");
    // Any true value is written back as "-1".
    EXPECT_STREQ(main.attribute("Statusbar").value(), "-1");
    EXPECT_STREQ(main.attribute("GridMode").value(), "-1");
}

TEST_F(SettingsTest, IntegersAndTheirCorrections)
{
    // ListWidth 0 becomes 200, unreadable numbers fall back (Group -1, ReportsListWidth 175), and
    // the negative SortColumn -3 is kept. The negative NamesWidth -4 becomes 210, GamesHeight 12
    // is kept, and an empty ColumnSettings stays empty text.
    writePrefs("<Main ListWidth=\"0\" Group=\"abc\" SortColumn=\"-3\" ColumnSettings=\"\"/><Print ReportsListWidth=\"abc\"/>"
               "<Loan WindowWidth=\"600\" NamesWidth=\"-4\" GamesHeight=\"12\"/>");
    auto s = load();
    EXPECT_EQ(s->Main.ListWidth, 200);
    EXPECT_EQ(s->Main.Group, -1);
    EXPECT_EQ(s->Main.SortColumn, -3);
    EXPECT_EQ(s->Main.ColumnSettings, QString());
    EXPECT_EQ(s->Print.ReportsListWidth, 175);
    EXPECT_EQ(s->Loan.GamesColWidth, 200); // a third of the width just read
    EXPECT_EQ(s->Loan.NamesWidth, 210);
    EXPECT_EQ(s->Loan.GamesHeight, 12);
}

TEST_F(SettingsTest, UnknownElementsSurviveUnknownAttributesDoNot)
{
    writePrefs("<Main Mine=\"x\" WindowWidth=\"900\"><Toolbars><Bar Rev=\"2000\"/></Toolbars></Main>"
               "<Handmade Keep=\"1\"><Inner>text</Inner></Handmade>");
    auto s = load();
    EXPECT_EQ(s->Main.WindowWidth, 900);
    // Saving twice shows that an unknown element survives the save of a file this code wrote
    // itself, not only the user's original file.
    ASSERT_TRUE(s->Save());
    auto again = load();
    EXPECT_EQ(again->Main.WindowWidth, 900);
    ASSERT_TRUE(again->Save());
    const pugi::xml_document saved = savedDoc();
    const pugi::xml_node settingsNode = saved.child("VelmarisZizeDidorov").child("Settings");
    EXPECT_STREQ(settingsNode.child("Handmade").attribute("Keep").value(), "1");
    EXPECT_STREQ(settingsNode.child("Handmade").child_value("Inner"), "text");
    // The unknown attribute Mine on a known element is dropped, while Main's Toolbars child keeps
    // its attribute.
    EXPECT_FALSE(settingsNode.child("Main").attribute("Mine"));
    EXPECT_STREQ(settingsNode.child("Main").child("Toolbars").child("Bar").attribute("Rev").value(), "2000");
}

TEST_F(SettingsTest, PrefsSwitchChoosesTheFile)
{
    write(QStringLiteral("prefs.xml"), "<VelmarisZizeDidorov><Settings><Main WindowWidth=\"1\"/></Settings></VelmarisZizeDidorov>");
    write(QStringLiteral("other.xml"), "<VelmarisZizeDidorov><Settings><Main WindowWidth=\"2\"/></Settings></VelmarisZizeDidorov>");
    write(QStringLiteral("third.xml"), "<VelmarisZizeDidorov><Settings><Main WindowWidth=\"3\"/></Settings></VelmarisZizeDidorov>");
    const struct
    {
        QStringList args;
        int width;
    } cases[] = {
        {{}, 1},
        {{QStringLiteral("/prefs")}, 1},
        {{QStringLiteral("/PREFS"), QStringLiteral("other.xml")}, 2},
        {{QStringLiteral("/prefs"), QStringLiteral("other.xml"), QStringLiteral("/prefs"), QStringLiteral("third.xml")}, 3},
        {{QStringLiteral("catalog.qvr"), QStringLiteral("/prefs"), path(QStringLiteral("other.xml"))}, 2},
    };
    for (const auto &c : cases) {
        auto s = load(c.args);
        EXPECT_EQ(s->Main.WindowWidth, c.width) << c.args.join(u' ').toStdString();
        // Without /Tr_Show_Errors the translator flag stays off.
        EXPECT_FALSE(s->TranslatorShowErrors);
    }
    // A /prefs file that does not exist yet becomes where Save writes, and prefs.xml is left
    // untouched.
    auto s = load({QStringLiteral("/prefs"), QStringLiteral("new.xml"), QStringLiteral("/Tr_Show_Errors")});
    EXPECT_TRUE(s->TranslatorShowErrors);
    s->Main.WindowWidth = 4;
    ASSERT_TRUE(s->Save());
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("new.xml"))));
    EXPECT_TRUE(read(QStringLiteral("prefs.xml")).contains("WindowWidth=\"1\""));
}

TEST_F(SettingsTest, DamagedFileIsKeptAsideAndDefaultsUsed)
{
    // One row is not XML at all, the other is well-formed XML with a different root element.
    const QByteArray cases[] = {"this is not XML <<", "<?xml version=\"1.0\"?><OtherProgram><Settings/></OtherProgram>"};
    for (const QByteArray &bytes : cases) {
        write(QStringLiteral("prefs.xml"), bytes);
        auto s = load();
        EXPECT_FALSE(s->loadProblem().isEmpty());
        // The bytes are copied unchanged and defaults are used. After a save the next load reports
        // no problem, and the copy is still there.
        EXPECT_EQ(read(QStringLiteral("prefs.xml.damaged")), bytes);
        EXPECT_EQ(s->Main.WindowWidth, 740);
        ASSERT_TRUE(s->Save());
        auto next = load();
        EXPECT_TRUE(next->loadProblem().isEmpty());
        EXPECT_EQ(read(QStringLiteral("prefs.xml.damaged")), bytes);
        // Both files are removed, so the next row again starts from ".damaged" without a number.
        QFile::remove(path(QStringLiteral("prefs.xml")));
        QFile::remove(path(QStringLiteral("prefs.xml.damaged")));
    }
}

// Each damage keeps its own copy: a second one must not replace the first.
TEST_F(SettingsTest, EveryDamagedFileIsKeptUnderItsOwnNumber)
{
    const QByteArray damages[] = {"first <<", "second <<", "third <<"};
    const QString kept[] = {QStringLiteral("prefs.xml.damaged"), QStringLiteral("prefs.xml.damaged.1"), QStringLiteral("prefs.xml.damaged.2")};
    for (size_t i = 0; i < std::size(damages); ++i) {
        write(QStringLiteral("prefs.xml"), damages[i]);
        auto s = load();
        // The first copy has no number and later ones take .1 and .2. loadProblem quotes the
        // copy's name, so the name is followed by a closing double quote.
        EXPECT_TRUE(s->loadProblem().contains(kept[i] + u'"')) << s->loadProblem().toStdString();
    }
    for (size_t i = 0; i < std::size(damages); ++i)
        EXPECT_EQ(read(kept[i]), damages[i]) << kept[i].toStdString();
}

// Control characters in a preference (a pasted text, a name from a file) used to be written as
// references such as &#26;, which no XML 1.0 reader takes: the next start set every preference
// aside. They are left out; TAB and line breaks stay.
TEST_F(SettingsTest, ControlCharactersDoNotSpoilTheFile)
{
    auto s = load();
    s->Main.WindowWidth = 777;
    // A SUB and a NUL are mixed with a TAB in one name, and after the round trip only the TAB
    // remains.
    s->Options.Display.Customize1Name = QStringLiteral("a") + QChar(0x1A) + QStringLiteral("b") + QChar(0) + QStringLiteral("c\td");
    s->Main.MRU = {QStringLiteral("/games/x\x01y.qvr")};
    s->Import.LastFiles = {QStringLiteral("CSV=/in\x1b.csv")};
    s->DefaultGame.SetFieldValue(Comments, QStringLiteral("one\r\ntwo | three"));
    ASSERT_TRUE(s->Save());
    const QByteArray bytes = read(QStringLiteral("prefs.xml"));
    // Every C0 code except TAB, CR and LF is checked, both as a raw byte and as a decimal
    // reference.
    for (int c = 0; c < 0x20; ++c) {
        if (c == '\t' || c == '\r' || c == '\n')
            continue;
        EXPECT_FALSE(bytes.contains(QByteArray("&#" + QByteArray::number(c) + ';'))) << c;
        EXPECT_FALSE(bytes.contains(char(c))) << c;
    }
    auto r = load();
    EXPECT_TRUE(r->loadProblem().isEmpty()) << r->loadProblem().toStdString();
    // No damaged copy means the file written here parsed cleanly.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("prefs.xml.damaged"))));
    EXPECT_EQ(r->Main.WindowWidth, 777);
    EXPECT_EQ(r->Options.Display.Customize1Name, QStringLiteral("abc\td"));
    EXPECT_EQ(r->Main.MRU, QStringList{QStringLiteral("/games/xy.qvr")});
    // The default game keeps "|" as a bar now that its element says so.
    EXPECT_EQ(r->DefaultGame.GetFieldValue(Comments, false), QStringLiteral("one\r\ntwo | three"));
}

// Files written before the default game's values were marked read "|" as a line break.
TEST_F(SettingsTest, UnmarkedDefaultGameReadsBarsAsLineBreaks)
{
    writePrefs("<Options><GameInfo><DefaultGame><Values Comments=\"one|two\"/></DefaultGame></GameInfo></Options>");
    EXPECT_EQ(load()->DefaultGame.GetFieldValue(Comments, false), QStringLiteral("one\r\ntwo"));
}

TEST_F(SettingsTest, ReadOnlyLoadWritesNothing)
{
    // A dry run: a damaged file is not set aside; without a file, default.xml is read as it is.
    write(QStringLiteral("default.xml"), "<?xml version=\"1.0\"?><VelmarisZizeDidorov><Settings><Main WindowWidth=\"612\"/></Settings></VelmarisZizeDidorov>");
    const QByteArray damaged = "this is not XML <<";
    for (const bool present : {true, false}) {
        if (present)
            write(QStringLiteral("prefs.xml"), damaged);
        auto s = std::make_unique<Settings>(std::make_unique<MemorySecretStore>());
        // Set before Load, so Load itself runs without writing.
        s->setReadOnly(true);
        s->Load();
        // A damaged prefs.xml gives the built-in 740 even though default.xml exists, while with no
        // prefs.xml the 612 from default.xml is used.
        EXPECT_EQ(s->Main.WindowWidth, present ? 740 : 612);
        EXPECT_EQ(s->loadProblem().isEmpty(), !present);
        EXPECT_FALSE(s->Save());
        // Save returns false, and the folder listing shows no file was added or renamed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).join(u','), present ? QStringLiteral("default.xml,prefs.xml") : QStringLiteral("default.xml"));
        EXPECT_EQ(read(QStringLiteral("prefs.xml")), present ? damaged : QByteArray());
        QFile::remove(path(QStringLiteral("prefs.xml")));
    }
}

TEST_F(SettingsTest, StrayBytesOfAFileWithoutDeclarationSaveAsWellFormedXml)
{
    // Bytes that are not UTF-8 once swallowed the markup after them when written back.
    write(QStringLiteral("prefs.xml"), QByteArray("<VelmarisZizeDidorov><Settings>Z\xff<Options><Language File=\"Fran\xe7" "ais\"/>"
                                                  "</Options></Settings></VelmarisZizeDidorov>"));
    // The file has no declaration and holds bytes that are not UTF-8, yet it loads without a
    // problem.
    auto s = load();
    ASSERT_TRUE(s->loadProblem().isEmpty());
    const QString language = s->Options.Language.File;
    ASSERT_TRUE(s->Save());
    auto next = load();
    EXPECT_TRUE(next->loadProblem().isEmpty()) << next->loadProblem().toStdString();
    // The language name must come back unchanged after a save, however it was first read.
    EXPECT_EQ(next->Options.Language.File, language);

    // An element name that ISO-8859-1 cannot hold: the save fails and the file stays readable.
    const QByteArray foreign("<VelmarisZizeDidorov><\x98/></VelmarisZizeDidorov>");
    write(QStringLiteral("prefs.xml"), foreign);
    auto kept = load();
    ASSERT_TRUE(kept->loadProblem().isEmpty());
    // The save fails, and the bytes on disk stay exactly as written.
    EXPECT_FALSE(kept->Save());
    EXPECT_EQ(read(QStringLiteral("prefs.xml")), foreign);
}

TEST_F(SettingsTest, SeedsFromDefaultXmlOnlyWhenTheFileIsMissing)
{
    write(QStringLiteral("default.xml"),
          "<VelmarisZizeDidorov><Settings><Options><GameInfo><Lists><Platform><Item Text=\"PC\"/><Item Text=\"Switch\"/></Platform>"
          "</Lists></GameInfo></Options></Settings></VelmarisZizeDidorov>");
    // default.xml seeds the lists only because prefs.xml is absent, and this first load writes
    // prefs.xml.
    auto s = load();
    EXPECT_EQ(s->pickList(Platform).Items, QStringList({QStringLiteral("PC"), QStringLiteral("Switch")}));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("prefs.xml"))));

    writePrefs("<Main WindowWidth=\"5\"/>");
    auto mine = load();
    EXPECT_EQ(mine->Main.WindowWidth, 5);
    // A user's file is taken as it is, even without lists; default.xml is not merged in.
    EXPECT_TRUE(mine->pickList(Platform).Items.isEmpty());
}

TEST_F(SettingsTest, ShippedDefaultsLoad)
{
    const QString shipped = QStringLiteral(VGC_SOURCE_DIR "/data/default.xml");
    // Copying the shipped default.xml into the empty program folder gives a real first start.
    ASSERT_TRUE(QFile::copy(shipped, path(QStringLiteral("default.xml"))));
    auto s = load();
    EXPECT_TRUE(s->loadProblem().isEmpty());
    EXPECT_FALSE(s->pickList(Platform).Items.isEmpty());
    EXPECT_FALSE(s->Options.GameList.TitleDisplay.Prefixes.Items.isEmpty());
    // The title prefixes read on load also reach the global catalog options.
    EXPECT_EQ(catalogOptions().prefixes, s->Options.GameList.TitleDisplay.Prefixes.Items);
}

TEST_F(SettingsTest, ListsAndTextsRoundTrip)
{
    auto s = load();
    s->Main.MRU = {QStringLiteral("/games/a.qvr"), QStringLiteral("/games/b & c.xml")};
    // The middle entry, whose name holds a blank, is not read back.
    s->Import.LastFiles = {QStringLiteral("CSV=/data/in.csv"), QStringLiteral("bad name=/x"), QStringLiteral("GCstar=/data/g.gcs")};
    s->Options.GameInfo.Search = {QStringLiteral("Wiki=https://w.example/?q=%s")};
    s->pickList(Borrower).Items = {QStringLiteral("Zoë"), QStringLiteral("Дмитрий")};
    s->pickList(Borrower).AutoAdd = true;
    s->Options.Display.Customize1Name = QStringLiteral("Ελληνικά \"quoted\" <b>");
    s->Options.GameList.TitleDisplay.TitleColumn = 4;
    s->Options.GameInfo.RatingTrunc = true;
    s->DefaultGame.SetFieldValue(Comments, QStringLiteral("line one\r\nline two"));
    s->DefaultGame.SetFieldValue(Platform, QStringLiteral("PC"));
    ASSERT_TRUE(s->Save());
    // The declared Latin-1 cannot hold Greek or Cyrillic: they are written as references.
    EXPECT_TRUE(read(QStringLiteral("prefs.xml")).contains("&#1044;"));

    auto r = load();
    EXPECT_EQ(r->Main.MRU, s->Main.MRU);
    EXPECT_EQ(r->Import.LastFiles, QStringList({QStringLiteral("CSV=/data/in.csv"), QStringLiteral("GCstar=/data/g.gcs")}));
    EXPECT_EQ(r->Options.GameInfo.Search, s->Options.GameInfo.Search);
    EXPECT_EQ(r->pickList(Borrower).Items, s->pickList(Borrower).Items);
    EXPECT_TRUE(r->pickList(Borrower).AutoAdd);
    // AutoAdd is kept per list: setting it on Borrower leaves Platform off.
    EXPECT_FALSE(r->pickList(Platform).AutoAdd);
    EXPECT_EQ(r->Options.Display.Customize1Name, s->Options.Display.Customize1Name);
    EXPECT_EQ(r->DefaultGame.GetFieldValue(Comments, false), QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(r->DefaultGame.GetFieldValue(Platform, false), QStringLiteral("PC"));
    // A field that was never set reads as -1 as an integer.
    EXPECT_EQ(r->DefaultGame.GetFieldInt(Year), -1);
    // The title column and rating truncation also reach the global catalog options.
    EXPECT_EQ(catalogOptions().titleColumn, 4);
    EXPECT_TRUE(catalogOptions().ratingTrunc);
}

TEST_F(SettingsTest, DefaultGameWithoutValuesStaysEmpty)
{
    // A DefaultGame element with only window attributes and no Values leaves every field empty,
    // and integer fields read -1.
    writePrefs("<Options><GameInfo><DefaultGame WindowWidth=\"600\"/></GameInfo></Options>");
    auto s = load();
    EXPECT_EQ(s->Options.GameInfo.DefaultGame.WindowWidth, 600);
    EXPECT_EQ(s->DefaultGame.GetFieldValue(OriginalTitle, false), QString());
    EXPECT_EQ(s->DefaultGame.GetFieldInt(Rating), -1);
}

TEST_F(SettingsTest, IconSetOfOlderFiles)
{
    const struct
    {
        QByteArray rootAttrs;
        QByteArray stored;
        QString expected;
    } cases[] = {
        {"Version=\"3.4.2\"", "IconSet=\"\"", QStringLiteral("Varudu")},
        {"Version=\"1.0.0 (2008-05-01)\"", "IconSet=\"\"", QStringLiteral("Varudu")},
        {"Version=\"3.5.0\"", "IconSet=\"\"", QString()},
        {"Version=\"x.y\"", "IconSet=\"\"", QString()},
        {"Version=\"3.4.2\"", "", QStringLiteral("Windows XP")},
        {"Version=\"3.4.2\"", "IconSet=\"Mine\"", QStringLiteral("Mine")},
    };
    for (const auto &c : cases) {
        writePrefs("<Options><Display " + c.stored + "/></Options>", c.rootAttrs);
        auto s = load();
        EXPECT_EQ(s->Options.Display.IconSet, c.expected) << c.rootAttrs.constData();
        // The Version in memory is always the running program's, whatever the file says.
        EXPECT_EQ(s->Version, Version());
    }
}

TEST_F(SettingsTest, FolderSlots)
{
    const QString gone = path(QStringLiteral("gone/"));
    const QString here = dir.path() + u'/';
    // A Type 1 Catalogs path that does not exist falls back to the program's Catalogs/. A Type 2
    // Picture path that is gone is kept, but GetPath gives empty. A Type 0 slot keeps its empty
    // path, an existing Type 1 path is kept, a missing element takes its default, and Graphic with
    // no Path gets the program folder.
    writePrefs("<Options><Folders>"
               "<Catalogs Type=\"1\" Path=\"" + gone.toUtf8() + "\"/>"
               "<Picture Type=\"2\" Path=\"" + gone.toUtf8() + "\"/>"
               "<Export Type=\"0\" Path=\"\"/>"
               "<Templates Type=\"1\" Path=\"" + here.toUtf8() + "\"/>"
               "<Graphic Type=\"1\"/>"
               "</Folders></Options>");
    auto s = load();
    EXPECT_EQ(s->Folders[FolderCatalogs].Path, ProgramFolder() + QLatin1String("Catalogs/"));
    EXPECT_EQ(s->Folders[FolderPicture].Path, gone);
    EXPECT_EQ(s->Folders[FolderPicture].GetPath(), QString());
    EXPECT_EQ(s->Folders[FolderExport].Type, 0);
    EXPECT_EQ(s->Folders[FolderExport].Path, QString());
    EXPECT_EQ(s->Folders[FolderTemplates].Path, here);
    EXPECT_EQ(s->Folders[FolderImport].Path, ProgramFolder() + QLatin1String("Catalogs/")); // missing element
    EXPECT_EQ(s->Folders[FolderGraphic].Path, ProgramFolder());
    EXPECT_EQ(s->Folders[FolderScripts].Path, ProgramFolder() + QLatin1String("Scripts/"));

    // SetLastUsed changes Path only while the type allows it, as a new Folder does. Switching to
    // LastUsed keeps the current path rather than the one given, and SystemChoice clears it.
    Folder f;
    f.SetLastUsed(QStringLiteral("/a/"));
    EXPECT_EQ(f.Path, QLatin1String("/a/"));
    f.SetType(Folder::Fixed, QStringLiteral("/b/"));
    f.SetLastUsed(QStringLiteral("/c/"));
    EXPECT_EQ(f.Path, QLatin1String("/b/"));
    f.SetType(Folder::LastUsed, QStringLiteral("/d/"));
    EXPECT_EQ(f.Path, QLatin1String("/b/"));
    f.SetType(Folder::SystemChoice, QStringLiteral("/e/"));
    EXPECT_EQ(f.Path, QString());
}

TEST_F(SettingsTest, LanguageFilePath)
{
    Settings s(std::make_unique<MemorySecretStore>());
    const struct
    {
        const char *file;
        QString expected;
    } cases[] = {
        {"", QString()},
        {"Deutsch", ProgramFolder() + QLatin1String("Languages/Deutsch.lng")},
        {"?", ProgramFolder() + QLatin1String("Languages/?.lng")},
        {"n/a", QString()},
        {"../../etc/x", QString()},
        {"..", QString()},
    };
    for (const auto &c : cases) {
        s.Options.Language.File = QString::fromUtf8(c.file);
        EXPECT_EQ(s.LanguageFilePath(), c.expected) << c.file;
    }
}

TEST(WindowState, WhatAClosingWindowStores)
{
    const struct
    {
        WindowShow shown;
        bool mainWindow;
        int state, width, height;
    } cases[] = {
        {WindowShow::Normal, false, 1, 800, 600},    {WindowShow::Maximized, false, 2, 300, 200},
        {WindowShow::Minimized, false, 5, 300, 200}, {WindowShow::Minimized, true, 0, 300, 200},
    };
    for (const auto &c : cases) {
        int state = 5, width = 300, height = 200;
        StoreWindowState(c.shown, 800, 600, state, width, height, c.mainWindow);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST(PasswordScrambling, RoundTripsEveryByte)
{
    QByteArray all;
    for (int c = 1; c <= 255; ++c)
        all.append(char(c));
    // Every byte from 1 to 255 becomes two letters, the first from A–P and the second from a–p, so
    // each letter carries four bits.
    const QString scrambled = ScramblePassword(all);
    EXPECT_EQ(scrambled.size(), 2 * all.size());
    for (qsizetype i = 0; i < scrambled.size(); i += 2) {
        EXPECT_TRUE(scrambled[i] >= u'A' && scrambled[i] <= u'P');
        EXPECT_TRUE(scrambled[i + 1] >= u'a' && scrambled[i + 1] <= u'p');
    }
    EXPECT_EQ(UnscramblePassword(scrambled), all);
    EXPECT_EQ(UnscramblePassword(scrambled + u'X'), all); // a trailing odd letter is ignored
    EXPECT_EQ(ScramblePassword({}), QString());
}

TEST_F(SettingsTest, OldScrambledPasswordMovesToTheKeyring)
{
    // The old file form: a scrambled password written as Latin-1 text in the Proxy element.
    const QByteArray stored = ScramblePassword("s3cret").toLatin1();
    writePrefs("<Options><Scripting><Proxy Use=\"-1\" Password=\"" + stored + "\"/></Scripting></Options>");
    auto keyring = std::make_unique<FakeKeyring>();
    // A raw pointer kept to inspect the store after Settings takes ownership; it stays valid while
    // s lives.
    FakeKeyring *ring = keyring.get();
    Settings s(std::move(keyring));
    s.Load();
    EXPECT_EQ(s.proxyPassword(), QLatin1String("s3cret"));
    // On load the password is written to the persistent keyring under this key, and Save then
    // leaves it out of the file.
    EXPECT_EQ(ring->values.value(QStringLiteral("Options/Scripting/Proxy.Password")), QLatin1String("s3cret"));
    ASSERT_TRUE(s.Save());
    EXPECT_FALSE(read(QStringLiteral("prefs.xml")).contains("Password"));
    EXPECT_FALSE(read(QStringLiteral("prefs.xml")).contains(stored));

    s.setProxyPassword(QStringLiteral("new one"));
    ASSERT_TRUE(s.Save());
    EXPECT_FALSE(read(QStringLiteral("prefs.xml")).contains("Password"));
    // Later changes go only to the keyring, never to the file.
    EXPECT_EQ(ring->values.value(QStringLiteral("Options/Scripting/Proxy.Password")), QLatin1String("new one"));
}

TEST_F(SettingsTest, WithoutKeyringThePasswordLastsTheSession)
{
    const QByteArray stored = ScramblePassword("old").toLatin1();
    writePrefs("<Options><Scripting><Proxy Password=\"" + stored + "\"/></Scripting></Options>");
    auto s = load();
    // MemorySecretStore reports itself as not persistent.
    EXPECT_FALSE(s->proxyPasswordPersistent());
    EXPECT_EQ(s->proxyPassword(), QLatin1String("old"));
    // Nowhere safe to move it: the old entry stays as it was rather than being lost.
    ASSERT_TRUE(s->Save());
    EXPECT_TRUE(read(QStringLiteral("prefs.xml")).contains(stored));

    // Once a new password is set, the old entry is no longer written, and the new one lives only
    // in memory.
    s->setProxyPassword(QStringLiteral("typed this run"));
    ASSERT_TRUE(s->Save());
    EXPECT_FALSE(read(QStringLiteral("prefs.xml")).contains("Password"));
    EXPECT_EQ(s->proxyPassword(), QLatin1String("typed this run"));
}

TEST_F(SettingsTest, ToolbarElementsAreSavedAsTheWindowsLeaveThem)
{
    auto s = load();
    // Each window gets a list of bars, each with a name, attributes and ordered buttons with their
    // visibility. Save writes a bar as an element named after it under that window's Toolbars,
    // with one Button child per button and a hidden button as Visible="0".
    s->setToolbars(Settings::ToolbarWindow::Main,
                   {{QStringLiteral("MainToolbar"), {{QStringLiteral("Rev"), QStringLiteral("2000")}},
                     {{QStringLiteral("TBNew"), true}, {QStringLiteral("TBOpen"), false}}}});
    s->setToolbars(Settings::ToolbarWindow::Scripts, {{QStringLiteral("ScriptBar"), {}, {}}});
    ASSERT_TRUE(s->Save());
    const pugi::xml_document saved = savedDoc();
    const pugi::xml_node settingsNode = saved.child("VelmarisZizeDidorov").child("Settings");
    const pugi::xml_node mainBar = settingsNode.child("Main").child("Toolbars").child("MainToolbar");
    EXPECT_STREQ(mainBar.attribute("Rev").value(), "2000");
    EXPECT_STREQ(mainBar.child("Button").next_sibling("Button").attribute("Visible").value(), "0");
    EXPECT_TRUE(settingsNode.child("Scripts").child("Toolbars").child("ScriptBar"));

    // Read back as stored, a window's bars apart from the other's.
    auto again = load();
    // Bars come back per window in stored order. value(0) gives a default bar when the list is
    // empty.
    const QList<Settings::StoredBar> bars = again->toolbars(Settings::ToolbarWindow::Main);
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars[0].attribute(QStringLiteral("Rev")), QLatin1String("2000"));
    EXPECT_EQ(bars[0].buttons, (QList<std::pair<QString, bool>>{{QStringLiteral("TBNew"), true}, {QStringLiteral("TBOpen"), false}}));
    EXPECT_EQ(again->toolbars(Settings::ToolbarWindow::Scripts).value(0).name, QLatin1String("ScriptBar"));
}

namespace {

// Makes the parent folders first, since the test paths point into subfolders that do not exist
// yet.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An installed program folder and a user's home, with the folders pointed at them for one test.
struct InstalledCopy
{
    // One temporary folder acts as the installed program and the other as the user's home.
    QTemporaryDir installed, home;
    // Members are initialised before the constructor body runs, so this saves the program folder
    // before it is replaced, and the destructor restores it.
    QString savedProgram = ProgramFolder();
    QString data() const { return home.filePath(QStringLiteral("data/velmaris/")); }
    QString config() const { return home.filePath(QStringLiteral("config/velmaris/")); }
    InstalledCopy()
    {
        SetProgramFolder(installed.path());
        // Data, config and cache folders under the temporary home. Setting them is what makes
        // IsInstalledCopy true here.
        SetUserFolders({data(), config(), home.filePath(QStringLiteral("cache/velmaris/"))});
    }
    ~InstalledCopy()
    {
        // Undoes the constructor: the user folders are cleared and the saved program folder is
        // restored.
        SetUserFolders({});
        SetProgramFolder(savedProgram);
    }
};

} // namespace

TEST(DataFolders, ShippedFilesAreReadInPlaceAndTheUsersWin)
{
    InstalledCopy copy;
    writeFile(copy.installed.filePath(QStringLiteral("Templates/Cards.vgr")), "shipped cards");
    writeFile(copy.installed.filePath(QStringLiteral("Templates/New in update.vgr")), "added by an update");
    writeFile(copy.data() + QStringLiteral("Templates/Cards.vgr"), "my cards");
    writeFile(copy.data() + QStringLiteral("Templates/Mine.vgr"), "my own");

    EXPECT_TRUE(IsInstalledCopy());
    // A user data file wins over the shipped one of the same name, and a file that is only shipped
    // is read in place from the program folder.
    EXPECT_EQ(DataFilePath(QStringLiteral("Templates/Cards.vgr")), copy.data() + QStringLiteral("Templates/Cards.vgr"));
    EXPECT_EQ(DataFilePath(QStringLiteral("Templates/New in update.vgr")),
              ProgramFolder() + QStringLiteral("Templates/New in update.vgr"));
    // Both folders are merged, with the user's copy hiding the shipped one. So three files come
    // back, not four, and the user's files come first.
    const QStringList files = ListDataFiles(QStringLiteral("Templates"), {QStringLiteral("*.vgr")});
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0], copy.data() + QStringLiteral("Templates/Cards.vgr"));
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("/Mine.vgr")));
    EXPECT_TRUE(files[2].startsWith(QFileInfo(copy.installed.path()).absoluteFilePath()));
    // Only a path inside the program folder counts as shipped.
    EXPECT_TRUE(IsShippedPath(copy.installed.filePath(QStringLiteral("Templates/Cards.vgr"))));
    EXPECT_FALSE(IsShippedPath(copy.data() + QStringLiteral("Templates/Cards.vgr")));

    // Preferences live in the configuration folder; saving makes it.
    Settings s(std::make_unique<MemorySecretStore>());
    s.Load({});
    // In an installed copy, Load with no switch uses prefs.xml in the config folder, and Save
    // creates that folder.
    EXPECT_EQ(s.FilePath(), copy.config() + QStringLiteral("prefs.xml"));
    EXPECT_TRUE(s.Save());
    EXPECT_TRUE(QFileInfo::exists(copy.config() + QStringLiteral("prefs.xml")));
    EXPECT_FALSE(QFileInfo::exists(copy.installed.filePath(QStringLiteral("prefs.xml"))));
}

TEST(DataFolders, AnEarlierFullCopyIsSortedOutOnce)
{
    InstalledCopy copy;
    const QString user = copy.data();
    for (const char *rel : {"default.xml", "Languages/German.lng", "Scripts/wikipedia.ifs", "Templates/Cards.vgr"})
        writeFile(copy.installed.filePath(QLatin1String(rel)), QByteArray("shipped ") + rel);
    // What an earlier version copied: identical files, one the user changed, one of the user's own.
    for (const char *rel : {"default.xml", "Languages/German.lng", "Templates/Cards.vgr"})
        writeFile(user + QLatin1String(rel), QByteArray("shipped ") + rel);
    writeFile(user + QStringLiteral("Scripts/wikipedia.ifs"), "my fixed script");
    writeFile(user + QStringLiteral("Scripts/mine.ifs"), "my own script");
    writeFile(user + QStringLiteral("prefs.xml"), "<prefs/>");
    writeFile(user + QStringLiteral("scripts.ini"), "[x]");

    // Files identical to the shipped ones are removed, and a folder left empty goes too. A changed
    // shipped file is kept and returned, the user's own files stay, and prefs.xml and scripts.ini
    // move to the config folder.
    const QStringList kept = MigrateUserFolder(copy.installed.path(), user, copy.config());
    EXPECT_EQ(kept, QStringList{user + QStringLiteral("Scripts/wikipedia.ifs")});
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("default.xml")));
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("Languages")));
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("Templates/Cards.vgr")));
    EXPECT_TRUE(QFileInfo::exists(user + QStringLiteral("Scripts/mine.ifs")));
    EXPECT_TRUE(QFileInfo::exists(copy.config() + QStringLiteral("prefs.xml")));
    EXPECT_TRUE(QFileInfo::exists(copy.config() + QStringLiteral("scripts.ini")));
    EXPECT_FALSE(QFileInfo::exists(user + QStringLiteral("prefs.xml")));
    // The user's changed script wins over the shipped one.
    EXPECT_EQ(DataFilePath(QStringLiteral("Scripts/wikipedia.ifs")), user + QStringLiteral("Scripts/wikipedia.ifs"));
    // A second pass finds nothing more to report.
    EXPECT_EQ(MigrateUserFolder(copy.installed.path(), user, copy.config()), kept);
}

TEST(DataFolders, APortableCopyKeepsEverythingBesideTheProgram)
{
    QTemporaryDir program;
    const QString saved = ProgramFolder();
    SetProgramFolder(program.path());
    SetUserFolders({});
    // With no user folders set the copy is portable. Config, data and each data folder are the
    // program folder itself, each path ending in '/'.
    EXPECT_FALSE(IsInstalledCopy());
    EXPECT_EQ(ConfigFolder(), program.path() + u'/');
    EXPECT_EQ(UserDataFolder(), program.path() + u'/');
    EXPECT_EQ(DataFolders(QStringLiteral("Scripts")), QStringList{program.path() + QStringLiteral("/Scripts/")});
    SetProgramFolder(saved);
}
