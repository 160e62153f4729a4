#include "gui/common/translation.h"

#include "settings/translator.h"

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
    if (current() && window)
        current()->TranslateForm(window);
}

} // namespace vgc
