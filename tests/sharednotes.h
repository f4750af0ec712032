#ifndef SHAREDNOTES_H
#define SHAREDNOTES_H

#include "writenote.h"

#include <QDir>

namespace testsupport {

// The notes every user of the PC shares go, for a test program, in its own
// folder of the build tree: never the PC's own, which a real updater may be
// using as the tests run.
inline const bool sharedNotesOfTheTest = [] {
    const QDir data(qEnvironmentVariable("XDG_DATA_HOME", QStringLiteral("test-data")));
    WriteNote::useSharedFolder(data.absoluteFilePath(QStringLiteral("shared-notes")));
    return true;
}();

} // namespace testsupport

#endif // SHAREDNOTES_H
