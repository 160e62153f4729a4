/*
 * A dialog that asks for a game number. Prepare sets the proposed number, fills the spin box
 * without signals, and runs numberCheck and choiceCheck. numberCheck enables the duplicate group
 * only when exactly one game already carries the typed number, and that number is not the game's
 * own. While that group is enabled, OK waits for a choice, which choiceCheck tests. Execute either
 * runs the dialog modally or, when not shown, clears the choices and returns true. After closing,
 * Number, Choice and DoNotAsk read the result.
 */
#include "gui/numbering/numberwin.h"

#include "catalog/gamelist.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace vgc {

NumberWin::NumberWin(QWidget *parent)
    : BaseDlg(parent)
    , m_number(new QSpinBox(this))
    , m_find(new QToolButton(this))
    , m_group(new QGroupBox(this))
    , m_choices(new QButtonGroup(this))
    , m_doNotAsk(new QCheckBox(this))
    , m_ok(setupButton(1, tr("OK"), -1, true))
{
    setObjectName(QStringLiteral("NumberWin"));
    setHelpContext(1120);
    setWindowTitle(tr("Game number selection"));
    m_number->setObjectName(QStringLiteral("ENumber"));
    // Numbers run from 1 to the largest int.
    m_number->setRange(1, std::numeric_limits<int>::max());
    m_number->setValue(1);
    m_find->setObjectName(QStringLiteral("btnFindNum"));
    m_find->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    m_find->setToolTip(tr("Find an available number"));
    m_group->setObjectName(QStringLiteral("grpNotUnique"));
    // The caption is kept apart because numberCheck empties the group's title while there is no
    // question.
    m_groupCaption = tr("There is already a game with this number...");
    m_group->setTitle(m_groupCaption);
    m_choices->setExclusive(true);
    auto *groupLayout = new QVBoxLayout(m_group);
    const char *const items[] = {
        QT_TR_NOOP("&Accept duplicate"),
        QT_TR_NOOP("&Give another number to the existing game"),
        QT_TR_NOOP("&Shift game numbers until there is no more duplicate"),
    };
    // The button ids 0 to 2 are the values Choice casts to DuplicateChoice.
    for (int i = 0; i < 3; ++i) {
        // QT_TR_NOOP only marks the texts; tr translates them here, at run time.
        auto *rb = new QRadioButton(tr(items[i]), m_group);
        rb->setObjectName(QStringLiteral("grpNotUnique%1").arg(i));
        m_choices->addButton(rb, i);
        groupLayout->addWidget(rb);
    }
    m_doNotAsk->setObjectName(QStringLiteral("CBDoNotAsk"));
    m_doNotAsk->setText(tr("Do not ask again - use automatic numbering"));
    setupButton(2, tr("Cancel"), QDialog::Rejected);

    auto *label = new QLabel(tr("Enter a &number for the game:"), this);
    label->setObjectName(QStringLiteral("LNumber"));
    label->setBuddy(m_number);
    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(label);
    numberRow->addWidget(m_number, 1);
    numberRow->addWidget(m_find);
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(numberRow);
    layout->addWidget(m_group);
    layout->addWidget(m_doNotAsk);
    layout->addStretch(1);

    // Every change of number runs the check again, which clears any choice already made.
    connect(m_number, &QSpinBox::valueChanged, this, &NumberWin::numberCheck);
    connect(m_choices, &QButtonGroup::idClicked, this, &NumberWin::choiceCheck);
    connect(m_find, &QToolButton::clicked, this, &NumberWin::findNumber);
    connect(m_ok, &QPushButton::clicked, this, &NumberWin::accept);
}

void NumberWin::TranslateWindow()
{
    // The group's caption is emptied while there is no question; keep the translated one.
    m_group->setTitle(m_groupCaption);
    // The full caption is put back first so that the base translation sees it; it is read back
    // afterwards.
    BaseDlg::TranslateWindow();
    m_groupCaption = m_group->title();
    // Hides the caption again if there is no duplicate question.
    numberCheck();
    choiceCheck();
}

void NumberWin::Prepare(GameList *catalog, bool allowDoNotAsk, qint32 currentNumber, bool doNotAskTicked, bool firstAvailable)
{
    m_catalog = catalog;
    m_current = currentNumber;
    m_firstAvailable = firstAvailable;
    // For a new game (-1) with a catalog, ProposeNumber picks the number; otherwise the current
    // number is kept. With no catalog, a new game starts at 1.
    m_proposal = currentNumber == -1 && catalog ? ProposeNumber(*catalog, firstAvailable) : currentNumber;
    if (currentNumber == -1 && !catalog)
        m_proposal = 1;
    // A stored number below 1 cannot be shown by the box; it starts at 1 then.
    m_number->blockSignals(true);
    m_number->setValue(std::max<qint32>(1, currentNumber == -1 ? m_proposal : currentNumber));
    m_number->blockSignals(false);
    m_doNotAsk->setEnabled(allowDoNotAsk);
    m_doNotAsk->setChecked(doNotAskTicked);
    numberCheck();
    choiceCheck();
}

bool NumberWin::Execute(GameList *catalog, bool allowDoNotAsk, qint32 currentNumber, bool show, bool doNotAskTicked, bool firstAvailable)
{
    Prepare(catalog, allowDoNotAsk, currentNumber, doNotAskTicked, firstAvailable);
    if (!show) {
        // An exclusive QButtonGroup does not let its checked button be unchecked, so exclusivity
        // is switched off around the clearing.
        m_choices->setExclusive(false);
        for (QAbstractButton *b : m_choices->buttons())
            b->setChecked(false);
        m_choices->setExclusive(true);
        return true;
    }
    return exec() == QDialog::Accepted;
}

void NumberWin::showEvent(QShowEvent *event)
{
    BaseDlg::showEvent(event);
    m_number->setFocus();
    m_number->selectAll();
}

void NumberWin::numberCheck()
{
    const qint32 n = m_number->value();
    // Asks only when the number is not the game's own and exactly one game has it. For example,
    // editing game 5 and typing 5 asks nothing; typing 7 asks when one game is 7, but not when two
    // are.
    const bool ask = m_catalog && n != m_current && m_catalog->CountWithNumber(n) == 1;
    m_choices->setExclusive(false);
    for (QAbstractButton *b : m_choices->buttons())
        b->setChecked(false);
    m_choices->setExclusive(true);
    m_group->setEnabled(ask);
    m_group->setTitle(ask ? m_groupCaption : QString());
    // OK stays disabled until a choice is made.
    m_ok->setEnabled(!ask);
}

void NumberWin::choiceCheck()
{
    // OK is disabled only while the group is active and no choice is checked.
    m_ok->setEnabled(!(m_group->isEnabled() && m_choices->checkedId() < 0));
}

void NumberWin::findNumber()
{
    // Asks the catalog for a new proposal; without a catalog, the stored one is used. The box
    // cannot show less than 1.
    const qint32 proposal = m_catalog ? ProposeNumber(*m_catalog, m_firstAvailable) : m_proposal;
    m_number->setValue(std::max<qint32>(1, proposal));
    m_number->setFocus();
}

void NumberWin::accept()
{
    // Re-enter the typed text so a half-typed number is normalised before it is read.
    m_number->interpretText();
    BaseDlg::accept();
}

qint32 NumberWin::Number() const
{
    return m_number->value();
}

DuplicateChoice NumberWin::Choice() const
{
    // With no question open, any checked button is ignored.
    if (!m_group->isEnabled())
        return DuplicateChoice::None;
    return DuplicateChoice(m_choices->checkedId());
}

bool NumberWin::DoNotAsk() const
{
    return m_doNotAsk->isChecked();
}

} // namespace vgc
