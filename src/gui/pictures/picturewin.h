#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;

namespace vgc {

class Game;

// The full-size picture: a small modal window that closes on a click or any key.
class PictureWin : public QDialog
{
    Q_OBJECT
public:
    // `showInfo`: an information box with the type or folder, the name and the size.
    PictureWin(const Game &game, const QString &catalogFolder, bool showInfo, QWidget *parent = nullptr);

    // Opens at `position` (stored again when closed) or, when none, centred on the screen.
    void SetPosition(const QPoint &position);
    bool HasImage() const { return m_hasImage; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_picture;
    QLabel *m_info = nullptr;
    bool m_hasImage = false;
};

} // namespace vgc
