/*
 * Runs the print window: a template list, game-selection and sort frames, a paged preview and a
 * hidden XML template editor. A selection change leads to Refresh, which reads the template,
 * fills, sorts and groups the print list, and starts an incremental layout. Refresh lays out the
 * first pages at once; a zero-interval timer finishes the rest in short slices, and printing and
 * PDF export finish it first. The editor tracks m_editorFile, and every path that could drop its
 * edits goes through CheckSaveDesigner. m_switching and m_refreshing keep list changes and Refresh
 * from re-entering themselves.
 */
#include "gui/printing/printwin.h"

#include "catalog/appinfo.h"
#include "catalog/catalogdocument.h"
#include "catalog/fields.h"
#include "catalog/fileutil.h"
#include "catalog/gamechoice.h"
#include "catalog/gamelist.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"
#include "gui/numbering/includegamframe.h"
#include "gui/numbering/sortbyframe.h"
#include "settings/settings.h"
#include "settings/storedfields.h"

#include <Qsci/qscilexerxml.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace vgc {

namespace {

// Indices into m_messages, in the same order as the texts passed to MessageList in the
// constructor.
enum Msg {
    MsgTitle = 0,
    MsgNoFile = 1,
    MsgLoadFailed = 2,
    MsgNoDesigner = 3,
    MsgSaveFailed = 4,
    MsgLayingOut = 5,
    MsgLoadTemplate = 6,
    MsgSaveTemplate = 7,
    MsgTemplateFilter = 8,
    MsgAskSave = 9,
    MsgInvalid = 10,
    MsgExportPdf = 11,
    MsgPdfFilter = 12,
};

// The text the editor starts from when no template is selected or the selected file cannot be
// opened.
const char kNewTemplate[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<report version="1" title="New report">
  <page size="A4" orientation="portrait" margin="15"/>
  <pageHeader height="8">
    <text x="0" y="0" width="20" height="6" bold="true">[label:Number]</text>
    <text x="20" y="0" width="160" height="6" bold="true">[label:OriginalTitle]</text>
  </pageHeader>
  <detail height="6">
    <text x="0" y="0" width="20" height="6">[Number]</text>
    <text x="20" y="0" width="160" height="6">[OriginalTitle]</text>
  </detail>
  <pageFooter height="8">
    <text x="0" y="2" width="180" height="6" align="right">Page [Page] of [Pages]</text>
  </pageFooter>
</report>
)";

QString templatesFolder()
{
    return ShippedReportFolder();
}

} // namespace

PrintWin::PrintWin(QWidget *parent)
    : BaseDlg(parent)
    , m_messages(new MessageList(this, {tr("Print - %s"), tr("<no file selected>"), tr("Unable to load template for preview: %s"),
                                        tr("Cannot find Report Designer. %s must be in the same folder than Velmaris Game Catalog."),
                                        tr("Unable to save template \"%s\": %s"), tr("Laying out the report ..."), tr("Load template"),
                                        tr("Save template"), tr("Report templates (*.vgr)"),
                                        tr("The template \"%s\" has been modified. Do you want to save it?"),
                                        tr("The template was not saved, it is not valid: %s"), tr("Export to PDF"),
                                        tr("PDF files (*.pdf)")}))
    , m_list(new QTreeWidget(this))
    , m_include(new IncludegamFrame(this))
    , m_sortBy(new SortByFrame(this))
    , m_split(new QSplitter(Qt::Horizontal, this))
    , m_rightSplit(new QSplitter(Qt::Horizontal, this))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
    , m_layoutTimer(new QTimer(this))
{
    // The single-shot timer fires on the next pass of the event loop, and continueLayout starts it
    // again until the layout is complete.
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(0);
    connect(m_layoutTimer, &QTimer::timeout, this, &PrintWin::continueLayout);
    setObjectName(QStringLiteral("PrintWin"));
    // Reports place everything from the paper's corner and bring their own margins.
    m_printer->setFullPage(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setHelpContext(1090);
    setupButton(4, tr("Close"), QDialog::Rejected);

    m_list->setObjectName(QStringLiteral("LvScripts"));
    m_list->setHeaderLabels({tr("Available templates")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sortBy->SetAdvancedFields({}, {Awards, Description, Comments});

    m_preview = new ReportPreview(this);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_page = new QSpinBox(this);
    m_page->setObjectName(QStringLiteral("SEPage"));
    m_page->setRange(1, 1);
    // Without keyboard tracking, a typed page number applies when editing ends, not on every
    // digit.
    m_page->setKeyboardTracking(false);
    m_page->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_page->setAlignment(Qt::AlignRight);
    m_pages = new QLabel(this);
    m_pages->setObjectName(QStringLiteral("LPages"));
    m_zoom = new QComboBox(this);
    m_zoom->setObjectName(QStringLiteral("CBZoom"));
    m_zoom->setEditable(true);
    // Typed values are not added to the list; applyZoomText parses them instead.
    m_zoom->setInsertPolicy(QComboBox::NoInsert);
    for (int z : {25, 50, 75, 100, 150, 200, 300, 400})
        m_zoom->addItem(QStringLiteral("%1 %").arg(z));
    m_zoom->setMinimumContentsLength(6);

    // The template editor, hidden until "Designer..." opens it.
    m_editorPane = new QWidget(this);
    m_editorPane->setObjectName(QStringLiteral("PanelDesigner"));
    m_editor = new QsciScintilla(m_editorPane);
    m_editor->setObjectName(QStringLiteral("EditTemplate"));
    auto *lexer = new QsciLexerXML(m_editor);
    lexer->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLexer(lexer);
    m_editor->setUtf8(true);
    m_editor->setMarginLineNumbers(0, true);
    m_editor->setMarginWidth(0, QStringLiteral("0000"));
    m_editor->setAutoIndent(true);
    m_editor->setIndentationsUseTabs(false);
    m_editor->setIndentationWidth(2);
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
    auto *editorBar = new QToolBar(m_editorPane);
    editorBar->setObjectName(QStringLiteral("TBDesigner"));
    editorBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *save = editorBar->addAction(QIcon::fromTheme(QStringLiteral("document-save")), tr("&Save and refresh"));
    save->setObjectName(QStringLiteral("ActionDesignerSave"));
    save->setShortcut(QKeySequence::Save);
    // The shortcut works only while focus is inside the editor pane, which is why the action is
    // also added to the pane below.
    save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction *saveAs = editorBar->addAction(QIcon::fromTheme(QStringLiteral("document-save-as")), tr("Save &as..."));
    saveAs->setObjectName(QStringLiteral("ActionDesignerSaveAs"));
    QAction *closeEditor = editorBar->addAction(QIcon::fromTheme(QStringLiteral("window-close")), tr("Close editor"));
    closeEditor->setObjectName(QStringLiteral("ActionDesignerClose"));
    m_editorPane->addAction(save);
    auto *editorLayout = new QVBoxLayout(m_editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(2);
    editorLayout->addWidget(editorBar);
    editorLayout->addWidget(m_editor, 1);
    m_editorPane->hide();
    connect(save, &QAction::triggered, this, [this] { SaveDesigner(); });
    connect(saveAs, &QAction::triggered, this, [this] { SaveDesignerAs(); });
    // The editor closes only after its edits have been saved or dropped; Cancel keeps it open.
    connect(closeEditor, &QAction::triggered, this, [this] {
        if (CheckSaveDesigner())
            m_editorPane->hide();
    });
    // The export and save paths call these members to choose a file name. When one is empty, those
    // paths behave as if the user cancelled.
    ChooseExportName = [this](const QString &suggested) {
        return QFileDialog::getSaveFileName(this, m_messages->at(MsgExportPdf), suggested, m_messages->at(MsgPdfFilter));
    };
    ChooseSaveName = [this](const QString &suggested) {
        // The suggested folder is created first, so the dialog can open inside it even when it
        // does not exist yet.
        QDir().mkpath(QFileInfo(suggested).absolutePath());
        return QFileDialog::getSaveFileName(this, m_messages->at(MsgSaveTemplate), suggested, m_messages->at(MsgTemplateFilter));
    };

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_list, 1);
    leftLayout->addWidget(m_include);
    leftLayout->addWidget(m_sortBy);
    m_rightSplit->setObjectName(QStringLiteral("SplitterDesigner"));
    m_rightSplit->addWidget(m_preview);
    m_rightSplit->addWidget(m_editorPane);
    m_rightSplit->setStretchFactor(0, 3);
    m_rightSplit->setStretchFactor(1, 2);
    m_split->setObjectName(QStringLiteral("Splitter1"));
    m_split->addWidget(left);
    m_split->addWidget(m_rightSplit);
    m_split->setStretchFactor(1, 1);
    m_split->setChildrenCollapsible(false);

    createActions();
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("TBPrint"));
    bar->setIconSize(QSize(20, 20));
    // An empty name adds a separator and "#page" places the page box and the page count. The zoom
    // box and zoom-in button come after the loop, so zoom out, the box and zoom in sit together.
    for (const char *name : {"ActionRefresh", "ActionLoad", "ActionDesigner", "ActionPrint", "ActionExportPdf", "", "ActionFirst",
                             "ActionPrev", "#page", "ActionNext", "ActionLast", "", "ActionFullPage", "ActionTwoPages",
                             "ActionPageWidth", "", "ActionZoomOut"}) {
        if (!*name) {
            bar->addSeparator();
        } else if (*name == '#') {
            bar->addWidget(m_page);
            bar->addWidget(m_pages);
        } else {
            // action finds these by object name, which works because createActions has already run
            // above.
            bar->addAction(action(QString::fromLatin1(name)));
        }
    }
    bar->addWidget(m_zoom);
    bar->addAction(action(QStringLiteral("ActionZoomIn")));
    layout->addWidget(bar);
    layout->addWidget(m_split, 1);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &PrintWin::onSelectionChanged);
    connect(m_include, &IncludegamFrame::stateChanged, this, [this] { Refresh(); });
    // Choosing the Advanced entry does not refresh here; the advanced window's finished signal
    // below refreshes once the fields are chosen.
    if (auto *order = m_sortBy->findChild<QComboBox *>(QStringLiteral("EOrderBy")))
        connect(order, &QComboBox::activated, this, [this](int index) {
            if (index != SortByFrame::Advanced)
                Refresh();
        });
    connect(m_sortBy->AdvancedWindow(), &QDialog::finished, this, [this] { Refresh(); });
    connect(m_preview, &ReportPreview::zoomChanged, this, [this] { showZoom(); });
    connect(m_preview, &ReportPreview::currentPageChanged, this, [this] { showPage(); });
    // Sets the preview only when the spin box differs from its current page; showPage blocks this
    // signal when it echoes the preview's page.
    connect(m_page, &QSpinBox::valueChanged, this, [this](int page) {
        if (page != m_preview->currentPage())
            m_preview->setCurrentPage(page);
    });
    connect(m_zoom->lineEdit(), &QLineEdit::returnPressed, this, &PrintWin::applyZoomText);
    connect(m_zoom, &QComboBox::activated, this, [this] { applyZoomText(); });
    // Wheel events over the preview's viewport go to eventFilter, which zooms or pages through
    // them.
    m_preview->view()->viewport()->installEventFilter(this);
    showPage();

    resize(900, 620);
}

PrintWin::~PrintWin()
{
    // The preview outlives the layout it shows (members go before child widgets).
    m_preview->setReport(nullptr);
}

void PrintWin::createActions()
{
    // Each action is created as a child of the dialog and added to it, so its shortcut works
    // anywhere in the window and action can find it. The tooltip is the text without the &
    // mnemonic and the "...".
    const auto add = [this](const char *name, const QString &text, const QKeySequence &key, const char *icon, auto slot) {
        auto *a = new QAction(QIcon::fromTheme(QString::fromLatin1(icon)), text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        a->setToolTip(QString(text).remove(u'&').remove(QLatin1String("...")));
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
    };
    add("ActionRefresh", tr("&Refresh"), QKeySequence(Qt::Key_F5), "view-refresh", [this] { Refresh(); });
    add("ActionLoad", tr("Load template..."), QKeySequence(Qt::CTRL | Qt::Key_O), "document-open", [this] { loadTemplate(); });
    add("ActionDesigner", tr("&Designer..."), QKeySequence(Qt::Key_F4), "document-edit", [this] { OpenDesigner(); });
    add("ActionPrint", tr("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P), "document-print", [this] { printReport(); });
    add("ActionExportPdf", tr("&Export to PDF..."), QKeySequence(), "document-export", [this] { exportPdf(); });
    add("ActionFirst", tr("First page"), QKeySequence(Qt::CTRL | Qt::Key_Home), "go-first", [this] { m_preview->setCurrentPage(1); });
    add("ActionPrev", tr("Previous page"), QKeySequence(Qt::Key_PageUp), "go-previous",
        [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    add("ActionNext", tr("Next page"), QKeySequence(Qt::Key_PageDown), "go-next",
        [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    add("ActionLast", tr("Last page"), QKeySequence(Qt::CTRL | Qt::Key_End), "go-last",
        [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    add("ActionFullPage", tr("Full page"), QKeySequence(), "zoom-fit-best", [this] {
        m_preview->setViewMode(ReportPreview::SinglePage);
        m_preview->fitInView();
        showZoom();
    });
    add("ActionTwoPages", tr("Two pages"), QKeySequence(), "view-pages-facing", [this] {
        m_preview->setViewMode(ReportPreview::FacingPages);
        m_preview->fitInView();
        showZoom();
    });
    add("ActionPageWidth", tr("Page width"), QKeySequence(), "zoom-fit-width", [this] {
        m_preview->setViewMode(ReportPreview::SinglePage);
        m_preview->fitToWidth();
        showZoom();
    });
    add("ActionZoomOut", tr("Zoom out"), QKeySequence(Qt::CTRL | Qt::Key_PageDown), "zoom-out",
        [this] { SetZoom(ParseZoom(m_zoom->currentText()) - 10); });
    add("ActionZoomIn", tr("Zoom in"), QKeySequence(Qt::CTRL | Qt::Key_PageUp), "zoom-in",
        [this] { SetZoom(ParseZoom(m_zoom->currentText()) + 10); });
    // Ctrl with plus and minus zoom too, as in most viewers.
    action(QStringLiteral("ActionZoomOut"))->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_PageDown), QKeySequence::ZoomOut});
    action(QStringLiteral("ActionZoomIn"))
        ->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_PageUp), QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    // Both stay disabled until Refresh has loaded a template.
    action(QStringLiteral("ActionPrint"))->setEnabled(false);
    action(QStringLiteral("ActionExportPdf"))->setEnabled(false);
}

QAction *PrintWin::action(const QString &name) const
{
    // Only direct children are searched, so the editor toolbar's actions, which are not children
    // of the dialog, are never returned.
    return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

QString PrintWin::messageWith(int index, const QString &value) const
{
    // Places `value` into the message's placeholder.
    return FillMessage(m_messages->at(index), {value});
}

void PrintWin::Show(const QString &catalogFileName, GameList *catalog)
{
    m_catalogFileName = catalogFileName;
    m_catalog = catalog;
    // The catalog is set before Refresh fills the print list from it. SetZoom(100) comes last, so
    // every Show opens at 100 percent.
    m_include->SetCatalog(catalog);
    fillTemplates();
    updateTitle();
    Refresh();
    SetZoom(100);
}

void PrintWin::fillTemplates()
{
    // With signals blocked, clearing and refilling the list triggers neither onSelectionChanged
    // nor Refresh, and the list is left with no selection for callers to restore.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const ReportTemplateFile &f : ListReportTemplates(templatesFolder(), UserReportFolder())) {
        auto *item = new QTreeWidgetItem(m_list, {f.name});
        item->setData(0, Qt::UserRole, f.path);
        item->setToolTip(0, f.path);
    }
    m_list->resizeColumnToContents(0);
}

QTreeWidgetItem *PrintWin::selectedItem() const
{
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    // The list allows a single selection, so the first item is the only one.
    return items.isEmpty() ? nullptr : items.first();
}

void PrintWin::updateTitle()
{
    const QTreeWidgetItem *item = selectedItem();
    setWindowTitle(messageWith(MsgTitle, item ? item->data(0, Qt::UserRole).toString() : m_messages->at(MsgNoFile)));
}

void PrintWin::onSelectionChanged()
{
    // m_switching is set while the selection is changed from code, so those changes neither ask
    // about edits nor refresh.
    if (m_switching)
        return;
    // The editor follows the list: pending edits are saved, dropped or keep the old choice.
    if (!m_editorPane->isHidden()) {
        const QTreeWidgetItem *item = selectedItem();
        const QString chosen = item ? item->data(0, Qt::UserRole).toString() : QString();
        if (chosen != m_editorFile) {
            // Cancel puts the selection back on the edited file, and the preview stays unchanged.
            if (!CheckSaveDesigner()) {
                m_switching = true;
                selectPath(m_editorFile);
                m_switching = false;
                return;
            }
            // Saving may have listed the edited template anew; the user's choice stands.
            m_switching = true;
            selectPath(chosen);
            m_switching = false;
            loadDesigner();
        }
    }
    updateTitle();
    Refresh();
}

void PrintWin::selectPath(const QString &path)
{
    const QSignalBlocker block(m_list);
    m_list->clearSelection();
    // The item whose path matches becomes current; with no match the selection stays empty.
    // Signals are blocked, so no refresh follows.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (QTreeWidgetItem *item = m_list->topLevelItem(i); item->data(0, Qt::UserRole).toString() == path)
            m_list->setCurrentItem(item);
}

void PrintWin::SelectTemplateFile(const QString &path)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == path) {
            // Reselecting an item that is already selected would emit nothing, so the preview is
            // refreshed directly. Otherwise the selection change triggers the refresh.
            if (item->isSelected())
                Refresh();
            else
                m_list->setCurrentItem(item);
            return;
        }
    }
    // A file not yet listed is added under its base name and then selected, which refreshes the
    // preview.
    m_list->setCurrentItem(addListed(path));
}

QTreeWidgetItem *PrintWin::addListed(const QString &path)
{
    // Paths are compared as exact strings, so the same file is listed once per spelling of its
    // path.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toString() == path)
            return m_list->topLevelItem(i);
    auto *item = new QTreeWidgetItem({QFileInfo(path).completeBaseName()});
    item->setData(0, Qt::UserRole, path);
    item->setToolTip(0, path);
    m_list->addTopLevelItem(item);
    return item;
}

void PrintWin::Refresh()
{
    // Refresh can trigger itself again, for example when clearing the selection after a failed
    // load reaches onSelectionChanged. This guard turns that nested call into a no-op.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // The zoom is read before the preview loses its report, so that it can be restored below.
    const int zoom = Zoom();
    BusyCursor busy;
    action(QStringLiteral("ActionPrint"))->setEnabled(false);
    action(QStringLiteral("ActionExportPdf"))->setEnabled(false);
    m_layoutTimer->stop();
    // The preview drops its pointer before m_layout is cleared, so it never draws a layout that is
    // being rebuilt.
    m_preview->setReport(nullptr);
    m_layout.Clear();
    // The print list is emptied first, so a failed load leaves no games behind.
    m_source.PrintList().Clear();

    bool loaded = false;
    if (QTreeWidgetItem *item = selectedItem()) {
        QString error;
        ReportTemplate report;
        if (ReadReportTemplate(item->data(0, Qt::UserRole).toString(), report, error)) {
            m_template = std::move(report);
            loaded = true;
        } else {
            // A template that cannot be read shows the error and is deselected, and the window
            // title falls back to no file.
            ShowError(messageWith(MsgLoadFailed, error));
            m_list->clearSelection();
            updateTitle();
        }
    }
    if (loaded) {
        if (m_catalog)
            m_source.Fill(*m_catalog, m_include->State());
        SortGames(m_source.PrintList(), m_sortBy->OrderIndex(), m_sortBy->AdvancedFields());
        // Groups follow the template's group fields, so SortGames must run before GroupPrintList.
        GroupPrintList(m_source.PrintList(), m_template.groupFields());
        m_source.SetCatalogFolder(m_catalogFileName.isEmpty() ? QString() : QFileInfo(m_catalogFileName).absolutePath());
        // The first pages at once; a large report's others while the user already reads them.
        m_layout.Start(m_template, m_source);
        // Continue returns true once the layout is done. Steps run until then or until at least
        // two pages exist, so the preview can open on the first pages.
        while (!m_layout.Continue(500) && m_layout.PageCount() < 2) {
        }
    }
    // A fitting zoom fits the new pages; a chosen one stays.
    if (m_preview->zoomMode() == ReportPreview::CustomZoom)
        SetZoom(zoom);
    // The preview is given the layout only when a template loaded; otherwise it shows no report.
    m_preview->setReport(loaded ? &m_layout : nullptr);
    showPage();
    // An unfinished layout is handed to the timer, which continues it between events.
    if (!m_layout.isComplete())
        m_layoutTimer->start();
    action(QStringLiteral("ActionPrint"))->setEnabled(loaded);
    action(QStringLiteral("ActionExportPdf"))->setEnabled(loaded);
    m_refreshing = false;
}

void PrintWin::showPage()
{
    const QSignalBlocker block(m_page);
    // When there are no pages, QSpinBox keeps 1 as its only value, because a maximum below the
    // minimum is raised to the minimum.
    m_page->setRange(1, m_preview->pageCount());
    m_page->setValue(m_preview->currentPage());
    const bool complete = m_layout.isComplete();
    // Until the layout is complete the total is unknown, so an ellipsis and the "laying out"
    // tooltip stand in for it.
    m_pages->setText(complete ? QStringLiteral(" / %1 ").arg(m_preview->pageCount()) : QStringLiteral(" / … "));
    m_pages->setToolTip(complete ? QString() : m_messages->at(MsgLayingOut));
}

void PrintWin::continueLayout()
{
    // Slices short enough that scrolling and typing go on while the report is laid out.
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    // Steps run until the layout is done or 25 milliseconds have passed. The preview and counts
    // then update, and the timer is started again if work remains.
    while (!(done = m_layout.Continue(500)) && clock.elapsed() < 25) {
    }
    m_preview->updatePages();
    showPage();
    if (!done)
        m_layoutTimer->start();
}

void PrintWin::finishLayout()
{
    if (m_layout.isComplete())
        return;
    m_layoutTimer->stop();
    BusyCursor busy;
    // Larger steps are used here because the user waits under a busy cursor and nothing needs to
    // stay responsive.
    while (!m_layout.Continue(5000)) {
    }
    m_preview->updatePages();
    showPage();
}

QString PrintWin::JobTitle() const
{
    const QTreeWidgetItem *item = selectedItem();
    return PrintJobTitle(m_catalogFileName, item ? item->text(0) : QString());
}

void PrintWin::printReport()
{
    // Nothing has been prepared when no template is loaded.
    if (!m_layout.isPrepared())
        return;
    finishLayout();
    QAction *print = action(QStringLiteral("ActionPrint"));
    // The action stays disabled while the print dialog is open, so its shortcut cannot open a
    // second one.
    print->setEnabled(false);
    m_printer->setDocName(JobTitle());
    // The printer takes the report's page settings before the dialog shows them.
    m_layout.ApplyPageLayout(*m_printer);
    QPrintDialog dialog(m_printer.get(), this);
    // The page count is final here because finishLayout ran above.
    dialog.setMinMax(1, m_layout.PageCount());
    if (dialog.exec() == QDialog::Accepted) {
        BusyCursor busy;
        m_printer->setDocName(JobTitle());
        m_layout.Print(*m_printer);
    }
    print->setEnabled(true);
}

void PrintWin::exportPdf()
{
    if (!m_layout.isPrepared())
        return;
    finishLayout();
    const QTreeWidgetItem *item = selectedItem();
    // The PDF goes next to the catalog, or to the home folder when there is none; the trailing
    // slash makes absolutePath return the home folder itself. The file is named after the
    // template, made valid by ValidFileName.
    const QString suggested = QFileInfo(m_catalogFileName.isEmpty() ? QDir::homePath() + u'/' : m_catalogFileName).absolutePath()
                              + u'/' + ValidFileName(item ? item->text(0) : QStringLiteral("report")) + QStringLiteral(".pdf");
    QString path = ChooseExportName ? ChooseExportName(suggested) : QString();
    if (path.isEmpty())
        return;
    // ".pdf" is added only when the chosen name has no suffix at all.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // A non-empty text from CatalogOutputConflict is shown as an error, and nothing is written.
    if (const QString conflict = CatalogOutputConflict(path, m_catalogFileName); !conflict.isEmpty()) {
        ShowError(conflict);
        return;
    }
    BusyCursor busy;
    QString error;
    if (!WriteLayoutPdf(m_layout, path, error, JobTitle()))
        ShowError(error);
}

void PrintWin::loadTemplate()
{
    // The open dialog starts in the shipped template folder. A chosen file joins the list if it is
    // not there yet.
    const QString path = QFileDialog::getOpenFileName(this, m_messages->at(MsgLoadTemplate), templatesFolder(),
                                                      m_messages->at(MsgTemplateFilter));
    if (!path.isEmpty())
        SelectTemplateFile(path);
}

int PrintWin::ParseZoom(const QString &text)
{
    qsizetype n = 0;
    // Only leading ASCII digits count. "150 %" gives 150, while "" or "abc" gives 100. At most six
    // digits are converted, so toInt cannot overflow. A result below 1 becomes 1, so "0 %" gives
    // 1.
    while (n < text.size() && text.at(n).isDigit() && text.at(n).unicode() < 128)
        ++n;
    if (n == 0)
        return 100;
    bool ok = false;
    const int value = text.left(qMin<qsizetype>(n, 6)).toInt(&ok);
    return ok ? qMax(1, value) : 100;
}

int PrintWin::Zoom() const
{
    // Converts the preview's factor to a whole percentage, at least 1.
    return qMax(1, qRound(m_preview->zoomFactor() * 100));
}

void PrintWin::SetZoom(int percent)
{
    m_preview->setZoomFactor(qMax(1, percent) / 100.0);
    showZoom();
}

void PrintWin::applyZoomText()
{
    SetZoom(ParseZoom(m_zoom->currentText()));
}

void PrintWin::showZoom()
{
    // Shows the zoom the preview actually applied, which also replaces whatever the user typed.
    m_zoom->setEditText(QStringLiteral("%1 %").arg(Zoom()));
}

bool PrintWin::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // One notch is 120 units. Smaller deltas, as from fine-grained devices, give zero notches
        // and do nothing.
        const int notches = wheel->angleDelta().y() / 120;
        if (wheel->modifiers() == Qt::ControlModifier) {
            // Ctrl with the wheel zooms 10 percent per notch. The event is consumed even when it
            // adds up to no notch.
            if (notches != 0)
                SetZoom(ParseZoom(m_zoom->currentText()) + 10 * notches);
            return true;
        }
        if (wheel->modifiers() == Qt::NoModifier) {
            QScrollBar *bar = m_preview->view()->verticalScrollBar();
            // The plain wheel scrolls one page step per notch, and turning it away from the user
            // scrolls up. Other modifier combinations fall through to the default handling.
            bar->setValue(bar->value() - notches * bar->pageStep());
            return true;
        }
    }
    return BaseDlg::eventFilter(watched, event);
}

void PrintWin::OpenDesigner()
{
    // Opening the editor again while it is shown first asks about pending edits, and Cancel leaves
    // it as it is.
    if (!m_editorPane->isHidden() && !CheckSaveDesigner())
        return;
    loadDesigner();
    if (m_editorPane->isHidden()) {
        m_editorPane->show();
        const int total = m_rightSplit->width();
        // The split is halved only when the pane was hidden; reloading into a visible pane keeps
        // the user's sizes.
        m_rightSplit->setSizes({total / 2, total - total / 2});
    }
    m_editor->setFocus();
}

void PrintWin::loadDesigner()
{
    const QTreeWidgetItem *item = selectedItem();
    // The editor follows the selected template, or the built-in skeleton when none is selected. A
    // file that cannot be opened also shows the skeleton but keeps its path in m_editorFile.
    m_editorFile = item ? item->data(0, Qt::UserRole).toString() : QString();
    QString text = QString::fromUtf8(kNewTemplate);
    if (!m_editorFile.isEmpty()) {
        QFile file(m_editorFile);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    m_editor->setText(text);
    // Freshly loaded text counts as unmodified, so only the user's edits trigger the save
    // question.
    m_editor->setModified(false);
}

bool PrintWin::DesignerModified() const
{
    // A hidden editor never counts as modified, whatever its document holds.
    return !m_editorPane->isHidden() && m_editor->isModified();
}

bool PrintWin::CheckSaveDesigner()
{
    if (!DesignerModified())
        return true;
    const QString name = m_editorFile.isEmpty() ? m_messages->at(MsgNoFile) : QFileInfo(m_editorFile).completeBaseName();
    // The cases follow the button order. 1 saves and returns whether saving succeeded, 2 drops the
    // edits, and any other result, Cancel included, refuses.
    switch (MessageBox(messageWith(MsgAskSave, name), MsgConfirmation, {BtnYes, BtnNo, BtnCancel})) {
    case 1:
        return SaveDesigner();
    case 2:
        // The edits are marked unmodified, so checks that follow on the same path do not ask
        // again.
        m_editor->setModified(false);
        return true;
    default:
        return false;
    }
}

bool PrintWin::SaveDesigner()
{
    if (m_editorFile.isEmpty())
        return SaveDesignerAs();
    // ReportSaveTarget chooses where the file is written from its path and from the shipped and
    // user folders. writeDesigner then adopts that path as m_editorFile.
    return writeDesigner(ReportSaveTarget(m_editorFile, templatesFolder(), UserReportFolder()));
}

bool PrintWin::SaveDesignerAs()
{
    // The suggestion is placed in the user's report folder, named after the edited file or "New
    // report.vgr".
    const QString suggested = QDir(UserReportFolder()).filePath(m_editorFile.isEmpty() ? QStringLiteral("New report.vgr") : QFileInfo(m_editorFile).fileName());
    QString path = ChooseSaveName ? ChooseSaveName(suggested) : QString();
    if (path.isEmpty())
        return false;
    // ".vgr" is added only when the chosen name has no suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".vgr");
    return writeDesigner(ReportSaveTarget(path, templatesFolder(), UserReportFolder()));
}

bool PrintWin::writeDesigner(const QString &path)
{
    // A path that conflicts with the open catalog file is refused before anything is checked or
    // written.
    if (const QString conflict = CatalogOutputConflict(path, m_catalogFileName); !conflict.isEmpty()) {
        ShowError(FillMessage(messageWith(MsgSaveFailed, path), {conflict}));
        return false;
    }
    // A template that does not read back is never written, least of all over a working one.
    const QByteArray bytes = m_editor->text().toUtf8();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    ReportTemplate check;
    QString error;
    // The text is parsed from memory as a template. If parsing fails, the user sees the reason and
    // the target file is never touched.
    if (!ReadReportTemplate(buffer, check, error)) {
        ShowError(messageWith(MsgInvalid, error));
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing template intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowError(FillMessage(messageWith(MsgSaveFailed, path), {FileErrorText(file)}));
        return false;
    }
    m_editorFile = path;
    m_editor->setModified(false);
    // A user's copy of a shipped template takes its place in the list; templates loaded from
    // elsewhere stay listed.
    QStringList elsewhere;
    // The prefix ends in a slash, so a sibling folder whose name merely begins the same way is not
    // counted as the shipped folder.
    const QString folder = QFileInfo(templatesFolder()).absoluteFilePath() + u'/';
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (const QString listed = m_list->topLevelItem(i)->data(0, Qt::UserRole).toString(); !QFileInfo(listed).absoluteFilePath().startsWith(folder))
            elsewhere << listed;
    // Rebuilding with m_switching set keeps the list from asking or refreshing. SelectTemplateFile
    // then selects the saved file, which refreshes the preview with the new text.
    m_switching = true;
    fillTemplates();
    for (const QString &other : std::as_const(elsewhere))
        addListed(other);
    m_switching = false;
    SelectTemplateFile(path);
    updateTitle();
    return true;
}

void PrintWin::done(int result)
{
    // Closing the window asks about unsaved edits first, and Cancel keeps the window open.
    if (!CheckSaveDesigner())
        return;
    BaseDlg::done(result);
}

void PrintWin::TranslateWindow()
{
    BaseDlg::TranslateWindow();
    // The title and the counts were made from the English texts before the window was shown.
    m_include->SetCatalog(m_catalog);
    updateTitle();
}

void PrintWin::LoadOptions()
{
    const PrintKeys &k = settings().Print;
    restoreSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    // The template list gets its stored width, and the preview side gets the rest, at least 100
    // pixels.
    m_split->setSizes({k.ReportsListWidth, qMax(100, width() - k.ReportsListWidth)});
    m_sortBy->SetOrderIndex(k.Sort.Order);
    m_sortBy->SetAdvancedFields(DisplayFieldNames(k.Sort.Fields), {Awards, Description, Comments});
    m_include->SetState(k.Includegam);
}

void PrintWin::SaveOptions()
{
    PrintKeys &k = settings().Print;
    storeSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    // If the splitter reports no sizes, the stored width is kept.
    k.ReportsListWidth = m_split->sizes().value(0, k.ReportsListWidth);
    k.Sort.Order = m_sortBy->OrderIndex();
    k.Sort.Fields = StoredFieldNames(m_sortBy->AdvancedFields());
    k.Includegam = m_include->State();
}

} // namespace vgc
