#include "gui/list/gamelistview.h"

#include "browse/columnlayout.h"
#include "gui/list/gamelistmodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

namespace vgc {

namespace {

// Leaves the caption of a group row in grid mode to the view, which draws it across the row.
class GroupCaptionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Clears the text only for group rows in grid mode; drawRow paints that caption itself across
    // the row.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto *model = qobject_cast<const GameListModel *>(index.model());
        if (model && model->gridMode() && model->rows().row(model->rowId(index)).isGroup())
            option->text.clear();
    }
};

// The right padding keeps the sort arrow off right-aligned captions.
const QString kFlatHeader = QStringLiteral(
    "QHeaderView { background: palette(base); border: none; }"
    "QHeaderView::section { background: palette(base); color: palette(text); border: none;"
    " border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); padding: 2px 12px 2px 4px; }"
    "QHeaderView::section:hover { background: palette(alternate-base); }");

// Style sheet of the list's scroll bars; empty keeps the style's own bars.
QString scrollBarSheet(bool flat, bool enhanced, int extent)
{
    // When neither option is on, the result is empty and the style's own bars are used.
    if (!flat && !enhanced)
        return QString();
    // Enhanced bars are 6 px wider than the style's extent, so an extent of 16 gives 22.
    const QString size = QString::number(enhanced ? extent + 6 : extent);
    const QString geometry = QStringLiteral("QScrollBar:vertical { width: %1px; } QScrollBar:horizontal { height: %1px; }").arg(size);
    // Given a border and a background, the bar keeps the style's arrows and handle on a groove that shows.
    if (!flat)
        return geometry + QStringLiteral("QScrollBar { border: 1px solid palette(mid); background: palette(midlight); }");
    // Flat: no arrow buttons, a plain handle; the enhanced groove is tinted.
    return geometry
        + QStringLiteral("QScrollBar { border: none; margin: 0px; background: %1; }"
                         "QScrollBar::handle { background: palette(mid); border: none; }"
                         "QScrollBar::handle:vertical { min-height: 24px; margin: 2px; }"
                         "QScrollBar::handle:horizontal { min-width: 24px; margin: 2px; }"
                         "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: palette(dark); }"
                         "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0px; height: 0px; }"
                         "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
              .arg(enhanced ? QStringLiteral("palette(midlight)") : QStringLiteral("palette(base)"));
}

} // namespace

// Works with a GameListModel set through setListModel. Header clicks become sortRequested; Space,
// Delete and the keypad keys become requests or expand/collapse; and selection changes become one
// selectionSettled after 100 ms without change. In list mode the title column fills the viewport.
// In grid mode group captions are drawn across the row, and the order, width and visibility of the
// sections can be saved as text and applied again. Soft borders and enhanced scroll bars both go
// through applyScrollBars.
GameListView::GameListView(QWidget *parent)
    : QTreeView(parent)
    , m_settle(new QTimer(this))
{
    setObjectName(QStringLiteral("ListView1"));
    setAccessibleName(tr("Games"));
    setItemDelegate(new GroupCaptionDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setUniformRowHeights(true);
    setIndentation(16);
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view never sorts itself; header clicks leave as sortRequested and the rows are sorted
    // elsewhere.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setStretchLastSection(false);
    m_settle->setSingleShot(true);
    // Single shot, restarted on every selection change, so a burst of changes ends in one
    // selectionSettled.
    m_settle->setInterval(100);
    connect(m_settle, &QTimer::timeout, this, &GameListView::selectionSettled);
    // The header has already flipped its indicator when it reports the click, so the direction
    // comes from the order the rows are in.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!m_model)
            return;
        const ListQuery &sorted = m_model->rows().query();
        // Descending only when the section clicked is the one already sorted ascending. Sorted
        // ascending on 3, a click on 3 gives descending; a click on 5 gives ascending.
        const bool descending = sorted.sortSection == section && !sorted.descending;
        header()->setSortIndicator(section, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        emit sortRequested(section, descending);
    });
    // Collapsing a group deselects its games.
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &group) {
        if (!m_model)
            return;
        // All the group's rows are deselected as whole rows, from its first child to its last.
        const int n = m_model->rowCount(group);
        if (n > 0)
            selectionModel()->select(QItemSelection(m_model->index(0, 0, group), m_model->index(n - 1, 0, group)),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    });
}

void GameListView::setListModel(GameListModel *model)
{
    // Kept with its own type for the model's queries on rows and columns.
    m_model = model;
    setModel(model);
}

void GameListView::setupColumns(bool gridMode, bool numberColumn, int sortSection, bool descending)
{
    m_grid = gridMode;
    QHeaderView *h = header();
    h->setSectionsMovable(gridMode);
    setTreePosition(m_model ? m_model->treeColumn() : 1);
    if (gridMode) {
        // Grid mode hides Nr and Title. The first grid section is 70 px wide, the next 220 px and
        // every other one 110 px.
        setColumnHidden(0, true);
        setColumnHidden(1, true);
        for (int s = GridFirstSection; s < m_model->columnCount(); ++s) {
            setColumnHidden(s, false);
            h->resizeSection(s, s == GridFirstSection ? 70 : (s == GridFirstSection + 1 ? 220 : 110));
        }
        h->setSectionResizeMode(QHeaderView::Interactive);
    } else {
        setColumnHidden(0, !numberColumn);
        setColumnHidden(1, false);
        h->setSectionResizeMode(0, QHeaderView::Interactive);
        // Title is Fixed because fitTitleColumn sets its width from the viewport.
        h->setSectionResizeMode(1, QHeaderView::Fixed);
        h->resizeSection(0, 40);
        // Sections keep their order in list mode.
        for (int s = 0; s < h->count(); ++s)
            if (h->visualIndex(s) != s)
                h->moveSection(h->visualIndex(s), s);
    }
    h->setSortIndicator(sortSection, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    applyScrollBars();
}

void GameListView::finishRebuild()
{
    if (!m_model)
        return;
    // Restores each group's stored expanded state, and notes whether any group exists, since
    // groups add a level of indent in grid mode.
    const int n = m_model->rowCount();
    bool grouped = false;
    for (int i = 0; i < n; ++i) {
        const QModelIndex idx = m_model->index(i, 0);
        const ListRow &row = m_model->rows().row(m_model->rowId(idx));
        if (!row.isGroup())
            continue;
        grouped = true;
        if (row.expanded)
            setExpanded(idx, true);
    }
    fitNumberColumn(grouped);
}

bool GameListView::isGridGroupRow(const QModelIndex &index) const
{
    return m_grid && m_model && index.isValid() && m_model->rows().row(m_model->rowId(index)).isGroup();
}

void GameListView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    if (!isGridGroupRow(index))
        return;
    // In grid mode the tree column is the narrow number column: the group's caption starts there
    // and runs on over the row's empty cells, as the title column gives it room in list mode.
    const QModelIndex tree = index.siblingAtColumn(m_model->treeColumn());
    // The caption runs from the tree column's cell to the right edge of the viewport, less the
    // focus frame margin and 1 px.
    QRect text = visualRect(tree);
    text.setRight(viewport()->width() - 1);
    text.adjust(style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1, 0, 0, 0);
    // Nothing is drawn when that span has no width left.
    if (text.width() <= 0)
        return;
    // The model gives group rows a bold font; without one, the view's font is used.
    QFont font = tree.data(Qt::FontRole).value<QFont>();
    if (tree.data(Qt::FontRole).isNull())
        font = this->font();
    const bool selected = selectionModel() && selectionModel()->isSelected(index);
    painter->save();
    painter->setFont(font);
    painter->setPen(option.palette.color(isEnabled() ? QPalette::Normal : QPalette::Disabled,
                                         selected ? QPalette::HighlightedText : QPalette::Text));
    const QString caption = tree.data(Qt::DisplayRole).toString();
    // A caption too long for the span is cut with an ellipsis at its right.
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font).elidedText(caption, Qt::ElideRight, text.width()));
    painter->restore();
}

void GameListView::fitNumberColumn(bool grouped)
{
    // The widest number, after the indent of its level and its check box, must stay readable.
    const int widest = m_model->rows().RowWithLargestNumber();
    // In grid mode the number column is the tree column.
    const int column = m_grid ? m_model->treeColumn() : 0;
    if (widest < 0 || isColumnHidden(column))
        return;
    // In list mode the number column is not the tree column: no indent, no check box.
    const int levels = m_grid ? (rootIsDecorated() ? 1 : 0) + (grouped ? 1 : 0) : 0;
    const int needed = sizeHintForIndex(m_model->indexOfRow(widest, column)).width() + levels * indentation() + 4;
    // The column only grows; when it does, the title column is fitted to the space left.
    if (header()->sectionSize(column) < needed) {
        header()->resizeSection(column, needed);
        fitTitleColumn();
    }
}

QString GameListView::columnSettings() const
{
    // Only grid mode with field sections has anything to save.
    if (!hasGridSections())
        return QString();
    std::vector<ColumnEntry> entries;
    const QHeaderView *h = header();
    // Sections go in visual order, and those before GridFirstSection are skipped; each entry keeps
    // its section, width and visibility.
    for (int visual = 0; visual < h->count(); ++visual) {
        const int s = h->logicalIndex(visual);
        if (s < GridFirstSection)
            continue;
        entries.push_back({s, h->sectionSize(s), !h->isSectionHidden(s)});
    }
    return FormatColumnSettings(entries);
}

void GameListView::applyColumnSettings(const QString &text)
{
    if (!hasGridSections())
        return;
    QHeaderView *h = header();
    // Each valid entry is moved to the next visual position from GridFirstSection on, so the saved
    // order comes back. Entries out of range are skipped and take no position, and a width of 0 or
    // less keeps the current width.
    int position = GridFirstSection;
    for (const ColumnEntry &e : ParseColumnSettings(text)) {
        if (e.section < GridFirstSection || e.section >= h->count())
            continue;
        h->moveSection(h->visualIndex(e.section), qMin(position, h->count() - 1));
        if (e.width > 0)
            h->resizeSection(e.section, e.width);
        h->setSectionHidden(e.section, !e.visible);
        ++position;
    }
}

bool GameListView::hasGridSections() const
{
    // True only in grid mode with sections beyond the two list columns.
    return m_grid && m_model && m_model->columnCount() > 2;
}

void GameListView::setHotTrack(bool on)
{
    // Hover tracking needs mouse tracking and the WA_Hover attribute.
    setMouseTracking(on);
    setAttribute(Qt::WA_Hover, on);
}

void GameListView::setSoftBorders(bool on)
{
    m_soft = on;
    setFrameShape(on ? QFrame::NoFrame : QFrame::StyledPanel);
    // Soft borders drop the frame and give the header the flat style sheet.
    header()->setStyleSheet(on ? kFlatHeader : QString());
    applyScrollBars();
}

void GameListView::setEnhancedScrollbars(bool on)
{
    m_enhanced = on;
    applyScrollBars();
}

void GameListView::applyScrollBars()
{
    // List mode has no horizontal bar: the title column always fits.
    setHorizontalScrollBarPolicy(!m_grid ? Qt::ScrollBarAlwaysOff : (m_enhanced ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded));
    // Enhanced bars stay visible at all times.
    setVerticalScrollBarPolicy(m_enhanced ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    const QString sheet = scrollBarSheet(m_soft, m_enhanced, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    // Both bars get the same sheet, and the title column is fitted again because the vertical
    // bar's width may have changed.
    verticalScrollBar()->setStyleSheet(sheet);
    horizontalScrollBar()->setStyleSheet(sheet);
    fitTitleColumn();
}

void GameListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // Every change restarts the timer.
    m_settle->start();
}

bool GameListView::selectionSettling() const
{
    return m_settle->isActive();
}

void GameListView::settleSelectionNow()
{
    // Does nothing when no change is pending; otherwise the timer is stopped so that the signal is
    // not sent a second time.
    if (!m_settle->isActive())
        return;
    m_settle->stop();
    emit selectionSettled();
}

void GameListView::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is taken apart from the other modifiers, so keypad keys are compared by the
    // other modifiers alone.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Space and Delete without modifiers become requests and are not passed on to the tree view.
    if (event->key() == Qt::Key_Space && mods == Qt::NoModifier) {
        emit checkToggleRequested();
        return;
    }
    if (event->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
        emit deleteRequested();
        return;
    }
    // Keypad * or Ctrl+keypad + expands every group, and Ctrl+keypad - collapses them; every other
    // key gets the tree view's default handling.
    if (keypad && ((event->key() == Qt::Key_Asterisk && mods == Qt::NoModifier)
                   || (event->key() == Qt::Key_Plus && mods == Qt::ControlModifier))) {
        expandAll();
        return;
    }
    if (keypad && event->key() == Qt::Key_Minus && mods == Qt::ControlModifier) {
        collapseAll();
        return;
    }
    QTreeView::keyPressEvent(event);
}

// Called for the viewport: the outer size changed, or a vertical bar came, went or changed width.
void GameListView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    fitTitleColumn();
}

void GameListView::fitTitleColumn()
{
    // Grid sections keep their own widths.
    if (m_grid || !m_model)
        return;
    // The viewport is the client width less a visible vertical bar, the enhanced one included.
    const int number = isColumnHidden(0) ? 0 : header()->sectionSize(0);
    // Title takes the viewport width less the number column, at least 50 px: a viewport of 600
    // with a 40 px number column gives 560.
    header()->resizeSection(1, qMax(50, viewport()->width() - number));
}

} // namespace vgc
