#include "gui/numbering/renumberwin.h"

#include "catalog/fields.h"
#include "gui/numbering/numbering.h"
#include "gui/numbering/sortbyframe.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vgc {

RenumberWin::RenumberWin(GameList *catalog, QWidget *parent)
    : QDialog(parent)
    , m_catalog(catalog)
    , m_sortBy(new SortByFrame(this))
{
    setObjectName(QStringLiteral("RenumberWin"));
    setWindowTitle(tr("Renumber games"));
    m_sortBy->setTitle(tr("Before renumbering, sort games by"));
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("btn1"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btn2"));
    connect(ok, &QPushButton::clicked, this, &RenumberWin::accept);
    connect(cancel, &QPushButton::clicked, this, &RenumberWin::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_sortBy);
    layout->addStretch(1);
    layout->addLayout(buttons);
    SetChoice(0, {});
}

void RenumberWin::SetChoice(int sortOrder, const QStringList &fields)
{
    m_sortBy->SetOrderIndex(sortOrder);
    // Long texts make poor sort keys for numbering.
    m_sortBy->SetAdvancedFields(fields, {Awards, Description, Comments});
}

int RenumberWin::SortOrder() const
{
    return m_sortBy->OrderIndex();
}

QStringList RenumberWin::Fields() const
{
    return m_sortBy->AdvancedFields();
}

void RenumberWin::accept()
{
    if (m_catalog) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_sortBy->Apply(m_catalog);
        NumberInOrder(*m_catalog);
        QApplication::restoreOverrideCursor();
    }
    QDialog::accept();
}

} // namespace vgc
