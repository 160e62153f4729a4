#include "gui/common/dropdown.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QScrollBar>
#include <QStyle>

namespace vgc {

void WidenDropDown(QComboBox *box)
{
    if (!box)
        return;
    const QFontMetrics metrics(box->view()->font());
    int widest = 0;
    for (int i = 0; i < box->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(box->itemText(i)));
    int width = widest + 8 + 2 * box->view()->frameWidth();
    if (box->count() > box->maxVisibleItems())
        width += box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    box->view()->setMinimumWidth(width);
}

} // namespace vgc
