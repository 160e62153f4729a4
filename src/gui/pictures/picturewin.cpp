/*
 * Builds a tool-window dialog that shows a game's picture large, titled with the game's formatted
 * title, optionally above an information box. The picture comes from LoadPictureView and is shrunk
 * to fit the primary screen when it is too big. Any key press or mouse release accepts the dialog.
 * HasImage reports whether a decoded image was shown.
 */
#include "gui/pictures/picturewin.h"

#include "catalog/game.h"
#include "catalog/localeutil.h"
#include "browse/pictureimport.h"
#include "gui/pictures/pictureview.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace vgc {

PictureWin::PictureWin(const Game &game, const QString &catalogFolder, bool showInfo, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , m_picture(new QLabel(this))
{
    setObjectName(QStringLiteral("PictureWin"));
    setWindowTitle(game.GetFieldValue(vgc::FormattedTitle, true));
    m_picture->setObjectName(QStringLiteral("Picture"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setMinimumSize(128, 128);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const PictureView view = LoadPictureView(game, catalogFolder);
    const QString bytes = userLocale().locale.toString(view.size < 0 ? 0 : view.size);
    int infoHeight = 0;
    if (showInfo) {
        m_info = new QLabel(this);
        m_info->setObjectName(QStringLiteral("Info"));
        m_info->setAlignment(Qt::AlignCenter);
        m_info->setFrameShape(QFrame::StyledPanel);
        m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QStringList lines;
        if (view.stored)
            lines = {view.typeName, bytes, QString()};
        else
            lines = {QFileInfo(view.path).absolutePath(), QFileInfo(view.path).fileName(), bytes};
        m_info->setText(lines.join(u'\n'));
        // The box is fixed at three line spacings plus 12 pixels, and the screen check below
        // reserves that height for it.
        infoHeight = m_info->fontMetrics().lineSpacing() * 3 + 12;
        m_info->setFixedHeight(infoHeight);
        layout->addWidget(m_info);
    }
    layout->addWidget(m_picture, 1);

    m_hasImage = !view.image.isNull();
    if (!m_hasImage) {
        // A game with no picture at all leaves the label empty; only an undecodable one shows the
        // notice.
        m_picture->setText(view.hasPicture ? tr("Picture cannot be displayed") : QString());
        return;
    }
    QImage image = view.image;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Width is compared with the whole screen, but height with the available area minus the
        // info box. Each cap scales to 90 percent of its limit. For example, a 2400-pixel-wide
        // image on a 1920-pixel screen becomes 1728 wide, and its new height is then checked.
        if (image.width() > screen->geometry().width())
            image = image.scaledToWidth(screen->geometry().width() * 9 / 10, Qt::SmoothTransformation);
        if (image.height() + infoHeight > area.height())
            image = image.scaledToHeight(std::max(1, (area.height() - infoHeight) * 9 / 10), Qt::SmoothTransformation);
    }
    m_picture->setPixmap(QPixmap::fromImage(image));
    // The label, and so the window, is at least 128 pixels each way and otherwise as large as the
    // scaled picture.
    m_picture->setMinimumSize(std::max(128, image.width()), std::max(128, image.height()));
}

void PictureWin::SetPosition(const QPoint &position)
{
    move(position);
}

void PictureWin::keyPressEvent(QKeyEvent *)
{
    accept();
}

void PictureWin::mouseReleaseEvent(QMouseEvent *)
{
    accept();
}

} // namespace vgc
