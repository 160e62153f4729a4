#include "gui/common/translation.h"

#include "settings/translator.h"

#include <QObject>

namespace vgc {

namespace {
OrvaneTranslator *&current()
{
    static OrvaneTranslator *translator = nullptr;
    return translator;
}
} // namespace

OrvaneTranslator *Translator()
{
    return current();
}

void SetTranslator(OrvaneTranslator *translator)
{
    current() = translator;
}

void TranslateForm(QObject *window)
{
    if (!current() || !window)
        return;
    current()->TranslateForm(window);
    // Frames are our widget classes named "...Frame"; each is translated by its own kind.
    for (QObject *child : window->findChildren<QObject *>()) {
        const QStringList kinds = OrvaneTranslator::FrameKinds(child);
        if (!kinds.isEmpty() && kinds.front().endsWith(QLatin1String("Frame")))
            current()->TranslateFrame(child);
    }
}

void TranslateFrame(QObject *frame)
{
    if (current() && frame)
        current()->TranslateFrame(frame);
}

} // namespace vgc
