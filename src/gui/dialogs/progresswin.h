#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vgc {

// The non-modal window of long work. While shown, its owner is disabled and the busy cursor is
// on; every operation lets pending window messages run so the program keeps repainting.
class ProgressWin : public QWidget
{
    Q_OBJECT

public:
    explicit ProgressWin(QWidget *parent = nullptr);
    ~ProgressWin() override;

    void SetMaximum(int maximum);
    int maximum() const { return m_maximum; }
    void SetStatus(const QString &text);
    void SetPosition(int value);
    void SetDetail(const QString &text);
    void Step();
    void Start(QWidget *owner);
    void Finish();
    // The cancel button shows exactly while a callback is set.
    void SetCancel(std::function<void()> callback);

    QLabel *status() const { return m_status; }
    QLabel *position() const { return m_position; }
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

    static ProgressWin *instance();
    static void setInstance(ProgressWin *win);

private:
    void pump();

    QLabel *m_status;
    QLabel *m_position;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
    int m_maximum = 1;
    QPointer<QWidget> m_owner;
    bool m_busy = false;
    std::function<void()> m_onCancel;
    QElapsedTimer m_pumped; // since the window last handled its events
};

// Shows the progress window for the life of the object and closes it also on failure.
class ProgressScope
{
public:
    ProgressScope(QWidget *owner, int maximum, const QString &status);
    ~ProgressScope();
    ProgressWin *operator->() const { return m_win; }

private:
    ProgressWin *m_win;
};

} // namespace vgc
