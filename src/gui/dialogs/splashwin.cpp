/*
 * Builds the start-up splash window: program icon, program name with version, two hidden state
 * labels and a 0 to 100 bar, fixed at 420 by 260. setProgress moves the bar and, until the window
 * has been seen on screen, lets pending non-input events run so it appears. After that it only
 * repaints itself directly.
 */
#include "gui/dialogs/splashwin.h"

#include "catalog/appinfo.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace vgc {

SplashWin::SplashWin(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_bar(new QProgressBar(this))
    , m_initializing(new QLabel(QStringLiteral("Initializing..."), this))
    , m_loadingFile(new QLabel(QStringLiteral("Loading catalog file..."), this))
{
    setObjectName(QStringLiteral("SplashWin"));
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_initializing->setObjectName(QStringLiteral("LInitializing"));
    m_loadingFile->setObjectName(QStringLiteral("LLoadingFile"));
    // Hidden until a caller shows them through the accessors; setProgress then lays them out.
    m_initializing->hide();
    m_loadingFile->hide();
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);

    auto *picture = new QLabel(this);
    picture->setPixmap(QApplication::windowIcon().pixmap(96, 96));
    picture->setAlignment(Qt::AlignCenter);
    auto *name = new QLabel(ProgramName() + QStringLiteral("\n") + Version(), this);
    name->setAlignment(Qt::AlignCenter);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addWidget(picture);
    layout->addWidget(name);
    layout->addStretch(1);
    layout->addWidget(m_initializing);
    layout->addWidget(m_loadingFile);
    layout->addWidget(m_bar);
    setFixedSize(420, 260);
    setAutoFillBackground(true);
    // Centred once here; without a primary screen it stays at its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void SplashWin::setProgress(int value)
{
    m_bar->setValue(value);
    // The first call shows the window; later ones draw it again, without the events of the
    // main window being built behind it.
    if (m_shown) {
        layout()->activate(); // for a line shown since
        repaint();
        return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Stays false until the window is really visible, so calls keep processing events until it
    // first appears.
    m_shown = isVisible();
}

} // namespace vgc
