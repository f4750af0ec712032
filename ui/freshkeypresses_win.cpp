#include "freshkeypresses.h"

#include <windows.h>

// A key held down in another program keeps repeating in a window of this
// one that becomes active, and Qt passes its first repeat on as a press.
bool FreshKeyPresses::isDown(int key)
{
    int virtualKey = 0;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        virtualKey = VK_RETURN;
        break;
    case Qt::Key_Space:
        virtualKey = VK_SPACE;
        break;
    case Qt::Key_Escape:
        virtualKey = VK_ESCAPE;
        break;
    default:
        return false;
    }
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}
