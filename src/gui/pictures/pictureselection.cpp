/*
 * Provides two picture-import dialogs that share PictureSelectOptionsFrame for the importation
 * method. PictureSelectionWin is Qt's non-native file dialog with a preview column and the method
 * frame added to its grid layout. Its preview follows the highlighted file through currentChanged.
 * PictureDragDropWin is a BaseDlg holding the frame and a do-not-ask box; callers read Method and
 * DoNotAskAgain after it closes.
 */
#include "gui/pictures/pictureselection.h"

#include "gui/common/shell.h"
#include "gui/pictures/pictureoptionsframe.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vgc {

PictureSelectionWin::PictureSelectionWin(QWidget *parent)
    : QFileDialog(parent)
    , m_method(new PictureSelectOptionsFrame(this))
    , m_preview(new QLabel(this))
    , m_size(new QLabel(this))
{
    setObjectName(QStringLiteral("PictureSelectionWin"));
    // The preview and the method live inside the dialog, which only Qt's own dialog allows.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setWindowTitle(tr("Select a picture"));
    setNameFilter(tr("PNG, JPEG, GIF (*.png *.jpg *.jpe *.jpeg *.gif)"));
    m_preview->setObjectName(QStringLiteral("ImagePreview"));
    m_preview->setFixedSize(160, 160);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_size->setObjectName(QStringLiteral("LPreviewSize"));
    m_size->setAlignment(Qt::AlignCenter);
    // When the dialog's layout is not a grid, the preview and method frame are never added to any
    // layout.
    if (auto *grid = qobject_cast<QGridLayout *>(layout())) {
        auto *previewBox = new QVBoxLayout;
        previewBox->addWidget(m_preview);
        previewBox->addWidget(m_size);
        previewBox->addStretch(1);
        // The preview takes a new column spanning every existing row. columnCount read on the next
        // line already includes that column, so the method frame's new row runs under both the
        // dialog and the preview.
        grid->addLayout(previewBox, 0, grid->columnCount(), grid->rowCount(), 1);
        grid->addWidget(m_method, grid->rowCount(), 0, 1, grid->columnCount());
    }
    connect(this, &QFileDialog::currentChanged, this, &PictureSelectionWin::Preview);
    // Starts the labels in the empty state, with no pixmap and "(None)".
    Preview(QString());
}

void PictureSelectionWin::SetMethod(int method)
{
    m_method->SetMethod(method);
}

int PictureSelectionWin::Method() const
{
    return m_method->Method();
}

void PictureSelectionWin::Preview(const QString &file)
{
    QImage image;
    if (!file.isEmpty()) {
        QImageReader reader(file);
        // Orientation metadata is applied, so both the preview and the reported width and height
        // match the picture as it displays.
        reader.setAutoTransform(true);
        image = reader.read();
    }
    if (image.isNull()) {
        m_preview->setPixmap(QPixmap());
        m_size->setText(tr("(None)"));
        return;
    }
    m_size->setText(tr("%1 x %2").arg(image.width()).arg(image.height()));
    // The preview is scaled to the fixed 160x160 label, keeping the aspect ratio, while the size
    // label keeps the full dimensions.
    m_preview->setPixmap(QPixmap::fromImage(image.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

PictureDragDropWin::PictureDragDropWin(QWidget *parent)
    : BaseDlg(parent)
    , m_method(new PictureSelectOptionsFrame(this))
    , m_doNotAsk(new QCheckBox(tr("Do not ask again, remember my selection for future importations"), this))
{
    setObjectName(QStringLiteral("PictureDragDropWin"));
    setWindowTitle(tr("Import a picture"));
    m_doNotAsk->setObjectName(QStringLiteral("CBDoNotAsk"));
    setHelpContext(1062);
    setupButton(1, tr("OK"), QDialog::Accepted, true);
    setupButton(2, tr("Cancel"), QDialog::Rejected);
    QPushButton *help = setupButton(3, tr("Help"));
    // The Help button opens the same help context that setHelpContext gives the dialog.
    connect(help, &QPushButton::clicked, this, [] { ShowHelp(1062); });
    auto *layout = new QVBoxLayout(content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_method);
    layout->addWidget(m_doNotAsk);
}

void PictureDragDropWin::SetMethod(int method)
{
    m_method->SetMethod(method);
}

int PictureDragDropWin::Method() const
{
    return m_method->Method();
}

bool PictureDragDropWin::DoNotAskAgain() const
{
    return m_doNotAsk->isChecked();
}

} // namespace vgc
