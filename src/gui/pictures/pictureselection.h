#pragma once

#include "gui/dialogs/basedlg.h"

#include <QFileDialog>

class QCheckBox;
class QLabel;

namespace vgc {

class PictureSelectOptionsFrame;

// The file dialog for pictures: a preview at the right and the importation method below.
class PictureSelectionWin : public QFileDialog
{
    Q_OBJECT
public:
    explicit PictureSelectionWin(QWidget *parent = nullptr);

    void SetMethod(int method);
    int Method() const;
    // Updates the preview for `file` (a missing or undecodable file shows nothing).
    void Preview(const QString &file);
    QLabel *PreviewLabel() const { return m_preview; }
    QLabel *SizeLabel() const { return m_size; }

private:
    PictureSelectOptionsFrame *m_method;
    QLabel *m_preview;
    QLabel *m_size;
};

// Asks how a dropped picture is imported, with "do not ask again".
class PictureDragDropWin : public BaseDlg
{
    Q_OBJECT
public:
    explicit PictureDragDropWin(QWidget *parent = nullptr);

    void SetMethod(int method);
    int Method() const;
    bool DoNotAskAgain() const;

private:
    PictureSelectOptionsFrame *m_method;
    QCheckBox *m_doNotAsk;
};

} // namespace vgc
