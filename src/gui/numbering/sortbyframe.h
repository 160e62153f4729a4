#pragma once

#include "gui/dialogs/basedlg.h"

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QComboBox;
class QPushButton;

namespace vgc {

class FieldsFrame;
class GameList;

// The advanced sort window: the fields to sort by, in order.
class SortWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit SortWin(QWidget *parent = nullptr);
    FieldsFrame *Fields() const { return m_fields; }

private:
    FieldsFrame *m_fields;
};

// The sort-order choice: number, the three titles, or the advanced field list.
class SortByFrame : public QGroupBox
{
    Q_OBJECT
public:
    enum Order { ByNumber = 0, ByOriginalTitle, ByTranslatedTitle, ByFormattedTitle, Advanced };

    // The hosting dialog's advanced window is created with the frame and freed with it.
    explicit SortByFrame(QWidget *parent = nullptr);

    int OrderIndex() const;
    void SetOrderIndex(int index);
    QStringList AdvancedFields() const;
    void SetAdvancedFields(const QStringList &names, const std::vector<int> &excluded = {});
    SortWin *AdvancedWindow() const { return m_sortWin; }

    // Sorts the catalog by the chosen order; nothing without a catalog.
    void Apply(GameList *catalog) const;

private:
    void showAdvanced();

    QComboBox *m_order;
    QPushButton *m_advanced;
    SortWin *m_sortWin;
    int m_lastIndex = 0;
};

} // namespace vgc
