#include "freshkeypresses.h"

// On X11 a key held since before a window became active comes to it only as
// repeats, marked or of one same time, and at last its release, which no
// press in that window precedes: the events themselves tell enough.
bool FreshKeyPresses::isDown(int)
{
    return false;
}
