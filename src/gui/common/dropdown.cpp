/*
 * Sizes combo box pop-up lists to their longest entry. One application-wide event filter runs the
 * sizing just before any box reacts to a click or key. Lists filled after the box was built are
 * therefore measured when they open.
 */
#include "gui/common/dropdown.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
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
    // Example: a longest entry of 120 pixels and a frame of 1 gives 120 + 8 + 2 = 130, plus the
    // scroll bar extent when there are more entries than visible rows.
    int width = widest + 8 + 2 * box->view()->frameWidth();
    if (box->count() > box->maxVisibleItems())
        width += box->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, box);
    box->view()->setMinimumWidth(width);
}

namespace {

class DropDownWidener : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Before the box handles the event that opens its list.
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::KeyPress)
            if (auto *box = qobject_cast<QComboBox *>(watched))
                WidenDropDown(box);
        // Returning false lets the box still receive and handle the press itself.
        return false;
    }
};

} // namespace

void InstallDropDownWidening(QCoreApplication *app)
{
    static const QString name = QStringLiteral("DropDownWidener");
    // The object name marks the installed filter, so a second call finds it and adds no duplicate.
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *widener = new DropDownWidener(app);
    widener->setObjectName(name);
    app->installEventFilter(widener);
}

} // namespace vgc
