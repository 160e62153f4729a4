/*
 * Shows one game's picture in a scroll area, either scaled to fit the viewport or at natural size
 * with scroll bars. ShowPicture resets through Clear, loads through LoadPictureView, keeps the
 * decoded image and sets a tooltip. SetFitWindow, resizing and Clear all end in render, which
 * rebuilds the label from m_image, m_fit and m_unreadable. A picture that is named but cannot be
 * decoded leaves m_image null and sets m_unreadable, which makes render show a notice. Left clicks
 * on the label become clicked only while an image is held.
 */
#include "gui/pictures/picturepanel.h"

#include "catalog/game.h"
#include "catalog/localeutil.h"
#include "browse/pictureimport.h"
#include "gui/pictures/pictureview.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vgc {

PicturePanel::PicturePanel(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_picture(new QLabel)
{
    setObjectName(QStringLiteral("PicturePanel"));
    m_picture->setObjectName(QStringLiteral("GamePicture"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setWordWrap(true);
    // A 1x1 minimum keeps the label from holding the resizable scroll area at its pixmap's size,
    // so the viewport can shrink and fitting can scale down.
    m_picture->setMinimumSize(1, 1);
    m_picture->setCursor(Qt::PointingHandCursor);
    // The panel watches the label's events so that eventFilter can turn left-button releases into
    // clicked.
    m_picture->installEventFilter(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBoxPicture"));
    m_scroll->setWidget(m_picture);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    setMinimumSize(75, 75);
    Clear();
}

void PicturePanel::Clear()
{
    m_image = QImage();
    m_unreadable = false;
    m_picture->setToolTip(QString());
    m_picture->setStatusTip(tr("Click to display picture at fullsize"));
    render();
}

bool PicturePanel::ShowsPlaceholder() const
{
    return m_unreadable;
}

void PicturePanel::ShowPicture(const Game *game, const QString &catalogFolder)
{
    Clear();
    if (!game)
        return;
    const PictureView view = LoadPictureView(*game, catalogFolder);
    if (!view.hasPicture)
        return;
    m_image = view.image;
    // A game that names a picture but yields a null image keeps this flag true, and render then
    // shows the notice text.
    m_unreadable = m_image.isNull();
    // A size of -1 means unknown, for example a linked file that could not be opened; it is shown
    // as 0 bytes.
    const QString bytes = tr("%1 bytes").arg(userLocale().locale.toString(view.size < 0 ? 0 : view.size));
    QString first;
    if (view.stored)
        first = tr("Stored in catalog as %1").arg(view.typeName);
    else
        first = tr("External file: %1").arg(game->pictureName());
    m_picture->setToolTip(first + u'\n' + bytes);
    render();
}

void PicturePanel::SetFitWindow(bool fit)
{
    m_fit = fit;
    m_scroll->setWidgetResizable(fit);
    render();
}

void PicturePanel::SetBackground(const QColor &colour)
{
    QPalette p = m_scroll->palette();
    // The scroll area, its viewport and the label share one palette, and the viewport fills its
    // background, so the colour shows around a picture smaller than the area.
    p.setColor(QPalette::Window, colour.isValid() ? colour : palette().color(QPalette::Button));
    m_scroll->setPalette(p);
    m_scroll->viewport()->setPalette(p);
    m_scroll->viewport()->setAutoFillBackground(true);
    m_picture->setPalette(p);
}

void PicturePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    render();
}

void PicturePanel::render()
{
    if (m_image.isNull()) {
        m_picture->setPixmap(QPixmap());
        // A picture that cannot be read says so once, quietly, instead of showing nothing.
        m_picture->setText(m_unreadable ? tr("Picture cannot be displayed") : QString());
        // With no image the label fills the viewport, so the notice text sits centred.
        m_scroll->setWidgetResizable(true);
        return;
    }
    m_picture->setText(QString());
    const Qt::ScrollBarPolicy bars = m_fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    m_scroll->setHorizontalScrollBarPolicy(bars);
    m_scroll->setVerticalScrollBarPolicy(bars);
    if (m_fit) {
        // Scroll bars stay off so that scaling to the viewport cannot resize the viewport again.
        m_scroll->setWidgetResizable(true);
        const QSize area = m_scroll->viewport()->size();
        QImage scaled = m_image;
        // A viewport with no size yet leaves the image unscaled; the next resizeEvent renders
        // again at the real size.
        if (area.width() > 0 && area.height() > 0)
            scaled = m_image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_picture->setPixmap(QPixmap::fromImage(scaled));
    } else {
        // At natural size the label is not stretched but sized to the image, so the scroll area
        // can scroll across a picture larger than the viewport.
        m_scroll->setWidgetResizable(false);
        m_picture->setPixmap(QPixmap::fromImage(m_image));
        m_picture->resize(m_image.size());
    }
}

bool PicturePanel::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left release with an image present is consumed. Other events, and clicks on an empty
    // panel, go to the default handling.
    if (watched == m_picture && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && !m_image.isNull()) {
        emit clicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vgc
