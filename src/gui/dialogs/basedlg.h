#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vgc {

// The base of the program's dialog windows: a content area, a bottom line with the long hint of
// the control under the pointer, and four buttons btn1..btn4 that stay hidden until a dialog
// gives them a caption and a result. On first show the dialog is translated, its settings are
// loaded and it is centred on its owner; closing saves the settings.
class BaseDlg : public QDialog
{
    Q_OBJECT

public:
    explicit BaseDlg(QWidget *parent = nullptr);

    QWidget *content() const { return m_content; }
    QPushButton *button(int index) const; // 1..4
    // Shows button `index` with a caption; a result above -1 closes the dialog with it.
    QPushButton *setupButton(int index, const QString &caption, int result = -1, bool isDefault = false);
    void setHelpContext(int context) { m_helpContext = context; }
    int helpContext() const { return m_helpContext; }
    QLabel *hintLabel() const { return m_hint; }

protected:
    virtual void TranslateWindow();
    virtual void LoadOptions() {}
    virtual void SaveOptions() {}

    // Restores and stores the size kept in the preferences (WindowState 1 with a size, 2 maximized).
    void restoreSize(int width, int height, int state);
    void storeSize(int &width, int &height, int &state) const;

    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
    QLabel *m_hint;
    QPushButton *m_buttons[4];
    int m_helpContext = 0;
    bool m_prepared = false;
};

} // namespace vgc
