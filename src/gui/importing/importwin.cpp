/*
 * Runs the import dialog, with the supported formats listed on the left and, on the right, either
 * the chosen format's page or a centred label asking for a format. Choosing a format saves the
 * current page's settings, deletes the page and builds a new one for that format's index, handing
 * it the window's messages and the catalog file. Execute first calls Prepare to record the catalog
 * file and the target list, then runs the dialog modally. accept imports through the page and
 * shows either a summary of the import or the error message. ImportIntoMainWindow runs the dialog
 * inside a recorded step and registers the earlier copy of each updated game with that step.
 */
#include "gui/importing/importwin.h"

#include "catalog/catalogstep.h"
#include "gui/common/filemanager.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/messagewin.h"
#include "gui/dialogs/progresswin.h"
#include "gui/importing/importframe.h"
#include "gui/main/mainwindow.h"
#include "importing/importengine.h"
#include "importing/importjob.h"
#include "settings/settings.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace vgc {

namespace {

// Each value is a position in defaultMessages' list (MsgNeedName is 0 and each later value is one
// more), so the enum and the list must keep the same order.
enum Message {
    MsgNeedName = 0,
    MsgNoGame,
    MsgNoColumn,
    MsgPicture,
    MsgDoNotImport,
    MsgHeader,
    MsgImporting,
    MsgSelectFormat,
    MsgNotText,
    MsgNotDatabase,
    MsgAdded,
    MsgRenumbered,
    MsgUnchecked,
    MsgSkipped,
    MsgUpdated,
};

// The list is built on the first call and handed to the window's MessageList; accept replaces the
// "%d" in the count messages.
const QStringList &defaultMessages()
{
    static const QStringList list = {
        QStringLiteral("For this picture importation methode, the catalog must have a name; please save it somewhere and try again"),
        QStringLiteral("No game to import"),
        QStringLiteral("You did not assign a field to any column. Click on column headers for this."),
        QStringLiteral("Picture"),
        QStringLiteral("Do not import this field"),
        QStringLiteral("This allows to import games from %s"),
        QStringLiteral("Importing games ..."),
        QStringLiteral("Please select a format..."),
        QStringLiteral("\"%s\" is not a text file; choose a file of delimited text."),
        QStringLiteral("\"%s\" is not an Access database."),
        QStringLiteral("%d games were added to the catalog."),
        QStringLiteral("%d of them had a number the catalog already holds and received a new one (duplicate numbers are not allowed)."),
        QStringLiteral("%d unchecked rows were left out."),
        QStringLiteral("%d games the catalog holds already were skipped."),
        QStringLiteral("%d games the catalog holds already were updated."),
    };
    return list;
}

// The help context when no page is shown; with a page the Help button adds the format's index plus
// one, so format 2 opens context 1033.
constexpr int kHelpContext = 1030;

} // namespace

ImportWin2::ImportWin2(QWidget *parent)
    : BaseDlg(parent)
    , m_formats(new QTreeWidget(content()))
    , m_pageArea(new QWidget(content()))
    , m_pageLayout(new QVBoxLayout(m_pageArea))
    , m_messages(new MessageList(this, defaultMessages()))
{
    setObjectName(QStringLiteral("ImportWin2"));
    setWindowTitle(tr("Import from another file format"));
    setMinimumSize(600, 400);
    setHelpContext(kHelpContext);

    m_formats->setObjectName(QStringLiteral("lvFormat"));
    m_formats->setHeaderLabels({tr("Supported file formats")});
    m_formats->setRootIsDecorated(false);
    m_formats->setMaximumWidth(210);
    // One row per format value from 0 to ImportFormatCount - 1, so a row's top-level index is its
    // format value; the lambda below and SelectFormat both rely on this.
    for (int i = 0; i < ImportFormatCount; ++i)
        new QTreeWidgetItem(m_formats, {FormatDisplayName(ImportFormat(i))});
    // When no item is current the index is -1, which brings back the empty label.
    connect(m_formats, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { SelectFormat(item ? m_formats->indexOfTopLevelItem(item) : -1); });

    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *layout = new QHBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_formats);
    layout->addWidget(m_pageArea, 1);

    // OK is wired to accept, which returns without closing while there is no page or the import
    // throws.
    QPushButton *ok = setupButton(1, tr("OK"), -1, true);
    connect(ok, &QPushButton::clicked, this, &ImportWin2::accept);
    setupButton(2, tr("Cancel"), QDialog::Rejected);
    QPushButton *help = setupButton(3, tr("&Help"));
    connect(help, &QPushButton::clicked, this, [this] {
        ShowHelp(kHelpContext + (m_page ? int(m_page->format()) + 1 : 0));
    });
    // Opens with no format chosen: the empty label is shown and OK is disabled.
    SelectFormat(-1);
}

void ImportWin2::TranslateWindow()
{
    BaseDlg::TranslateWindow();
    // The empty page was made before the window's messages were translated.
    if (auto *empty = m_pageArea->findChild<QLabel *>(QStringLiteral("lblSelectFormat")))
        empty->setText(m_messages->at(MsgSelectFormat));
}

void ImportWin2::SelectFormat(int index)
{
    // The old page saves its settings before it is deleted, so choosing its format again later
    // restores them.
    if (m_page) {
        m_page->SaveSettings();
        delete m_page;
        m_page = nullptr;
    }
    // Removes the empty label left by an earlier call. Only direct children of the page area are
    // searched.
    qDeleteAll(m_pageArea->findChildren<QLabel *>(QStringLiteral("lblSelectFormat"), Qt::FindDirectChildrenOnly));
    // Any index out of range, -1 included, falls to the empty label.
    if (index >= 0 && index < ImportFormatCount) {
        // The page receives its texts from the window's messages, so they follow the window's
        // translation.
        ImportTexts texts;
        texts.picture = m_messages->at(MsgPicture);
        texts.doNotImport = m_messages->at(MsgDoNotImport);
        texts.header = m_messages->at(MsgHeader);
        texts.notText = m_messages->at(MsgNotText);
        texts.notDatabase = m_messages->at(MsgNotDatabase);
        m_page = CreateImportFrame(ImportFormat(index), texts, m_pageArea);
        m_page->SetCatalogFile(m_catalogFile);
        TranslateFrame(m_page);
        m_page->LoadSettings();
        m_pageLayout->addWidget(m_page);
        m_page->show();
        // The remembered source opens with the page.
        m_page->ReloadQuietly();
        // When the call did not come from the tree, its current row is moved to match. The blocker
        // stops currentItemChanged from calling SelectFormat again, which would rebuild the page
        // just made.
        if (m_formats->currentItem() != m_formats->topLevelItem(index)) {
            const QSignalBlocker block(m_formats);
            m_formats->setCurrentItem(m_formats->topLevelItem(index));
        }
    } else {
        auto *empty = new QLabel(m_messages->at(MsgSelectFormat), m_pageArea);
        empty->setObjectName(QStringLiteral("lblSelectFormat"));
        empty->setProperty("noTranslate", true); // a message of the window
        empty->setAlignment(Qt::AlignCenter);
        m_pageLayout->addWidget(empty);
        empty->show();
    }
    // OK is enabled only while a format page exists.
    button(1)->setEnabled(m_page != nullptr);
}

void ImportWin2::LoadOptions()
{
    const ImportKeys &k = settings().Import;
    restoreSize(k.WindowWidth, k.WindowHeight, k.WindowState);
}

void ImportWin2::SaveOptions()
{
    ImportKeys &k = settings().Import;
    storeSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    // The page's settings are saved here as well, because otherwise they are saved only when the
    // page is replaced.
    if (m_page)
        m_page->SaveSettings();
}

void ImportWin2::Prepare(const QString &catalogFile, GameList &list)
{
    m_catalogFile = catalogFile;
    m_list = &list;
    // Reset so that a second run of the same window does not report the count from an earlier run.
    m_imported = 0;
    // A page chosen before Prepare is given the new catalog file.
    if (m_page)
        m_page->SetCatalogFile(catalogFile);
}

bool ImportWin2::Execute(const QString &catalogFile, GameList &list)
{
    Prepare(catalogFile, list);
    // False when the dialog was cancelled, and also when it was accepted with nothing changed (0
    // added and 0 updated).
    return exec() == QDialog::Accepted && m_imported > 0;
}

void ImportWin2::accept()
{
    // Without a page or a target list, nothing happens and the dialog stays open.
    if (!m_page || !m_list)
        return;
    ImportSummary summary;
    try {
        // The progress object lives only inside the try block, so it ends before the report or the
        // error is shown.
        ProgressScope progress(this, 0, m_messages->at(MsgImporting));
        // Updated games change the catalog as much as added ones.
        m_imported = m_page->ImportInto(*m_list, &summary);
        m_imported += summary.updated;
        // Moved out of the summary so that updatedGames() can hand the earlier copies to the
        // caller.
        m_updated = std::move(summary.updatedGames);
    } catch (const ImportError &e) {
        // The import's own checks are shown in the window's (translated) words.
        QString text = e.message();
        switch (e.kind()) {
        case ImportError::NeedCatalogName:
            text = m_messages->at(MsgNeedName);
            break;
        case ImportError::NoGameChecked:
            text = m_messages->at(MsgNoGame);
            break;
        case ImportError::NoColumnAssigned:
            text = m_messages->at(MsgNoColumn);
            break;
        // Any other kind keeps the exception's own message.
        default:
            break;
        }
        ShowError(text);
        // Returns without BaseDlg::accept, so the dialog stays open and the user can correct the
        // import and try again.
        return;
    }
    // Replaces every "%d" in a message with the number, so MsgAdded with 5 gives "5 games were
    // added to the catalog."
    const auto count = [this](int message, int n) { return m_messages->at(message).replace(QLatin1String("%d"), QString::number(n)); };
    // The added count is always reported, even when it is 0; each other line appears only when its
    // count is above 0.
    QStringList report{count(MsgAdded, summary.added)};
    if (summary.renumbered > 0)
        report << count(MsgRenumbered, summary.renumbered);
    if (summary.unchecked > 0)
        report << count(MsgUnchecked, summary.unchecked);
    if (summary.skipped > 0)
        report << count(MsgSkipped, summary.skipped);
    if (summary.updated > 0)
        report << count(MsgUpdated, summary.updated);
    MessageBox(report.join(u'\n'), MsgInformation, {BtnOk});
    // The dialog closes as Accepted only after the report is dismissed.
    BaseDlg::accept();
}

void ImportIntoMainWindow(MainWindow *main)
{
    if (!main || !main->catalog())
        return;
    // The form's pending edits are committed first, so the import sees and changes the catalog as
    // the form left it.
    if (main->formHooks().commit)
        main->formHooks().commit();
    ImportWin2 win(main);
    bool imported = false;
    main->recordStep(main->messages()->at(MainWindow::MsgStepImport), [&](StepRecorder &step) {
        // Runs inside the recorded step, so every change the import makes belongs to that one
        // step.
        imported = win.Execute(main->fileManager()->FileName, *main->catalog());
        // Games already in the catalog that the import updated go back with the rest.
        for (const auto &[game, before] : win.updatedGames())
            step.watchBefore(game, before);
    });
    // The list is rebuilt only when games were added or updated.
    if (!imported)
        return;
    main->RefreshList(true);
}

} // namespace vgc
