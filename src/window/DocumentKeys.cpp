/*
 * Maps a key and its modifiers to the scroll action the reading column takes, ignoring the keypad
 * flag.
 */
#include "DocumentKeys.h"

namespace Quillmox {

DocumentScrollKey documentScrollKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Clearing the keypad flag makes Home on the numeric keypad compare equal to plain Home.
    modifiers &= ~Qt::KeypadModifier;
    const bool plain = modifiers == Qt::NoModifier;
    const bool control = modifiers == Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Home:
        return plain || control ? DocumentScrollKey::Top : DocumentScrollKey::None;
    case Qt::Key_End:
        return plain || control ? DocumentScrollKey::Bottom : DocumentScrollKey::None;
    case Qt::Key_Space:
        if (plain)
            return DocumentScrollKey::PageDown;
        // Space with any other modifier, such as Ctrl+Space, gives None.
        return modifiers == Qt::ShiftModifier ? DocumentScrollKey::PageUp : DocumentScrollKey::None;
    default:
        return DocumentScrollKey::None;
    }
}

} // namespace Quillmox
