/*
 * Builds the shared frame of the program's dialogs and runs their life cycle. The constructor puts
 * a content area above a sunken rule and a bottom row holding the hint label and four hidden
 * buttons, and setupButton reveals a button and can tie it to a dialog result. The first showEvent
 * translates the window, calls LoadOptions and centres it on its owner's window, and every done
 * calls SaveOptions before closing, so subclasses load and save their settings through these two
 * overrides. Status tips from child controls are caught in event and shown in the hint label.
 */
#include "gui/dialogs/basedlg.h"

#include "gui/common/screenfit.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/numbering/includegamframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QVBoxLayout>

namespace vgc {

BaseDlg::BaseDlg(QWidget *parent)
    : QDialog(parent)
    , m_content(new QWidget(this))
    , m_hint(new QLabel(this))
{
    // A shortcut, so that F1 works too where the focused control keeps its keys (an editor).
    AddHelpKey(this, [this] { return m_helpContext; });
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_content, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *bottom = new QHBoxLayout;
    m_hint->setObjectName(QStringLiteral("LHint"));
    m_hint->setWordWrap(true);
    bottom->addWidget(m_hint, 1);
    // The names btn1..btn4 give the buttons paths of their own among the translatable texts. With
    // autoDefault off, a focused button does not become the default, so Enter goes only to the
    // button that setupButton marked as default.
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(this);
        m_buttons[i]->setObjectName(QStringLiteral("btn%1").arg(i + 1));
        m_buttons[i]->setAutoDefault(false);
        m_buttons[i]->hide();
        bottom->addWidget(m_buttons[i]);
    }
    layout->addLayout(bottom);
}

QPushButton *BaseDlg::button(int index) const
{
    // The index is one-based, so 1 maps to m_buttons[0]. An index of 0 or 5 gives nullptr, which
    // setupButton passes on as its own result.
    return index >= 1 && index <= 4 ? m_buttons[index - 1] : nullptr;
}

QPushButton *BaseDlg::setupButton(int index, const QString &caption, int result, bool isDefault)
{
    QPushButton *b = button(index);
    if (!b)
        return nullptr;
    b->setText(caption);
    b->setDefault(isDefault);
    b->show();
    // The default result of -1 only shows the button, and the caller then connects its own
    // handler. With a result, the click goes through done and so also saves the settings.
    if (result > -1)
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
    return b;
}

void BaseDlg::TranslateWindow()
{
    TranslateForm(this);
    // A translation replaces the whole caption of a games-to-include choice, count and all.
    for (IncludegamFrame *frame : findChildren<IncludegamFrame *>())
        frame->Recount();
}

void BaseDlg::restoreSize(int width, int height, int state)
{
    // State 1 applies the stored size through ApplyFittedGeometry, but only when both sides are
    // positive. State 2 maximizes. Any other state keeps the size the layout gave.
    if (state == 1 && width > 0 && height > 0)
        ApplyFittedGeometry(this, QRect(0, 0, width, height), false);
    else if (state == 2)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void BaseDlg::storeSize(int &width, int &height, int &state) const
{
    // A maximized window writes only state 2, so the last normal size stays in width and height. A
    // minimized window writes nothing at all.
    if (isMaximized()) {
        state = 2;
    } else if (!isMinimized()) {
        state = 1;
        width = this->width();
        height = this->height();
    }
}

void BaseDlg::showEvent(QShowEvent *event)
{
    // m_prepared limits this block to the first show, so a dialog shown again keeps its place and
    // loads nothing twice. Centring example: owner centred at (500,400) and a 200x100 dialog (rect
    // centre (99,49)) give a top-left of (401,351).
    if (!m_prepared) {
        m_prepared = true;
        TranslateWindow();
        LoadOptions();
        if (!isMaximized() && parentWidget()) {
            const QWidget *owner = parentWidget()->window();
            move(owner->geometry().center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

void BaseDlg::done(int result)
{
    // QDialog's accept and reject also end in done, so every way of closing saves the settings.
    SaveOptions();
    QDialog::done(result);
}

bool BaseDlg::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // Controls send their status tip upward when the pointer enters them. Accepting the tip
        // here shows it in the hint label and stops it from going further.
        m_hint->setText(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QDialog::event(event);
}

void BaseDlg::keyPressEvent(QKeyEvent *event)
{
    // With no help context (0), F1 is passed on to QDialog like any other key.
    if (event->key() == Qt::Key_F1 && m_helpContext != 0) {
        ShowHelp(m_helpContext);
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace vgc
