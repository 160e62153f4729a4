#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace vgc {

// The borderless start-up window with a progress bar and two state labels.
class SplashWin : public QWidget
{
    Q_OBJECT

public:
    explicit SplashWin(QWidget *parent = nullptr);
    QProgressBar *bar() const { return m_bar; }
    QLabel *initializing() const { return m_initializing; }
    QLabel *loadingFile() const { return m_loadingFile; }
    void setProgress(int value);

private:
    bool m_shown = false; // its first progress was shown, window and all
    QProgressBar *m_bar;
    QLabel *m_initializing;
    QLabel *m_loadingFile;
};

} // namespace vgc
