/*
 * Converts shortcuts between key sequences and the stored integer form, whose low byte is the key
 * and whose top bits are Shift, Ctrl and Alt. Digits and letters keep the same code in both forms.
 * Function keys are offset, and the remaining keys go through one two-way table.
 */
#include "gui/common/storedkeys.h"

#include <QHash>

namespace vgc {

namespace {

const QHash<int, int> &namedKeys()
{
    static const QHash<int, int> keys{{0x21, Qt::Key_PageUp}, {0x22, Qt::Key_PageDown}, {0x23, Qt::Key_End},
                                      {0x24, Qt::Key_Home},   {0x25, Qt::Key_Left},     {0x26, Qt::Key_Up},
                                      {0x27, Qt::Key_Right},  {0x28, Qt::Key_Down},     {0x2D, Qt::Key_Insert},
                                      {0x2E, Qt::Key_Delete}, {0x0D, Qt::Key_Return},   {0x20, Qt::Key_Space}};
    return keys;
}

} // namespace

QKeySequence shortcutFromStored(int stored)
{
    // Bits outside the low byte and the three modifier bits are ignored. Example: 0x4000 | 0x71
    // gives Ctrl+F2.
    const int vk = stored & 0xFF;
    int key = 0;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        key = vk;
    else if (vk >= 0x70 && vk <= 0x7B)
        key = Qt::Key_F1 + (vk - 0x70);
    else
        key = namedKeys().value(vk, 0);
    if (key == 0)
        return QKeySequence();
    int mods = 0;
    if (stored & 0x2000)
        mods |= Qt::SHIFT;
    if (stored & 0x4000)
        mods |= Qt::CTRL;
    if (stored & 0x8000)
        mods |= Qt::ALT;
    return QKeySequence(key | mods);
}

int shortcutToStored(const QKeySequence &sequence)
{
    if (sequence.isEmpty())
        return 0;
    // Only the first key of a sequence is stored, and modifiers other than Shift, Ctrl and Alt are
    // dropped.
    const QKeyCombination combo = sequence[0];
    const int key = combo.key();
    int vk = 0;
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        vk = key;
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        vk = 0x70 + (key - Qt::Key_F1);
    else if (key == Qt::Key_Enter)
        vk = 0x0D;
    else
        vk = namedKeys().key(key, 0);
    if (vk == 0)
        return 0;
    const Qt::KeyboardModifiers mods = combo.keyboardModifiers();
    if (mods & Qt::ShiftModifier)
        vk |= 0x2000;
    if (mods & Qt::ControlModifier)
        vk |= 0x4000;
    if (mods & Qt::AltModifier)
        vk |= 0x8000;
    return vk;
}

} // namespace vgc
