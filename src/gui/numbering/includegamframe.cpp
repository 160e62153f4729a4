/*
 * A group box of four radio buttons whose index is the include state. Checking a button emits
 * stateChanged with its index. SetCatalog adds the number of games in each state to the captions.
 */
#include "gui/numbering/includegamframe.h"

#include "catalog/gamelist.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace vgc {

IncludegamFrame::IncludegamFrame(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("IncludegamFrame"));
    setTitle(tr("Games to include"));
    const QString captions[] = {tr("&All"), tr("&Selected"), tr("&Checked"), tr("&Visible")};
    const char *const names[] = {"rbtAll", "rbtSelected", "rbtChecked", "rbtVisible"};
    auto *layout = new QVBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        auto *b = new QRadioButton(captions[i], this);
        b->setObjectName(QLatin1String(names[i]));
        m_buttons[size_t(i)] = b;
        layout->addWidget(b);
        // toggled fires both for the button being unchecked and for the one being checked; only
        // the checked one emits.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                emit stateChanged(i);
        });
    }
    // Runs in the constructor, so its stateChanged(0) reaches no receiver outside this class.
    m_buttons[0]->setChecked(true);
}

int IncludegamFrame::State() const
{
    for (int i = 0; i < 4; ++i)
        if (m_buttons[size_t(i)]->isChecked())
            return i;
    // Reached only when no button is checked.
    return StateAll;
}

void IncludegamFrame::SetState(int state)
{
    // An out-of-range state checks All.
    m_buttons[size_t(state >= 0 && state < 4 ? state : 0)]->setChecked(true);
}

void IncludegamFrame::SetCatalog(const GameList *catalog)
{
    m_catalog = catalog;
    // A null catalog leaves the captions as they are, so Recount does nothing until a catalog is
    // given.
    if (!catalog)
        return;
    // The captions may have been translated since they were last counted: keep their words and
    // renew only the count.
    static const QRegularExpression count(QStringLiteral(" \\(\\d+\\)$"));
    const std::array<int, 4> counts = catalog->StateCounts();
    for (int i = 0; i < 4; ++i) {
        // Removes a trailing count, so "&All (12)" becomes "&All" and is then shown as "&All
        // (15)".
        const QString caption = m_buttons[size_t(i)]->text().remove(count);
        m_buttons[size_t(i)]->setText(QStringLiteral("%1 (%2)").arg(caption).arg(counts[size_t(i)]));
    }
}

} // namespace vgc
