#pragma once

#include <QList>
#include <QString>

class QAction;
class QObject;
class QWidget;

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

// Adds the shortcut to the tool tip of each action of the window that has one ("Run (F9)"), so
// that tool bar buttons tell their keys. Call it after translating; language files keep the
// tool tips without the keys.
void AddShortcutsToToolTips(QWidget *window);
// The tool tip without the shortcut that AddShortcutsToToolTips added.
QString ToolTipWithoutShortcut(const QAction *action);

// The windows that live for the whole run (message, input and progress windows): a window added
// here is translated at once and again by RetranslateSharedWindows.
void AddSharedWindow(QWidget *window);
// Before another language is applied: every font the current one set goes back.
void RestoreFonts();
// After a language was applied: each shared window takes the program's font back and its
// section of the new language.
void RetranslateSharedWindows();

// One text a language file may replace: its section, the path within it and the English text.
struct TranslatableText
{
    QString section;
    QString path;
    QString text;
};
// The texts of a window (caption, controls, actions, message lists, combo and list items marked
// with the property "translateItems", tabs, list columns) and of the frames it holds, each frame under its
// own kind. Texts of unnamed controls have a path beginning with "?".
QList<TranslatableText> TranslatableTexts(QObject *window);

} // namespace vgc
