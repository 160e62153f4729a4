// Screenshots of the print, import and export windows in each shipped language, for the manual
// (data/Help/images) and for a look at texts that do not fit. Skipped unless VGC_SCREENSHOTS
// names the output folder; run it under xvfb-run with QT_QPA_PLATFORM=xcb so that real fonts draw:
//   VGC_SCREENSHOTS=data/Help/images QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_translated_screenshots_test
#include "guitest.h"
#include "screenshots.h"

#include "browse/statistics.h"
#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/common/filemanager.h"
#include "gui/common/translation.h"
#include "gui/exporting/exportwin.h"
#include "gui/exporting/templateeditor.h"
#include "gui/importing/importframe.h"
#include "gui/importing/importwin.h"
#include "gui/printing/printwin.h"
#include "gui/statistics/statswin.h"
#include "settings/settings.h"
#include "settings/translator.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace vgc;

namespace {

TEST(Screenshots, PrintImportAndExportInEachLanguage)
{
    const QString out = ScreenshotFolder();
    // An empty folder name means no images are wanted, so the test is skipped instead of failing.
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    QTemporaryDir folder;
    SetProgramFolder(folder.path() + u'/');
    const QDir data(QStringLiteral(VGC_SOURCE_DIR "/data/Templates"));
    QDir(folder.path()).mkpath(QStringLiteral("Templates"));
    // Every template file is copied this time, not only the pictures, because the print window
    // also lists templates.
    for (const QString &name : data.entryList(QDir::Files))
        QFile::copy(data.filePath(name), QDir(folder.path()).filePath(QStringLiteral("Templates/") + name));

    GameList games;
    GenerateCatalog(games, 40, 11, false);
    const QString csv = QDir(folder.path()).filePath(QStringLiteral("games.csv"));
    ASSERT_TRUE(WriteGamesCsv(games, csv, false));
    // This is only a path that names the catalog for the windows; the test does not create the
    // file itself.
    const QString catalogFile = QDir(folder.path()).filePath(QStringLiteral("games.qvr"));

    OrvaneTranslator translator;
    // One translator serves all three languages; it is installed before the loop and removed after
    // it.
    SetTranslator(&translator);
    for (const QString &language : {QStringLiteral("English"), QStringLiteral("French"), QStringLiteral("German")}) {
        // For example, "French" gives "-french.png", so the print image becomes print-french.png.
        const QString suffix = u'-' + language.toLower() + QStringLiteral(".png");
        // English takes no language text, so the windows keep the texts they were built with.
        const QByteArray bytes = language == QLatin1String("English") ? QByteArray() : ShippedLanguage(language);
        translator.SetText(bytes);
        // Field names go back to their originals before the new language applies its own, so names
        // from the previous pass do not carry over into English.
        ResetFieldNames();
        ApplyLanguageNames(bytes);
        Settings &s = settings();
        // Settings are reset on each pass, so every language starts from the same window sizes set
        // below.
        s.Reset();
        s.Import.WindowState = s.Export.WindowState = s.Print.WindowState = 1;
        s.Import.WindowWidth = 940;
        s.Import.WindowHeight = 560;
        s.Export.WindowWidth = 940;
        s.Export.WindowHeight = 620;
        s.Print.WindowWidth = 940;
        s.Print.WindowHeight = 620;

        {
            PrintWin win;
            win.Show(catalogFile, &games);
            win.show();
            // The template is looked up by a fixed name; when nothing matches, the current
            // selection stays.
            const auto found = win.Templates()->findItems(QStringLiteral("Game list"), Qt::MatchExactly);
            if (!found.isEmpty())
                win.Templates()->setCurrentItem(found.front());
            Settle();
            // The page is settled once before the full-page view is switched on and once after, so
            // the grab shows the page already laid out.
            win.action(QStringLiteral("ActionFullPage"))->trigger();
            Settle();
            win.grab().save(QDir(out).filePath(QStringLiteral("print") + suffix));
            win.reject();
        }
        {
            GameList catalog;
            ImportWin2 win;
            win.Prepare(catalogFile, catalog);
            win.show();
            // The wizard is moved to format 0 by number, the page whose delimiter and header box
            // are set below.
            win.SelectFormat(0);
            ImportFrame *page = win.Page();
            page->findChild<QComboBox *>(QStringLiteral("edtDelim"))->setCurrentText(QStringLiteral(";"));
            page->findChild<QCheckBox *>(QStringLiteral("chkFirstLineHeaders"))->setChecked(true);
            page->SetSourceFile(csv);
            page->Reload();
            Settle();
            win.grab().save(QDir(out).filePath(QStringLiteral("import") + suffix));
            win.reject();
        }
        {
            ExportWin win(&games, catalogFile);
            win.show();
            // Format 0 is the page shown with the HTML template text and saved without a number in
            // its name.
            win.SelectFormat(0);
            QFile html(QStringLiteral(VGC_SOURCE_DIR "/data/Templates/template.html"));
            if (html.open(QIODevice::ReadOnly))
                win.Templates()->Editor()->setText(QString::fromUtf8(html.readAll()));
            Settle();
            win.grab().save(QDir(out).filePath(QStringLiteral("export") + suffix));
            // The other pages, for a look at their texts only.
            for (int format : {1, 2, 3, 4}) {
                win.SelectFormat(format);
                Settle();
                win.grab().save(QDir(out).filePath(QStringLiteral("export%1").arg(format) + suffix));
            }
            // The template text was replaced, so it is marked unmodified before the window is
            // rejected.
            win.Templates()->Files(TemplateEditor::Full)->SetModified(false);
            win.reject();
        }
        // Originals are restored at the end of each pass, so the next language starts from the
        // built-in texts.
        translator.RestoreOriginals();
    }
    SetTranslator(nullptr);
    // The translator is removed and the field names reset, so later tests see the built-in names.
    ResetFieldNames();
}

// Statistics and the import wizard in German, for docs/screenshots: nothing left in English, no
// text cut off.
//   VGC_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_translated_screenshots_test --gtest_filter=*German*
TEST(Screenshots, StatisticsAndImportInGerman)
{
    const QString out = ScreenshotFolder();
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    QTemporaryDir folder;
    SetProgramFolder(folder.path() + u'/');
    GameList games;
    // This test uses its own generated catalog, written out under German file names.
    GenerateCatalog(games, 38, 5, false);
    const QString csv = QDir(folder.path()).filePath(QStringLiteral("spiele.csv"));
    ASSERT_TRUE(WriteGamesCsv(games, csv, false));
    const QString catalogFile = QDir(folder.path()).filePath(QStringLiteral("spiele.qvr"));

    OrvaneTranslator translator;
    SetTranslator(&translator);
    // German is loaded once; the text goes both to the translator and to the field names.
    const QByteArray german = ShippedLanguage(QStringLiteral("German"));
    translator.SetText(german);
    ResetFieldNames();
    ApplyLanguageNames(german);
    Settings &s = settings();
    s.Reset();
    // Only the import and statistics windows are used here, so only their sizes are fixed.
    s.Import.WindowState = s.Statistics.WindowState = 1;
    s.Import.WindowWidth = 940;
    s.Import.WindowHeight = 560;
    s.Statistics.WindowWidth = 800;
    s.Statistics.WindowHeight = 560;
    {
        StatsWin win(&games, catalogFile);
        win.show();
        Settle();
        win.grab().save(QDir(out).filePath(QStringLiteral("stats-general-german.png")));
        auto *categories = win.findChild<QListWidget *>(QStringLiteral("lstCategories"));
        // Each category row is paired with its image name; the row numbers come from the category
        // enum.
        for (const auto &[category, name] : {std::pair{int(StatsPlatforms), "stats-platforms-german.png"},
                                             std::pair{int(StatsBorrowers), "stats-borrowers-german.png"},
                                             std::pair{int(StatsYears), "stats-years-german.png"}}) {
            categories->setCurrentRow(category);
            Settle();
            // The names are plain character literals, hence the QLatin1String wrapper.
            win.grab().save(QDir(out).filePath(QLatin1String(name)));
        }
        win.reject();
    }
    {
        GameList catalog;
        ImportWin2 win;
        win.Prepare(catalogFile, catalog);
        win.show();
        win.SelectFormat(0);
        ImportFrame *page = win.Page();
        page->findChild<QComboBox *>(QStringLiteral("edtDelim"))->setCurrentText(QStringLiteral(";"));
        page->findChild<QCheckBox *>(QStringLiteral("chkFirstLineHeaders"))->setChecked(true);
        page->SetSourceFile(csv);
        page->Reload();
        // Columns 1 and 2 are assigned by hand, so the image shows fields already mapped.
        page->AssignColumnField(1, OriginalTitle);
        page->AssignColumnField(2, Platform);
        Settle();
        win.grab().save(QDir(out).filePath(QStringLiteral("import-german.png")));
        win.reject();
    }
    // Originals are restored while the translator is still installed; then it is removed and the
    // field names reset, so later tests see English.
    translator.RestoreOriginals();
    SetTranslator(nullptr);
    ResetFieldNames();
}

} // namespace
