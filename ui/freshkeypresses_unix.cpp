#include "freshkeypresses.h"

// On X11 every event of a key held since before a window became active comes
// to it marked as repeated, but the release, which no press in that window
// precedes: the window tells enough.
bool FreshKeyPresses::isDown(int)
{
    return false;
}
