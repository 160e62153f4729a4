#pragma once

class QObject;

namespace vgc {

class OrvaneTranslator;

// The one translator of the run, set by start-up; windows translate themselves through it.
OrvaneTranslator *Translator();
void SetTranslator(OrvaneTranslator *translator);
// Applies the window's section of the language file, then the frame-kind sections of the
// frames it holds; nothing without a translator.
void TranslateForm(QObject *window);
// Applies the sections of the frame's kind and of its base kinds.
void TranslateFrame(QObject *frame);

} // namespace vgc
