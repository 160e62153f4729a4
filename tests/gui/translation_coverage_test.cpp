// Every translatable text of the windows below is covered by each shipped language file, and
// every line of those files lands. Windows that arrive later join the list with their texts.
// With VGC_LNG_MISSING set to a folder, the missing lines are written there per language.
#include "guitest.h"

#include "browse/statistics.h"
#include "catalog/appinfo.h"
#include "catalog/game.h"
#include "catalog/gamelist.h"
#include "gui/about/aboutwin.h"
#include "gui/common/translation.h"
#include "gui/dialogs/inputwin.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/dialogs/splashwin.h"
#include "gui/exporting/exportwin.h"
#include "gui/game/gamecontroller.h"
#include "gui/importing/importwin.h"
#include "importing/importengine.h"
#include "gui/loans/loanwin.h"
#include "gui/main/mainwindow.h"
#include "gui/numbering/numberwin.h"
#include "gui/numbering/renumberwin.h"
#include "gui/numbering/sortbyframe.h"
#include "gui/options/defaultvalueswin.h"
#include "gui/options/languagewin.h"
#include "gui/options/optionswin.h"
#include "gui/pictures/picturewin.h"
#include "gui/pictures/pictureselection.h"
#include "gui/printing/printwin.h"
#include "gui/properties/propertieswin.h"
#include "gui/scripting/scriptpropertieswin.h"
#include "gui/scripting/scriptresultswin.h"
#include "gui/scripting/scriptwin.h"
#include "gui/statistics/statswin.h"
#include "settings/language.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSet>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vgc;

namespace {

// Only files that ship are listed; English has no file because it is the built-in text.
const char *const kLanguages[] = {"French", "German"};

QString languageFile(const char *name)
{
    // For example, "French" gives VGC_SOURCE_DIR/data/Languages/French.lng.
    return QStringLiteral(VGC_SOURCE_DIR "/data/Languages/") + QLatin1String(name) + QStringLiteral(".lng");
}

// windows() passes -1 for the plain wizard entry and a format number for each page entry.
std::unique_ptr<QWidget> importWizard(int format)
{
    auto w = std::make_unique<ImportWin2>();
    w->SelectFormat(format);
    return w;
}

// The windows of the program, each built for one look and released.
struct WindowMaker
{
    const char *name;
    // Each call builds a new window that the caller owns, so each pass over windows() gets fresh
    // controls with untranslated texts.
    std::function<std::unique_ptr<QWidget>()> make;
};

// A new list is built on every call. Lists, games and scripts that the windows point to are static
// locals, so they outlive every window made from them and are shared by all calls.
std::vector<WindowMaker> windows()
{
    return {
        {"MainWindow", [] {
             auto w = std::make_unique<MainWindow>();
             // The main window is paired with a GameController before its texts are read, as
             // ToolsMenuHasDistinctMnemonics also does.
             new GameController(w.get());
             return std::unique_ptr<QWidget>(std::move(w));
         }},
        {"MessageWin", [] { return std::unique_ptr<QWidget>(std::make_unique<MessageWin>()); }},
        {"InputWin", [] { return std::unique_ptr<QWidget>(std::make_unique<InputWin>()); }},
        {"ListWin", [] { return std::unique_ptr<QWidget>(std::make_unique<ListWin>()); }},
        {"MemoWin", [] { return std::unique_ptr<QWidget>(std::make_unique<MemoWin>()); }},
        {"ProgressWin", [] { return std::unique_ptr<QWidget>(std::make_unique<ProgressWin>()); }},
        {"SplashWin", [] { return std::unique_ptr<QWidget>(std::make_unique<SplashWin>()); }},
        {"NumberWin", [] { return std::unique_ptr<QWidget>(std::make_unique<NumberWin>()); }},
        {"RenumberWin", [] {
             static GameList list;
             return std::unique_ptr<QWidget>(std::make_unique<RenumberWin>(&list));
         }},
        {"SortWin", [] { return std::unique_ptr<QWidget>(std::make_unique<SortWin>()); }},
        {"PropertiesWin", [] { return std::unique_ptr<QWidget>(std::make_unique<PropertiesWin>(QString(), nullptr)); }},
        {"PictureDragDropWin", [] { return std::unique_ptr<QWidget>(std::make_unique<PictureDragDropWin>()); }},
        {"PictureWin", [] {
             static Game game;
             return std::unique_ptr<QWidget>(std::make_unique<PictureWin>(game, QString(), true));
         }},
        {"OptionsWin", [] { return std::unique_ptr<QWidget>(std::make_unique<OptionsWin>()); }},
        {"DefaultValuesWin", [] { return std::unique_ptr<QWidget>(std::make_unique<DefaultValuesWin>()); }},
        {"LanguageWin", [] { return std::unique_ptr<QWidget>(std::make_unique<LanguageWin>()); }},
        {"AboutWin", [] { return std::unique_ptr<QWidget>(std::make_unique<AboutWin>()); }},
        {"PrintWin", [] { return std::unique_ptr<QWidget>(std::make_unique<PrintWin>()); }},
        {"ExportWin", [] {
             static GameList list;
             return std::unique_ptr<QWidget>(std::make_unique<ExportWin>(&list, QString()));
         }},
        // The wizard holds one page at a time: one look per kind of page.
        {"ImportWin2", [] { return importWizard(-1); }},
        {"ImportWin2/CSV", [] { return importWizard(0); }},
        {"ImportWin2/Access", [] { return importWizard(1); }},
        {"ImportWin2/common", [] { return importWizard(2); }},
        {"ImportWin2/Steam", [] { return importWizard(int(ImportFormat::Steam)); }},
        {"ImportWin2/Lutris", [] { return importWizard(int(ImportFormat::Lutris)); }},
        {"LoanWin", [] {
             static GameList list;
             return std::unique_ptr<QWidget>(std::make_unique<LoanWin>(&list, QString(), QStringList()));
         }},
        {"StatsWin", [] {
             static GameList list;
             return std::unique_ptr<QWidget>(std::make_unique<StatsWin>(&list, QString()));
         }},
        {"ScriptWin", [] {
             static GameList list;
             return std::unique_ptr<QWidget>(std::make_unique<ScriptWin>(&list, QString(), ScriptWindowMode::Scripting));
         }},
        {"ScriptResultsWin", [] { return std::unique_ptr<QWidget>(std::make_unique<ScriptResultsWin>(QString())); }},
        {"PickTreeWin", [] { return std::unique_ptr<QWidget>(std::make_unique<PickTreeWin>()); }},
        {"PickListWin", [] { return std::unique_ptr<QWidget>(std::make_unique<PickListWin>()); }},
        {"ScriptPropertiesWin", [] {
             static ScriptInfo script(nullptr);
             return std::unique_ptr<QWidget>(std::make_unique<ScriptPropertiesWin>(script, QStringList()));
         }},
    };
}

// Section (lower case) -> paths (lower case) of a language file.
QHash<QString, QSet<QString>> coveredPaths(const QStringList &lines)
{
    // The result maps a lower-cased section name to the set of its lower-cased keys.
    QHash<QString, QSet<QString>> covered;
    QString section;
    for (const QString &line : lines) {
        if (line.startsWith(u'[')) {
            // A header counts only when '[' is the first character; it is trimmed, its first and
            // last characters are dropped and it is lower-cased, so "[ImportFrame]" gives
            // "importframe".
            section = line.trimmed().mid(1).chopped(1).toLower();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before the first header, lines starting with ';', and lines with no '=' or with
        // '=' in the first position are skipped. For example, "  lblDelim = Feld&trennzeichen:"
        // adds "lbldelim". A key that appears twice is kept once.
        if (!section.isEmpty() && eq > 0 && !line.startsWith(u';'))
            covered[section].insert(line.left(eq).trimmed().toLower());
    }
    return covered;
}

class TranslationCoverage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The program folder is a fresh temporary folder, so files left by other tests cannot
        // reach these windows.
        SetProgramFolder(dir.path() + u'/');
        settings().Reset();
        // The language file setting is cleared, so no user language is applied before the tests
        // set their own.
        settings().Options.Language.File.clear();
        // The translator is installed for every test; TearDown removes it before the fixture, and
        // with it the translator, is destroyed.
        SetTranslator(&translator);
    }
    void TearDown() override { SetTranslator(nullptr); }

    QTemporaryDir dir;
    OrvaneTranslator translator;
};

} // namespace

TEST_F(TranslationCoverage, ShippedLanguagesCoverEveryWindowAndEveryLineLands)
{
    // Texts of every window, each section listed once (frames appear in several windows).
    QList<TranslatableText> texts;
    QSet<QString> seen;
    for (const WindowMaker &maker : windows()) {
        std::unique_ptr<QWidget> w = maker.make();
        for (const TranslatableText &t : TranslatableTexts(w.get())) {
            // The key joins section and path, lower-cased, with a newline between them, so the
            // same control text reached through several windows is counted once.
            const QString key = t.section.toLower() + u'\n' + t.path.toLower();
            if (!seen.contains(key)) {
                seen.insert(key);
                texts.append(t);
            }
        }
    }
    // The lower bound stops the test when text collection yields too little, which would otherwise
    // let every coverage check pass on nothing.
    ASSERT_GT(texts.size(), 300);
    // A derived frame also takes the lines of its base kinds' sections.
    QHash<QString, QStringList> baseKinds;
    for (const WindowMaker &maker : windows()) {
        std::unique_ptr<QWidget> w = maker.make();
        for (QObject *child : w->findChildren<QObject *>()) {
            // A derived kind lists itself first and its base kinds after it. With kinds ["AFrame",
            // "BFrame"], "aframe" maps to ["BFrame"]. A kind seen again in another window
            // overwrites its earlier entry.
            const QStringList kinds = OrvaneTranslator::FrameKinds(child);
            if (kinds.size() > 1 && kinds.back().endsWith(QLatin1String("Frame")))
                baseKinds.insert(kinds.front().toLower(), kinds.mid(1));
        }
    }
    QStringList unnamed;
    for (const TranslatableText &t : texts)
        if (t.path.startsWith(u'?'))
            unnamed << t.section + u'/' + t.path + QStringLiteral(" = ") + t.text;
    EXPECT_TRUE(unnamed.isEmpty()) << "texts of unnamed controls:\n" << unnamed.join(u'\n').toStdString();

    for (const char *language : kLanguages) {
        const LanguageText file = ReadLanguageFile(languageFile(language));
        // An unreadable or empty file stops the test, since every text would otherwise show as
        // missing.
        ASSERT_FALSE(file.lines.isEmpty()) << language;
        EXPECT_EQ(file.info.Encoding.toLower(), QStringLiteral("utf-8")) << language;
        EXPECT_EQ(file.info.Name, QLatin1String(language));
        const QHash<QString, QSet<QString>> covered = coveredPaths(file.lines);
        QString missing;
        QString lastSection;
        int count = 0;
        const auto isCovered = [&](const TranslatableText &t) {
            const QString path = t.path.toLower();
            // value() returns an empty set for a section the file lacks, so an absent section
            // simply fails this lookup and the base kinds are tried next.
            if (covered.value(t.section.toLower()).contains(path))
                return true;
            const QStringList bases = baseKinds.value(t.section.toLower());
            return std::any_of(bases.cbegin(), bases.cend(),
                               [&](const QString &base) { return covered.value(base.toLower()).contains(path); });
        };
        for (const TranslatableText &t : texts) {
            if (t.path.startsWith(u'?') || isCovered(t))
                continue;
            // The missing lines are written in the language file's own form: a header each time
            // the section changes, then key=text lines. A section that is interrupted by another
            // gets a second header.
            if (t.section != lastSection)
                missing += u'[' + t.section + QStringLiteral("]\n");
            lastSection = t.section;
            missing += t.path + QStringLiteral("=") + t.text + u'\n';
            ++count;
        }
        // The file, for example French.missing, is written only when something is missing; if it
        // cannot be opened, nothing is written and the check below still fails.
        if (const QString out = qEnvironmentVariable("VGC_LNG_MISSING"); !out.isEmpty() && count) {
            QFile f(QDir(out).filePath(QLatin1String(language) + QStringLiteral(".missing")));
            if (f.open(QIODevice::WriteOnly))
                f.write(missing.toUtf8());
        }
        EXPECT_EQ(count, 0) << language << " lacks:\n" << missing.toStdString();

        // Every line of the file reaches a control: applying it reports nothing.
        QStringList errors;
        // Errors are collected rather than shown, so the check after the loop can list them all at
        // once.
        translator.ShowErrors = true;
        translator.onError = [&errors](const QString &m) { errors << m; };
        // The raw file bytes are read again for the translator; a file that cannot be opened gives
        // empty bytes.
        translator.SetText([&] {
            QFile f(languageFile(language));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
        for (const WindowMaker &maker : windows()) {
            std::unique_ptr<QWidget> w = maker.make();
            // Each window is translated as soon as it is built, so every line has a fresh control
            // to land on.
            TranslateForm(w.get());
        }
        EXPECT_TRUE(errors.isEmpty()) << language << ":\n" << errors.join(u'\n').toStdString();
        // Originals are restored before the next language, so its lines are applied to built-in
        // texts.
        translator.RestoreOriginals();
    }
}

// The windows really take their texts when shown: pages made after the window (the import
// wizard's), titles and counts made before it was translated, entries of pop-up menus.
TEST_F(TranslationCoverage, ShownWindowsTakeTheLanguage)
{
    QFile f(languageFile("German"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // German is set before any window is built, so each window must take it when shown or when its
    // page is made.
    translator.SetText(f.readAll());
    GameList games;
    // Two games make the counts in captions show (2).
    games.AddNew();
    games.AddNew();
    // The helper finds the object by name and reads its text as an action, a button or a label.
    // Anything else returns "<no name>", so a missing control fails the comparison with a readable
    // message.
    const auto text = [](QWidget *w, const char *name) {
        QObject *o = w->findChild<QObject *>(QLatin1String(name));
        if (auto *a = qobject_cast<QAction *>(o))
            return a->text();
        if (auto *b = qobject_cast<QAbstractButton *>(o))
            return b->text();
        if (auto *l = qobject_cast<QLabel *>(o))
            return l->text();
        return QStringLiteral("<no %1>").arg(QLatin1String(name));
    };

    {
        ImportWin2 win;
        // The window is shown before the format is chosen, so the CSV page is made after the
        // window is up.
        win.show();
        win.SelectFormat(0);
        EXPECT_EQ(text(&win, "lblDelim"), QStringLiteral("Feld&trennzeichen:"));
        EXPECT_EQ(text(&win, "chkAllowDup"), QStringLiteral("Doppelte Nummern zulassen")); // base kind's line
        EXPECT_EQ(text(&win, "MnuCheckAll"), QStringLiteral("A&lle markieren"));
        EXPECT_EQ(win.findChild<QComboBox *>(QStringLiteral("cmbPictures"))->itemText(0), QStringLiteral("Im Katalog speichern"));
        // Format 1 builds a different page, whose button must also take the language.
        win.SelectFormat(1);
        EXPECT_EQ(text(&win, "btnExecute"), QStringLiteral("Abfrage ausführen"));
        win.reject();
    }
    {
        PrintWin win;
        // With no catalog name the title shows the placeholder text, and "Alle" counts the two
        // games.
        win.Show(QString(), &games);
        win.show();
        EXPECT_EQ(win.windowTitle(), QStringLiteral("Drucken - <keine Datei ausgewählt>"));
        EXPECT_EQ(text(&win, "rbtAll"), QStringLiteral("&Alle (2)"));
        win.reject();
    }
    {
        ExportWin win(&games, QString());
        win.show();
        // No game is selected, so the count reads (0).
        EXPECT_EQ(text(&win, "rbtSelected"), QStringLiteral("&Ausgewählte (0)"));
        EXPECT_EQ(text(&win, "LHTMLTemplateFileName"), QStringLiteral("(neue Vorlage)"));
        EXPECT_EQ(text(&win, "LCSVDelimiter"), QStringLiteral("Feld&trennzeichen:"));
        EXPECT_EQ(win.findChild<QListWidget *>(QStringLiteral("LvFormat"))->item(3)->text(), QStringLiteral("Bilder"));
        win.reject();
    }
    // Panels, tool bars, a lone tab bar, a submenu and texts the scripting window builds itself;
    // a placeholder; all of them English again when the language is taken back.
    ScriptWin scripts(&games, QString(), ScriptWindowMode::Scripting);
    settings().Loan.WindowState = 1; // as narrow as the window goes
    settings().Loan.WindowWidth = 550;
    settings().Loan.WindowHeight = 400;
    LoanWin loans(&games, QString(), QStringList());
    loans.show(); // dialogs translate when first shown
    // The same eight texts are read twice: once in German and once after the originals are
    // restored.
    const auto shown = [&] {
        return QStringList{scripts.findChild<QDockWidget *>(QStringLiteral("DockLimitations"))->windowTitle(),
                           scripts.findChild<QToolBar *>(QStringLiteral("tbEditor"))->windowTitle(),
                           scripts.findChild<QTabBar *>(QStringLiteral("tabScriptInfo"))->tabText(2),
                           scripts.languageMenu()->title(),
                           text(&scripts, "MnuFilterCheckNone"),
                           text(&scripts, "MnuUncheckSelected"),
                           scripts.findChild<QTreeWidget *>(QStringLiteral("lstScripts"))->headerItem()->text(0),
                           loans.findChild<QLineEdit *>(QStringLiteral("EFindValue"))->placeholderText()};
    };
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Einschränkungen des Skripts"), QStringLiteral("Editor"), QStringLiteral("Lizenz"),
                                    QStringLiteral("&Sprachfilter"), QStringLiteral("&Keine markieren"),
                                    QStringLiteral("Markierung der Ausgewählten &aufheben"), QStringLiteral("Skripttitel"),
                                    QStringLiteral("Titel suchen")}));
    // value() gives an empty string if the list has fewer than four labels, which fails the
    // comparison.
    EXPECT_EQ(ScriptPropertiesWin::Labels().value(3), QStringLiteral("Website:"));
    // The longer captions leave the find box in the tool bar, wide enough for its prompt.
    const auto *find = loans.findChild<QLineEdit *>(QStringLiteral("EFindValue"));
    EXPECT_TRUE(find->isVisible());
    // The window must be at least as wide as the tool bar asks for, so the find box is not pushed
    // into the overflow.
    EXPECT_GE(loans.width(), loans.findChild<QToolBar *>(QStringLiteral("ToolBar"))->sizeHint().width());
    // Room for the prompt, the clear button and the frame.
    EXPECT_GE(find->width(), find->fontMetrics().horizontalAdvance(find->placeholderText()) + 24);
    translator.RestoreOriginals();
    // "Editor" is the same in both languages; the other seven must change back.
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Script limitations"), QStringLiteral("Editor"), QStringLiteral("License"),
                                    QStringLiteral("&Language filter"), QStringLiteral("Check &none"), QStringLiteral("&Uncheck selected"),
                                    QStringLiteral("Script title"), QStringLiteral("Find a title")}));
    EXPECT_EQ(ScriptPropertiesWin::Labels().value(3), QStringLiteral("Site address:"));
}

// Texts the windows make at run time: chart titles, legends and bar names from the translated
// category names, totals, the games-to-include counts behind translated words, the credits.
TEST_F(TranslationCoverage, ChartsAndTextsMadeAtRunTimeTakeTheLanguage)
{
    QFile f(languageFile("German"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    translator.SetText(f.readAll());
    GameList games;
    // Three games numbered 1 to 3; i = 2, for example, gives Year 1992 and Date 40080.
    for (int i = 1; i <= 3; ++i) {
        Game &g = games.AddNew();
        g.InitFields();
        g.setNumber(i);
        g.setIntValue(Year, 1990 + i);
        g.setIntValue(Date, 40000 + 40 * i);
    }
    // Only the first game has a borrower, so the borrowers chart should show the other two under
    // the translated "none" entry.
    games.GameAt(0).setText(Borrower, QStringLiteral("Ann"));

    // The chart titles below must end with the file name alone, "games.qvr", not the whole path.
    StatsWin stats(&games, QStringLiteral("/x/games.qvr"));
    stats.show();
    auto *categories = stats.findChild<QListWidget *>(QStringLiteral("lstCategories"));
    auto *general = stats.findChild<QTreeWidget *>(QStringLiteral("lstGeneral"));
    EXPECT_EQ(general->topLevelItem(0)->text(0), QStringLiteral("Gesamtzahl der Spiele"));
    EXPECT_EQ(stats.findChild<QAbstractButton *>(QStringLiteral("rbtAll"))->text(), QStringLiteral("&Alle (3)"));
    // Row 0 is not walked; the general list's first row is checked above instead.
    for (int c = 1; c < StatsCategoryCount; ++c) {
        categories->setCurrentRow(c);
        const QString name = categories->item(c)->text();
        // A row still showing the built-in caption means the category name was not translated.
        EXPECT_NE(name, StatsCategoryCaption(c)) << c;
        QChart *chart = stats.chartView()->chart();
        EXPECT_EQ(chart->title(), name + QStringLiteral(" (games.qvr)")) << c;
        QStringList shown;
        // Every text drawn in the chart scene is collected: titles, legend entries and bar names.
        for (QGraphicsItem *item : stats.chartView()->scene()->items())
            if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(item))
                shown << text->toPlainText();
        for (const QString &text : shown)
            EXPECT_FALSE(text.contains(StatsCategoryCaption(c)) || text.contains(QLatin1String("none"))) << c << ": " << text.toStdString();
        if (c == StatsBorrowers) {
            // With one borrower set, the two games without one make "< keine > (2)".
            EXPECT_TRUE(shown.contains(QStringLiteral("< keine > (2)"))) << shown.join(u'|').toStdString();
        }
    }
    stats.reject();

    ScriptWin scripts(&games, QString(), ScriptWindowMode::Scripting);
    // The scripting window reads its counts from the same three games.
    EXPECT_EQ(scripts.findChild<QAbstractButton *>(QStringLiteral("rbtAll"))->text(), QStringLiteral("&Alle (3)"));

    AboutWin about;
    about.show();
    const QString credits = about.CreditLines().join(u'\n');
    EXPECT_TRUE(credits.contains(QStringLiteral("Übersetzungen"))) << credits.toStdString();
    // The credits must have dropped the English heading, not only added the German one.
    EXPECT_FALSE(credits.contains(QStringLiteral("Translations"))) << credits.toStdString();
    about.reject();
    translator.RestoreOriginals();
}

// In every language the Tools menu gives every entry a letter of its own.
TEST_F(TranslationCoverage, ToolsMenuHasDistinctMnemonics)
{
    // English uses empty bytes, so the menu keeps its built-in texts.
    for (const char *language : {"English", "French", "German"}) {
        QByteArray bytes;
        if (QLatin1String(language) != QLatin1String("English")) {
            QFile f(languageFile(language));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            bytes = f.readAll();
        }
        translator.SetText(bytes);
        // A new main window is built for each language after SetText, so its menu is made with
        // that language.
        MainWindow main;
        new GameController(&main);
        TranslateForm(&main);
        for (QMenu *menu : main.findChildren<QMenu *>()) {
            // Only the menu opened by the action named ActionMenuTools is checked.
            if (menu->menuAction()->objectName() != QLatin1String("ActionMenuTools"))
                continue;
            QHash<QChar, QString> letters;
            for (QAction *a : menu->actions()) {
                const QString text = a->text();
                const qsizetype amp = text.indexOf(u'&');
                // Separators, entries with no '&' and entries ending in '&' have no letter to
                // compare.
                if (a->isSeparator() || amp < 0 || amp + 1 >= text.size())
                    continue;
                // The letter is lower-cased, so "&Sort" and "&statistics" count as the same
                // letter.
                const QChar letter = text.at(amp + 1).toLower();
                EXPECT_FALSE(letters.contains(letter)) << language << ": " << text.toStdString() << " and "
                                                       << letters.value(letter).toStdString();
                // The entry is kept by its letter so that a later clash can name both texts.
                letters.insert(letter, text);
            }
        }
        // Originals are restored before the next language is applied.
        translator.RestoreOriginals();
    }
}
