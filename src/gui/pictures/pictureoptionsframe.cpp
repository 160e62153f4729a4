/*
 * Combines three radio buttons and one check box into a single control for the picture importation
 * method. SetMethod turns a method number into a checked button and a check box state, and Method
 * rebuilds the number from them. The check box only matters while the link button is checked, and
 * it is only enabled then.
 */
#include "gui/pictures/pictureoptionsframe.h"

#include "browse/pictureimport.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vgc {

PictureSelectOptionsFrame::PictureSelectOptionsFrame(QWidget *parent)
    : QGroupBox(parent)
    , m_store(new QRadioButton(tr("&Store picture into catalog"), this))
    , m_copy(new QRadioButton(tr("&Copy picture to catalog folder, and link it to catalog"), this))
    , m_link(new QRadioButton(tr("Only &link picture"), this))
    , m_relative(new QCheckBox(tr("Make &relative path if possible"), this))
{
    setObjectName(QStringLiteral("PictureSelectOptionsFrame"));
    setTitle(tr("Picture importation method"));
    m_store->setObjectName(QStringLiteral("rbtStore"));
    m_copy->setObjectName(QStringLiteral("rbtCopy"));
    m_link->setObjectName(QStringLiteral("rbtLink"));
    m_relative->setObjectName(QStringLiteral("cbxRelative"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_store);
    layout->addWidget(m_copy);
    layout->addWidget(m_link);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(m_relative);
    layout->addLayout(indent);
    // Enables the relative check box only while linking is chosen. SetMethod also sets this
    // itself, because setChecked does not emit toggled when the button's state does not change.
    connect(m_link, &QRadioButton::toggled, m_relative, &QCheckBox::setEnabled);
    SetMethod(MethodStore);
}

void PictureSelectOptionsFrame::SetMethod(int method)
{
    if (method == MethodCopy)
        m_copy->setChecked(true);
    else if (method == MethodLinkRelative || method == MethodLinkAbsolute)
        m_link->setChecked(true);
    else
        m_store->setChecked(true);
    // The relative flag is set even when copy or store is chosen, so MethodLinkAbsolute is the
    // only value that clears it. A later switch to linking then starts as relative.
    m_relative->setChecked(method != MethodLinkAbsolute);
    m_relative->setEnabled(m_link->isChecked());
}

int PictureSelectOptionsFrame::Method() const
{
    if (m_copy->isChecked())
        return MethodCopy;
    if (m_link->isChecked())
        return m_relative->isChecked() ? MethodLinkRelative : MethodLinkAbsolute;
    return MethodStore;
}

} // namespace vgc
