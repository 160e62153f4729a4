// Screenshots of the import wizard and the export window for docs/screenshots.
// Skipped unless VGC_SCREENSHOTS names the output folder; run it under xvfb-run with
// QT_QPA_PLATFORM=xcb so that real fonts draw:
//   VGC_SCREENSHOTS=docs/screenshots QT_QPA_PLATFORM=xcb xvfb-run -a build/bin/gui_transfer_screenshots_test
#include "guitest.h"
#include "screenshots.h"

#include "catalog/appinfo.h"
#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "catalog/generator.h"
#include "gui/common/filemanager.h"
#include "gui/exporting/exportwin.h"
#include "gui/exporting/templateeditor.h"
#include "gui/importing/importframe.h"
#include "gui/importing/importwin.h"
#include "gui/numbering/fieldsframe.h"
#include "importing/previewtable.h"
#include "settings/settings.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace vgc;

namespace {

TEST(Screenshots, ImportWizardAndExportWindow)
{
    const QString out = ScreenshotFolder();
    if (out.isEmpty())
        GTEST_SKIP() << "VGC_SCREENSHOTS not set";
    // The temporary folder becomes the program folder, so everything the windows read or write
    // there is removed when the test ends.
    QTemporaryDir folder;
    SetProgramFolder(folder.path() + u'/');
    // The rating pictures the bundled template shows.
    const QDir templates(QStringLiteral(VGC_SOURCE_DIR "/data/Templates"));
    QDir(folder.path()).mkpath(QStringLiteral("Templates"));
    // Only the rating pictures are copied, keeping their names under Templates/, so that the
    // template text loaded below finds them beside the program folder.
    for (const QString &name : templates.entryList({QStringLiteral("appr*.gif")}))
        QFile::copy(templates.filePath(name), QDir(folder.path()).filePath(QStringLiteral("Templates/") + name));
    Settings &s = settings();
    // Reset first, so that settings left by earlier tests cannot change what the windows look
    // like; the fixed sizes below then give images of the same size on each run.
    s.Reset();
    s.Import.WindowState = 1;
    s.Import.WindowWidth = 980;
    s.Import.WindowHeight = 600;
    s.Export.WindowState = 1;
    s.Export.WindowWidth = 1000;
    s.Export.WindowHeight = 660;

    GameList games;
    GenerateCatalog(games, 40, 11, false);
    const QString csv = QDir(folder.path()).filePath(QStringLiteral("games.csv"));
    // Without the CSV file the import page has nothing to preview, so the test stops here.
    ASSERT_TRUE(WriteGamesCsv(games, csv, true));

    GameList catalog;
    {
        // Held in its own block so that the wizard is destroyed before the export window is built.
        ImportWin2 win;
        win.Prepare(QDir(folder.path()).filePath(QStringLiteral("games.qvr")), catalog);
        win.show();
        auto *formats = win.findChild<QTreeWidget *>(QStringLiteral("lvFormat"));
        formats->setCurrentItem(formats->topLevelItem(0));
        ImportFrame *page = win.Page();
        // The delimiter and header choice are set before the source file is loaded, so that Reload
        // parses the preview with them.
        page->findChild<QComboBox *>(QStringLiteral("edtDelim"))->setCurrentText(QStringLiteral(";"));
        page->findChild<QCheckBox *>(QStringLiteral("chkFirstLineHeaders"))->setChecked(true);
        page->SetSourceFile(csv);
        page->Reload();
        // Column 6 of the preview is given the picture field before the grab.
        page->AssignColumnField(6, PictureTag);
        Settle();
        win.grab().save(QDir(out).filePath(QStringLiteral("import-csv.png")));
        win.reject();
    }

    ExportWin win(&games, QDir(folder.path()).filePath(QStringLiteral("games.qvr")));
    win.show();
    // The export list is named "LvFormat", unlike the wizard's "lvFormat".
    auto *formats = win.findChild<QListWidget *>(QStringLiteral("LvFormat"));
    formats->setCurrentRow(0);
    QFile html(QStringLiteral(VGC_SOURCE_DIR "/data/Templates/template.html"));
    // If the template cannot be opened, the editor keeps its own text and the grab still runs.
    if (html.open(QIODevice::ReadOnly))
        win.Templates()->Editor()->setText(QString::fromUtf8(html.readAll()));
    Settle();
    win.grab().save(QDir(out).filePath(QStringLiteral("export-html.png")));
    // Tab 1 is the one saved as the preview image; tab 0 is selected again before the SQL page is
    // shown.
    win.Templates()->Tabs()->setCurrentIndex(1);
    Settle();
    win.grab().save(QDir(out).filePath(QStringLiteral("export-html-preview.png")));
    win.Templates()->Tabs()->setCurrentIndex(0);

    formats->setCurrentRow(2);
    // The four columns are chosen by their current field names, looked up by field number.
    win.findChild<FieldsFrame *>(QStringLiteral("FieldsSQL"))
        ->SetSelectedNames({FieldNames()[Number], FieldNames()[OriginalTitle], FieldNames()[Platform], FieldNames()[Year]});
    Settle();
    win.grab().save(QDir(out).filePath(QStringLiteral("export-sql.png")));
    // The template text was replaced above, so it is marked unmodified before the window is
    // rejected.
    win.Templates()->Files(TemplateEditor::Full)->SetModified(false);
    win.reject();
}

} // namespace
