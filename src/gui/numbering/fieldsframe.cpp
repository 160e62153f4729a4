/*
 * Lets the user pick fields and put them in order, by moving display names between an available
 * list and a selected list. SetSelectedNames fills both lists from stored names and an exclusion
 * list. The buttons, double-clicks and keypad keys move the current item from one list to the
 * other, or up and down within the selected list, and each action emits changed. SelectedNames
 * reads back the selected texts in order. The static helpers keep a valid current row after an
 * item has been taken from a list.
 */
#include "gui/numbering/fieldsframe.h"

#include "catalog/fields.h"

#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vgc {

FieldsFrame::FieldsFrame(QWidget *parent)
    : QWidget(parent)
    , m_available(new QListWidget(this))
    , m_selected(new QListWidget(this))
    , m_selectedLabel(new QLabel(this))
{
    setObjectName(QStringLiteral("FieldsFrame"));
    m_available->setObjectName(QStringLiteral("LbAvailable"));
    m_selected->setObjectName(QStringLiteral("LbSelected"));
    auto *availableLabel = new QLabel(tr("Available fields:"), this);
    availableLabel->setObjectName(QStringLiteral("LAvailable"));
    availableLabel->setBuddy(m_available);
    m_selectedLabel->setObjectName(QStringLiteral("LSelected"));
    m_selectedLabel->setText(tr("Selected fields:"));
    m_selectedLabel->setBuddy(m_selected);

    // Builds one tool button with a themed icon and connects its click to the given member slot.
    auto button = [this](const char *name, const char *icon, const QString &tip, void (FieldsFrame::*slot)()) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
        b->setToolTip(tip);
        connect(b, &QToolButton::clicked, this, slot);
        return b;
    };
    auto *buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button("BtnAdd", "go-next", tr("Add"), &FieldsFrame::Add));
    buttons->addWidget(button("BtnRem", "go-previous", tr("Remove"), &FieldsFrame::Remove));
    buttons->addSpacing(8);
    buttons->addWidget(button("BtnAddAll", "go-last", tr("Add all"), &FieldsFrame::AddAll));
    buttons->addWidget(button("BtnRemAll", "go-first", tr("Remove all"), &FieldsFrame::RemoveAll));
    buttons->addSpacing(8);
    buttons->addWidget(button("BtnUp", "go-up", tr("Move up"), &FieldsFrame::MoveUp));
    buttons->addWidget(button("BtnDown", "go-down", tr("Move down"), &FieldsFrame::MoveDown));
    buttons->addStretch(1);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(availableLabel, 0, 0);
    grid->addWidget(m_selectedLabel, 0, 2);
    grid->addWidget(m_available, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_selected, 1, 2);

    // Add and Remove act on the list's current row, not on the item the signal passes.
    connect(m_available, &QListWidget::itemDoubleClicked, this, &FieldsFrame::Add);
    connect(m_selected, &QListWidget::itemDoubleClicked, this, &FieldsFrame::Remove);
    // The filter below turns Delete and keypad keys into the same actions as the buttons.
    m_available->installEventFilter(this);
    m_selected->installEventFilter(this);
}

void FieldsFrame::SetSelectedCaption(const QString &caption)
{
    m_selectedLabel->setText(caption);
}

void FieldsFrame::SetSelectedNames(const QStringList &stored, const std::vector<int> &excluded)
{
    m_available->clear();
    m_selected->clear();
    // The flags are indexed by field id; an excluded id that isValidField rejects is ignored.
    std::vector<bool> used(FieldCount, false);
    for (int f : excluded)
        if (isValidField(f))
            used[size_t(f)] = true;
    for (const QString &name : stored) {
        const int f = FieldIdOfName(name);
        // Unknown names and names already used are skipped, so a name given twice shows only once.
        if (f < 0 || used[size_t(f)])
            continue;
        used[size_t(f)] = true;
        // The text shown is the field's current display name from FieldNames, not the stored
        // string.
        m_selected->addItem(FieldNames()[f]);
    }
    // Every field not selected and not excluded goes to the available list, in field id order.
    for (int f = 0; f < FieldCount; ++f)
        if (!used[size_t(f)])
            m_available->addItem(FieldNames()[f]);
    // The first row becomes current, or no row when the list is empty.
    m_available->setCurrentRow(m_available->count() ? 0 : -1);
    m_selected->setCurrentRow(m_selected->count() ? 0 : -1);
}

QStringList FieldsFrame::SelectedNames() const
{
    QStringList names;
    for (int i = 0; i < m_selected->count(); ++i)
        names << m_selected->item(i)->text();
    return names;
}

void FieldsFrame::keepHighlight(QListWidget *list, int row)
{
    if (list->count() == 0)
        return;
    // Clamps to the new last row: taking row 2 out of 3 rows leaves 2 rows, so row 1 becomes
    // current.
    list->setCurrentRow(std::min(row, list->count() - 1));
}

void FieldsFrame::moveCurrent(QListWidget *from, QListWidget *to)
{
    const int row = from->currentRow();
    // With no current row, nothing is moved.
    if (row < 0)
        return;
    // The moved item goes to the end of the target list.
    to->addItem(from->takeItem(row));
    keepHighlight(from, row);
    // The target gets a current row only if it had none, so an existing highlight there stays.
    if (to->currentRow() < 0)
        to->setCurrentRow(0);
}

void FieldsFrame::Add()
{
    moveCurrent(m_available, m_selected);
    emit changed();
}

void FieldsFrame::Remove()
{
    moveCurrent(m_selected, m_available);
    emit changed();
}

void FieldsFrame::AddAll()
{
    // Always taking row 0 keeps the original order in the target.
    while (m_available->count())
        m_selected->addItem(m_available->takeItem(0));
    // currentRow is -1 when the list was empty before, so it is raised to row 0.
    keepHighlight(m_selected, std::max(0, m_selected->currentRow()));
    emit changed();
}

void FieldsFrame::RemoveAll()
{
    while (m_selected->count())
        m_available->addItem(m_selected->takeItem(0));
    keepHighlight(m_available, std::max(0, m_available->currentRow()));
    emit changed();
}

void FieldsFrame::MoveUp()
{
    const int row = m_selected->currentRow();
    // Row 0, or no current row, cannot move up.
    if (row <= 0)
        return;
    // Taking the item moves the current row, so it is set again on the moved item.
    m_selected->insertItem(row - 1, m_selected->takeItem(row));
    m_selected->setCurrentRow(row - 1);
    emit changed();
}

void FieldsFrame::MoveDown()
{
    const int row = m_selected->currentRow();
    // The last row, or no current row, cannot move down.
    if (row < 0 || row >= m_selected->count() - 1)
        return;
    m_selected->insertItem(row + 1, m_selected->takeItem(row));
    m_selected->setCurrentRow(row + 1);
    emit changed();
}

bool FieldsFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Only keypad plus and minus count; the same keys on the main keyboard are passed on.
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    // On the available list, keypad plus adds the current field.
    if (watched == m_available && keypad && key->key() == Qt::Key_Plus) {
        Add();
        return true;
    }
    if (watched == m_selected) {
        if (key->key() == Qt::Key_Delete) {
            Remove();
            return true;
        }
        // On the selected list, keypad plus moves the current item up and keypad minus moves it
        // down. Returning true stops the key from reaching the list.
        if (keypad && key->key() == Qt::Key_Plus) {
            MoveUp();
            return true;
        }
        if (keypad && key->key() == Qt::Key_Minus) {
            MoveDown();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vgc
