#pragma once

class QObject;

namespace vgc {

class OrvaneTranslator;

// The one translator of the run, set by start-up; windows translate themselves through it.
OrvaneTranslator *Translator();
void SetTranslator(OrvaneTranslator *translator);
// Applies the window's section of the language file; nothing without a translator.
void TranslateForm(QObject *window);

} // namespace vgc
