/*
 * A sort-order chooser: a combo box with four fixed orders plus an entry that opens SortWin, a
 * dialog holding a FieldsFrame. Choosing that entry or pressing the button runs the dialog. The
 * combo stays on the advanced entry only if some fields were selected; otherwise it returns to the
 * last plain order. Apply sorts a catalog by the current combo index.
 */
#include "gui/numbering/sortbyframe.h"

#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "gui/numbering/fieldsframe.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vgc {

SortWin::SortWin(QWidget *parent)
    : BaseDlg(parent)
    , m_fields(new FieldsFrame(this))
{
    setObjectName(QStringLiteral("SortWin"));
    setHelpContext(1122);
    setWindowTitle(tr("Advanced sort options"));
    m_fields->SetSelectedCaption(tr("Fields to include in sort:"));
    setWindowFlag(Qt::Tool);
    setupButton(1, tr("OK"), QDialog::Accepted, true);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_fields, 1);
    resize(420, 320);
}

SortByFrame::SortByFrame(QWidget *parent)
    : QGroupBox(parent)
    , m_order(new QComboBox(this))
    , m_advanced(new QPushButton(this))
    , m_sortWin(new SortWin(this))
{
    setObjectName(QStringLiteral("SortByFrame"));
    setTitle(tr("Sort by"));
    m_order->setObjectName(QStringLiteral("EOrderBy"));
    // The positions of these items are the indices that OrderIndex returns and Apply reads.
    for (int f : {Number, OriginalTitle, TranslatedTitle, vgc::FormattedTitle})
        m_order->addItem(FieldNames()[f]);
    m_order->addItem(tr("Advanced sort options..."));
    m_advanced->setObjectName(QStringLiteral("BtnAdvSort"));
    m_advanced->setText(tr("Advanced..."));
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_order, 1);
    layout->addWidget(m_advanced);

    // Starts with every field available and none selected.
    SetAdvancedFields({});
    connect(m_advanced, &QPushButton::clicked, this, &SortByFrame::showAdvanced);
    // activated fires on every user choice, even a repeated one, so choosing the advanced entry
    // again reopens the dialog.
    connect(m_order, &QComboBox::activated, this, [this](int index) {
        if (index == Advanced)
            showAdvanced();
        else
            m_lastIndex = index;
    });
}

void SortByFrame::showAdvanced()
{
    m_sortWin->exec();
    // With an empty selection, the combo goes back to the last plain order; for example, if that
    // was index 2, it shows 2 again.
    if (!m_sortWin->Fields()->SelectedNames().isEmpty()) {
        m_order->setCurrentIndex(Advanced);
        m_lastIndex = Advanced;
    } else {
        m_order->setCurrentIndex(m_lastIndex);
    }
}

int SortByFrame::OrderIndex() const
{
    return m_order->currentIndex();
}

void SortByFrame::SetOrderIndex(int index)
{
    // An out-of-range index falls back to 0.
    if (index < 0 || index > Advanced)
        index = 0;
    m_order->setCurrentIndex(index);
    m_lastIndex = index;
}

QStringList SortByFrame::AdvancedFields() const
{
    return m_sortWin->Fields()->SelectedNames();
}

void SortByFrame::SetAdvancedFields(const QStringList &names, const std::vector<int> &excluded)
{
    m_sortWin->Fields()->SetSelectedNames(names, excluded);
}

void SortByFrame::Apply(GameList *catalog) const
{
    if (!catalog)
        return;
    switch (OrderIndex()) {
    case ByOriginalTitle:
        catalog->SortByField(OriginalTitle);
        break;
    case ByTranslatedTitle:
        catalog->SortByField(TranslatedTitle);
        break;
    case ByFormattedTitle:
        catalog->SortByField(vgc::FormattedTitle);
        break;
    case Advanced:
        catalog->SortByFields(AdvancedFields());
        break;
    // Any other index, index 0 included, sorts by number.
    default:
        catalog->SortByField(Number);
        break;
    }
}

} // namespace vgc
