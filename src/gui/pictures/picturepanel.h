#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace vgc {

class Game;

// The picture panel's content: the current game's picture, fitted or at natural size.
class PicturePanel : public QWidget
{
    Q_OBJECT
public:
    explicit PicturePanel(QWidget *parent = nullptr);

    // Shows the game's picture (linked names resolve against `catalogFolder`); nullptr clears.
    void ShowPicture(const Game *game, const QString &catalogFolder);
    void Clear();
    void SetFitWindow(bool fit);
    // An invalid colour keeps the system's button colour.
    void SetBackground(const QColor &colour);

    const QImage &Image() const { return m_image; }
    bool HasImage() const { return !m_image.isNull(); }
    // Shown when the game has a picture that could not be read or decoded.
    bool ShowsPlaceholder() const;
    QSize sizeHint() const override { return QSize(200, 260); }

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    QScrollArea *m_scroll;
    QLabel *m_picture;
    QImage m_image;
    bool m_fit = true;
    bool m_unreadable = false;
};

} // namespace vgc
