/*
 * Runs one progress window for long work, either the shared one from instance() or one made for a
 * single call. Callers set the maximum, status and position, and each setter lets pending
 * non-input events run, at most about once every 16 ms, so the window repaints while the work
 * blocks the event loop. Start disables the owner, begins the busy state once and centres the
 * window. Finish undoes all of that, clears the cancel callback and hides the window, and the
 * destructor calls Finish so nothing stays disabled. ProgressScope pairs Start and Finish around a
 * C++ scope.
 */
#include "gui/dialogs/progresswin.h"

#include "gui/common/messagelist.h"
#include "gui/common/shell.h"
#include "gui/common/translation.h"
#include "gui/dialogs/messagewin.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace vgc {

namespace {
QPointer<ProgressWin> &theWin()
{
    // The QPointer goes null when the window is deleted, so the next instance() call builds a new
    // one.
    static QPointer<ProgressWin> win;
    return win;
}
} // namespace

ProgressWin::ProgressWin(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_status(new QLabel(this))
    , m_position(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("ProgressWin"));
    m_status->setObjectName(QStringLiteral("LStatus"));
    m_position->setObjectName(QStringLiteral("LPosition"));
    m_bar->setObjectName(QStringLiteral("PPosition"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    QFont bold = m_position->font();
    bold.setBold(true);
    m_position->setFont(bold);
    m_bar->setTextVisible(false);
    // Empty until SetMaximum gives the real range.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    auto *frame = new QVBoxLayout(this);
    frame->addWidget(m_status);
    frame->addWidget(m_position);
    frame->addWidget(m_bar);
    frame->addWidget(m_cancel, 0, Qt::AlignRight);
    setMinimumWidth(360);
    setAutoFillBackground(true);
}

ProgressWin::~ProgressWin()
{
    Finish();
}

ProgressWin *ProgressWin::instance()
{
    if (!theWin()) {
        theWin() = new ProgressWin(QApplication::activeWindow());
        AddSharedWindow(theWin());
    }
    return theWin();
}

void ProgressWin::setInstance(ProgressWin *win)
{
    // Replaces the shared window; passing nullptr makes the next instance() build a fresh one.
    theWin() = win;
}

void ProgressWin::pump()
{
    // Every setter asks, but painting the window more than about once a frame only slows the
    // work it reports on.
    if (m_pumped.isValid() && m_pumped.elapsed() < 16)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_pumped.start();
}

void ProgressWin::SetMaximum(int maximum)
{
    m_maximum = maximum;
    // A maximum of 0 leaves m_maximum at 0, so SetPosition stops changing anything. The bar still
    // keeps at least one step, because a 0 to 0 range turns a QProgressBar into a busy indicator.
    m_bar->setRange(0, qMax(maximum, 1));
    pump();
}

void ProgressWin::SetStatus(const QString &text)
{
    m_status->setText(text);
    pump();
}

void ProgressWin::SetPosition(int value)
{
    if (m_maximum > 0 && value <= m_maximum) {
        // The percentage is rounded and padded to two digits: 3 of 8 is 37.5, shown as "38 %", and
        // 0 shows "00 %". Values above the maximum change neither the label nor the bar.
        m_position->setText(QStringLiteral("%1 %").arg(qRound(double(value) / m_maximum * 100), 2, 10, QLatin1Char('0')));
        m_bar->setValue(value);
    }
    pump();
}

void ProgressWin::SetDetail(const QString &text)
{
    m_position->setText(text);
    pump();
}

void ProgressWin::Step()
{
    // Counts from the bar's value, so after a rejected SetPosition the step starts again from the
    // last accepted position.
    SetPosition(m_bar->value() + 1);
}

void ProgressWin::Start(QWidget *owner)
{
    // The busy state is begun once even if Start runs again before Finish, and m_busy keeps
    // BeginBusy and EndBusy paired.
    if (!m_busy) {
        BeginBusy();
        m_busy = true;
    }
    m_owner = owner;
    if (owner)
        owner->setEnabled(false);
    adjustSize();
    const QWidget *centre = owner ? owner->window() : QApplication::activeWindow();
    if (centre)
        move(centre->geometry().center() - rect().center());
    show();
    raise();
    // Without this the first pump could fall inside the 16 ms window of an earlier call and skip
    // the opening paint.
    m_pumped.invalidate(); // the window is painted as it opens
    pump();
}

void ProgressWin::Finish()
{
    if (m_owner)
        m_owner->setEnabled(true);
    m_owner.clear();
    if (m_busy) {
        EndBusy();
        m_busy = false;
    }
    SetCancel(nullptr);
    hide();
}

void ProgressWin::SetCancel(std::function<void()> callback)
{
    m_onCancel = std::move(callback);
    m_cancel->setVisible(bool(m_onCancel));
    if (m_onCancel) {
        // The caption is taken from the shared message window's list.
        m_cancel->setText(MessageWin::instance()->messages()->at(BtnCancel + 4));
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

ProgressScope::ProgressScope(QWidget *owner, int maximum, const QString &status)
    : m_win(ProgressWin::instance())
{
    m_win->SetMaximum(maximum);
    m_win->SetStatus(status);
    m_win->SetPosition(0);
    m_win->Start(owner);
}

ProgressScope::~ProgressScope()
{
    // Also runs during stack unwinding, so an exception still re-enables the owner and hides the
    // shared window.
    m_win->Finish();
}

} // namespace vgc
