/*
 * A dialog that sorts the catalog through a SortByFrame and then numbers the games 1, 2, 3 and so
 * on in the new order. LoadOptions and SaveOptions move the sort order and the advanced fields
 * between this dialog and the Renumber settings. They convert between stored field names and the
 * display names that the field lists use.
 */
#include "gui/numbering/renumberwin.h"

#include "catalog/fields.h"
#include "catalog/gamelist.h"
#include "gui/common/shell.h"
#include "gui/dialogs/progresswin.h"
#include "browse/numbering.h"
#include "gui/numbering/sortbyframe.h"
#include "settings/settings.h"
#include "settings/storedfields.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QVBoxLayout>

namespace vgc {

RenumberWin::RenumberWin(GameList *catalog, QWidget *parent)
    : BaseDlg(parent)
    , m_catalog(catalog)
    , m_sortBy(new SortByFrame(this))
{
    setObjectName(QStringLiteral("RenumberWin"));
    setHelpContext(1121);
    setWindowTitle(tr("Renumber games"));
    m_sortBy->setTitle(tr("Before renumbering, sort games by"));
    QPushButton *ok = setupButton(1, tr("OK"), -1, true);
    setupButton(2, tr("Cancel"), QDialog::Rejected);
    connect(ok, &QPushButton::clicked, this, &RenumberWin::accept);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_sortBy);
    layout->addStretch(1);
    // Starts on the first order with no advanced fields; LoadOptions may replace both.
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

void RenumberWin::LoadOptions()
{
    const Settings &s = settings();
    // The stored names become display names, which the field list matches against.
    SetChoice(s.Renumber.SortOrder, DisplayFieldNames(s.Renumber.Fields));
}

void RenumberWin::SaveOptions()
{
    Settings &s = settings();
    s.Renumber.SortOrder = SortOrder();
    s.Renumber.Fields = StoredFieldNames(Fields());
}

void RenumberWin::accept()
{
    if (m_catalog) {
        BusyCursor busy;
        // The sort comes first, so the numbers follow the new order.
        m_sortBy->Apply(m_catalog);
        ProgressWin *progress = ProgressWin::instance();
        // Without a progress window, the games are numbered with no progress shown.
        if (progress) {
            progress->SetMaximum(m_catalog->Count());
            progress->SetStatus(tr("Renumbering games ..."));
            progress->Start(this);
        }
        qint32 n = 0;
        // The position is set before the increment, so it counts the games already done, 0 for the
        // first. With 3 games, the numbers given are 1, 2 and 3.
        for (const GamePtr &g : *m_catalog) {
            if (progress)
                progress->SetPosition(n);
            g->setNumber(++n);
        }
        if (progress)
            progress->Finish();
        // Handles pending events before the dialog closes.
        QCoreApplication::processEvents();
    }
    // The dialog closes even when there is no catalog to renumber.
    BaseDlg::accept();
}

} // namespace vgc
