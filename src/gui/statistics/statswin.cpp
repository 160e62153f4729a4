/*
 * Builds the Statistics dialog. The left side holds a category list and a game filter; the right
 * side holds a toolbar and a two-page stack that shows either a totals table or a chart. Any
 * change of category, filter or option action calls Recompute, which first enables the commands
 * that suit the category and then fills the totals rows or builds a new chart from the counts.
 * makeAction creates the actions and stores them in a hash by object name, and the rest of the
 * code reaches them through command() with the same names.
 */
#include "gui/statistics/statswin.h"

#include "browse/statistics.h"
#include "catalog/catalogdocument.h"
#include "catalog/gamelist.h"
#include "charts/statschart.h"
#include "gui/common/commandaction.h"
#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/dialogs/messagewin.h"
#include "gui/numbering/includegamframe.h"
#include "settings/settings.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vgc {

namespace {

// Indexes into m_messages, in the same order as the three strings given to the MessageList in the
// constructor.
enum : int { MsgNone = 0, MsgSaveChart, MsgCannotSave };

// File types of the save dialog, in the order of its filters.
const char *const kSuffixes[] = {"png", "bmp", "svg"};

} // namespace

StatsWin::StatsWin(GameList *catalog, const QString &catalogPath, QWidget *parent)
    : BaseDlg(parent)
    , m_catalog(catalog)
    , m_catalogPath(catalogPath)
    , m_messages(new MessageList(this, {tr("< none >"), tr("Save chart"), tr("Unable to save the chart to \"%s\":")}))
    , m_categories(new QListWidget(this))
    , m_include(new IncludegamFrame(this))
    , m_pages(new QStackedWidget(this))
    , m_general(new QTreeWidget(this))
    , m_view(new QChartView(this))
{
    setObjectName(QStringLiteral("StatsWin"));
    setWindowTitle(tr("Statistics"));
    m_categories->setObjectName(QStringLiteral("lstCategories"));
    m_include->setObjectName(QStringLiteral("IncGames"));
    m_pages->setObjectName(QStringLiteral("Pages"));
    m_general->setObjectName(QStringLiteral("lstGeneral"));
    m_view->setObjectName(QStringLiteral("Chart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setMinimumSize(300, 250);

    // Row c of the list is category c, so Category() can return the current row unchanged.
    for (int c = 0; c < StatsCategoryCount; ++c)
        m_categories->addItem(StatsCategoryCaption(c));
    // The category names are also the chart titles.
    m_categories->setProperty("translateItems", true);
    m_general->setProperty("translateItems", true);
    m_categories->setCurrentRow(0);
    m_include->SetCatalog(catalog);

    m_general->setColumnCount(2);
    m_general->setHeaderLabels({tr("Item"), tr("Value")});
    m_general->setRootIsDecorated(false);
    m_general->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_general->header()->setStretchLastSection(false);
    // Two rows whose order matters: showTotals writes games into top-level item 0 and disks into
    // item 1.
    for (const QString &caption : {tr("Total number of games"), tr("Total number of disks/media")})
        (new QTreeWidgetItem(m_general, {caption, QString()}))->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // Page order is not used; showTotals and showChart switch with setCurrentWidget.
    m_pages->addWidget(m_general);
    m_pages->addWidget(m_view);

    // The last argument makes the action checkable: the six chart options toggle, and the commands
    // and the Options holder do not.
    QAction *saveAs = makeAction("ActionSaveAs", tr("Save as..."), QStringLiteral("Ctrl+S"), tr("Save as...|Save picture to a file"), false);
    QAction *copy = makeAction("ActionCopy", tr("Copy"), QString(), tr("Copy|Copy picture to clipboard"), false);
    QAction *copyBmp = makeAction("ActionCopyBMP", tr("As Bitmap"), QStringLiteral("Ctrl+Shift+C"),
                                  tr("Copy as Bitmap|Copy picture to clipboard as bitmap"), false);
    QAction *legend = makeAction("ActionOptionsLegend", tr("Legend"), QString(), tr("Display legend|Display the legend on the right of the chart"), true);
    QAction *labels = makeAction("ActionOptionsLabels", tr("Labels"), QString(), tr("Display labels|Display labels on the chart"), true);
    QAction *empty = makeAction("ActionOptionsEmpty", tr("Empty months"), QString(),
                                tr("Display empty months|Display months where total is zero on the chart"), true);
    QAction *group = makeAction("ActionOptionsGroup", tr("Group values"), QString(),
                                tr("Group values|Chart: Group values using intervals; Pie: Group smaller values together"), true);
    QAction *orientation = makeAction("ActionOptionsOrientation", tr("Orientation"), QString(),
                                      tr("Change Bars Orientation|Change Bar Charts orientation horizontally/vertically"), true);
    QAction *bars = makeAction("ActionOptionsBars", tr("Bars"), QString(), tr("Display as bars|Display the values as a bar chart instead of a pie"), true);
    QAction *options = makeAction("ActionOptions", tr("&Options"), QString(), QString(), false);
    saveAs->setIcon(QIcon::fromTheme(QStringLiteral("document-save-as")));
    copy->setIcon(QIcon::fromTheme(QStringLiteral("edit-copy")));

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolbarChart"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    bar->addAction(saveAs);
    auto *copyMenu = new QMenu(this);
    copyMenu->setObjectName(QStringLiteral("PopupCopy"));
    copyMenu->addAction(copyBmp);
    copy->setMenu(copyMenu);
    bar->addAction(copy);
    // With MenuButtonPopup, a click on the button copies and its arrow opens the menu with "As
    // Bitmap"; both actions run CopyBitmap.
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(copy)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    auto *optionsMenu = new QMenu(this);
    optionsMenu->setObjectName(QStringLiteral("PopupOptions"));
    optionsMenu->addActions({legend, labels, empty, group, orientation, bars});
    options->setMenu(optionsMenu);
    bar->addAction(options);
    // InstantPopup makes the whole Options button open its menu, since the Options action itself
    // has no handler.
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(options)))
        b->setPopupMode(QToolButton::InstantPopup);

    auto *left = new QWidget(this);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_categories, 1);
    leftLayout->addWidget(m_include);
    auto *right = new QWidget(this);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(bar);
    rightLayout->addWidget(m_pages, 1);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    splitter->setSizes({190, 560});
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    setHelpContext(1050);
    QPushButton *help = setupButton(1, tr("&Help"));
    setupButton(2, tr("Close"), QDialog::Accepted, true);
    connect(help, &QPushButton::clicked, this, [this] { ShowHelp(helpContext()); });

    connect(saveAs, &QAction::triggered, this, &StatsWin::SaveAs);
    connect(copy, &QAction::triggered, this, &StatsWin::CopyBitmap);
    connect(copyBmp, &QAction::triggered, this, &StatsWin::CopyBitmap);
    // Every source of change recomputes: a row change, a filter change, or triggering any option.
    // Calling setChecked from code does not emit triggered.
    connect(m_categories, &QListWidget::currentRowChanged, this, &StatsWin::Recompute);
    connect(m_include, &IncludegamFrame::stateChanged, this, &StatsWin::Recompute);
    for (QAction *a : {legend, labels, empty, group, orientation, bars})
        connect(a, &QAction::triggered, this, &StatsWin::Recompute);
    resize(750, 550);
}

QAction *StatsWin::makeAction(const char *name, const QString &caption, const QString &key, const QString &hint, bool checkable)
{
    // The action is stored under its object name, so command() must be called with the same name
    // string, for example "ActionOptionsBars".
    QAction *a = MakeCommandAction(this, QLatin1String(name), caption, QKeySequence(key), hint);
    a->setCheckable(checkable);
    m_actions.insert(a->objectName(), a);
    return a;
}

QAction *StatsWin::command(const QString &name) const
{
    // Returns null for a name that was never made; QHash::value gives a default-constructed
    // pointer.
    return m_actions.value(name);
}

int StatsWin::Category() const
{
    // currentRow is -1 when no row is current; that case is mapped to 0, the first category.
    return std::max(0, m_categories->currentRow());
}

void StatsWin::SetCategory(int category)
{
    // Out-of-range values are clamped to the first or last category. Recompute follows only if the
    // row actually changes, through currentRowChanged.
    m_categories->setCurrentRow(std::clamp(category, 0, int(StatsCategoryCount) - 1));
}

void StatsWin::updateStates()
{
    const int c = Category();
    // The general category shows the totals table, so every chart-only command is disabled there.
    const bool chart = c != StatsGeneral;
    command(QStringLiteral("ActionOptions"))->setEnabled(chart);
    command(QStringLiteral("ActionOptionsLegend"))->setEnabled(chart);
    const bool pie = chart && !IsBarCategory(c);
    command(QStringLiteral("ActionOptionsBars"))->setEnabled(pie);
    // Labels apply only to pies: enabled only for a non-bar category while Bars is unchecked.
    // Checking Bars triggers Recompute, which runs this again and disables Labels.
    command(QStringLiteral("ActionOptionsLabels"))->setEnabled(pie && !command(QStringLiteral("ActionOptionsBars"))->isChecked());
    command(QStringLiteral("ActionOptionsEmpty"))->setEnabled(c == StatsAdditions);
    command(QStringLiteral("ActionOptionsGroup"))->setEnabled(c == StatsYears);
    for (const char *name : {"ActionSaveAs", "ActionCopy", "ActionCopyBMP"})
        command(QString::fromLatin1(name))->setEnabled(chart);
}

void StatsWin::Recompute()
{
    // Without a catalog nothing is computed and the current page stays as it is.
    if (!m_catalog)
        return;
    // The busy cursor lasts until the totals or the chart are built, when busy goes out of scope.
    BusyCursor busy;
    updateStates();
    const int c = Category();
    if (c == StatsGeneral)
        showTotals();
    else
        showChart(c);
}

void StatsWin::showTotals()
{
    const StatsTotals t = ComputeTotals(*m_catalog, m_include->State());
    m_general->topLevelItem(0)->setText(1, QString::number(t.games));
    m_general->topLevelItem(1)->setText(1, QString::number(t.disks));
    m_pages->setCurrentWidget(m_general);
}

void StatsWin::showChart(int category)
{
    StatsOptions o;
    o.state = m_include->State();
    o.emptyMonths = command(QStringLiteral("ActionOptionsEmpty"))->isChecked();
    o.groupValues = command(QStringLiteral("ActionOptionsGroup"))->isChecked();
    // The translated "< none >" text goes to ComputeStats with the filter state and the two
    // counting options.
    o.none = m_messages->at(MsgNone);
    ChartOptions co;
    co.legend = command(QStringLiteral("ActionOptionsLegend"))->isChecked();
    co.labels = command(QStringLiteral("ActionOptionsLabels"))->isChecked();
    co.horizontal = command(QStringLiteral("ActionOptionsOrientation"))->isChecked();
    co.bars = command(QStringLiteral("ActionOptionsBars"))->isChecked();
    co.seriesName = m_categories->item(category)->text();
    const QString title = StatsChartTitle(m_categories->item(category)->text(), m_catalogPath);
    // Keeps the previous chart because QChartView releases ownership of a replaced chart without
    // deleting it; it is deleted only after the new chart is installed.
    QChart *old = m_view->chart();
    m_view->setChart(BuildStatsChart(category, ComputeStats(*m_catalog, category, o), title, co));
    delete old;
    m_pages->setCurrentWidget(m_view);
}

bool StatsWin::SaveChart(const QString &file)
{
    // When the output would conflict with the catalog, SaveChartView is not called and the
    // conflict text becomes the error shown.
    QString error = CatalogOutputConflict(file, m_catalogPath);
    if (error.isEmpty() && SaveChartView(m_view, file, error))
        return true;
    // The "%s" in the message is replaced with the path and the error is appended, for example
    // Unable to save the chart to "/tmp/a.png": followed by the error.
    MessageBox(m_messages->at(MsgCannotSave).replace(QLatin1String("%s"), file) + u' ' + error, MsgError, {BtnOk});
    return false;
}

void StatsWin::SaveAs()
{
    // The totals page has no chart to save.
    if (Category() == StatsGeneral)
        return;
    Folder &folder = settings().Folders[FolderGraphic];
    QFileDialog dialog(this, m_messages->at(MsgSaveChart), folder.GetPath());
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({tr("PNG (*.png)"), tr("Bitmap (*.bmp)"), tr("SVG (*.svg)")});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    // Choosing another type changes the typed name's extension with it.
    connect(&dialog, &QFileDialog::filterSelected, this, [&dialog](const QString &filter) {
        const qsizetype index = dialog.nameFilters().indexOf(filter);
        // A filter text that is not in the list changes nothing.
        if (index < 0)
            return;
        const QString suffix = QString::fromLatin1(kSuffixes[index]);
        dialog.setDefaultSuffix(suffix);
        const QFileInfo chosen(dialog.selectedFiles().value(0));
        // Leaves the selection alone when nothing is chosen, when a folder is chosen, or when the
        // name has no base part.
        if (!chosen.filePath().isEmpty() && !chosen.isDir() && !chosen.completeBaseName().isEmpty())
            dialog.selectFile(chosen.dir().filePath(chosen.completeBaseName() + u'.' + suffix));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().first();
    // The folder of the saved file is stored with a trailing slash as the last used graphics
    // folder.
    folder.SetLastUsed(QFileInfo(file).absolutePath() + u'/');
    SaveChart(file);
}

void StatsWin::CopyBitmap()
{
    if (Category() != StatsGeneral)
        QApplication::clipboard()->setImage(ChartImage(m_view));
}

void StatsWin::LoadOptions()
{
    const StatisticsKeys &k = settings().Statistics;
    restoreSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    command(QStringLiteral("ActionOptionsLegend"))->setChecked(k.Legend);
    command(QStringLiteral("ActionOptionsLabels"))->setChecked(k.Labels);
    command(QStringLiteral("ActionOptionsEmpty"))->setChecked(k.EmptyMonths);
    command(QStringLiteral("ActionOptionsGroup"))->setChecked(k.GroupValues);
    command(QStringLiteral("ActionOptionsOrientation"))->setChecked(k.Orientation);
    {
        // Blocks stateChanged so that SetState does not start a Recompute of its own; the single
        // Recompute below runs after all options are set.
        const QSignalBlocker block(m_include);
        m_include->SetState(k.Includegam);
    }
    Recompute();
}

void StatsWin::SaveOptions()
{
    StatisticsKeys &k = settings().Statistics;
    // Writes back the same settings that LoadOptions reads, from the current action states and
    // filter state.
    storeSize(k.WindowWidth, k.WindowHeight, k.WindowState);
    k.Legend = command(QStringLiteral("ActionOptionsLegend"))->isChecked();
    k.Labels = command(QStringLiteral("ActionOptionsLabels"))->isChecked();
    k.EmptyMonths = command(QStringLiteral("ActionOptionsEmpty"))->isChecked();
    k.GroupValues = command(QStringLiteral("ActionOptionsGroup"))->isChecked();
    k.Orientation = command(QStringLiteral("ActionOptionsOrientation"))->isChecked();
    k.Includegam = m_include->State();
}

void Statistics(GameList *catalog, const QString &catalogPath, QWidget *parent)
{
    // Without a catalog no window is created.
    if (!catalog)
        return;
    StatsWin *win = nullptr;
    {
        // The busy cursor covers only construction and is restored before the modal loop starts.
        BusyCursor busy;
        win = new StatsWin(catalog, catalogPath, parent);
    }
    win->exec();
    // The window is deleted after exec returns, whatever the result.
    delete win;
}

} // namespace vgc
