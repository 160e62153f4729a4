#pragma once

#include <QTreeView>

class QTimer;

namespace vgc {

class GameListModel;

// The game list control, ListView1: extended selection, expandable groups, a sortable header,
// check boxes, and in grid mode movable sections. Selection changes are reported 100 ms after
// the last one, so a burst of changes is handled once.
class GameListView : public QTreeView
{
    Q_OBJECT

public:
    explicit GameListView(QWidget *parent = nullptr);

    void setListModel(GameListModel *model);
    GameListModel *listModel() const { return m_model; }

    // After a rebuild: columns for the mode and the sort indicator; then, after any stored grid
    // layout, the groups expanded as built and a number column wide enough for the largest
    // number (indented under its group in grid mode).
    void setupColumns(bool gridMode, bool numberColumn, int sortSection, bool descending);
    void finishRebuild();

    // Grid section layout as stored in Main/ColumnSettings.
    QString columnSettings() const;
    void applyColumnSettings(const QString &text);
    bool hasGridSections() const;

    QModelIndex focusedIndex() const { return currentIndex(); }
    // True while a selection change waits to be reported by selectionSettled().
    bool selectionSettling() const;
    // Reports a waiting selection change at once, so a command sees the game the user chose.
    void settleSelectionNow();
    void setHotTrack(bool on);
    // Soft borders: no frame, a flat header and flat scroll bars.
    void setSoftBorders(bool on);
    // Enhanced scroll bars: always shown, wider, with a visible groove.
    void setEnhancedScrollbars(bool on);

signals:
    void selectionSettled();
    void deleteRequested();
    void checkToggleRequested(); // Space on a selected game row
    void sortRequested(int section, bool descending);

protected:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void fitTitleColumn();
    void fitNumberColumn(bool grouped);
    bool isGridGroupRow(const QModelIndex &index) const;
    void applyScrollBars();

    GameListModel *m_model = nullptr;
    QTimer *m_settle;
    bool m_grid = false;
    bool m_soft = false;
    bool m_enhanced = false;
};

} // namespace vgc
