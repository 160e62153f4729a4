#pragma once

#include <QGroupBox>

class QCheckBox;
class QRadioButton;

namespace vgc {

// The picture importation method: store, copy to the catalog folder, or link (relative or not).
class PictureSelectOptionsFrame : public QGroupBox
{
    Q_OBJECT
public:
    explicit PictureSelectOptionsFrame(QWidget *parent = nullptr);

    // 2 selects copy, 3 and 4 link, anything else store; the check box is ticked except for 4.
    void SetMethod(int method);
    int Method() const;

private:
    QRadioButton *m_store;
    QRadioButton *m_copy;
    QRadioButton *m_link;
    QCheckBox *m_relative;
};

} // namespace vgc
