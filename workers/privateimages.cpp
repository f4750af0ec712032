/*
 * Reads each release image through Release::readImage, copies it into a PrivateFolder under its
 * file name, and maps the release path to the path the device library takes. It stops at the first
 * failure, with the operator's line in failure; damaged is set only when reading the release image
 * failed.
 */
#include "privateimages.h"

#include "releaseimages.h"

#include <QDir>
#include <QFileInfo>

PrivateImages::PrivateImages(const std::vector<std::string> &releasePaths)
{
    for (const std::string &releasePath : releasePaths) {
        QByteArray bytes;
        // Read before the folder is checked, so a damaged release is told even when no folder
        // could be made.
        failure = Release::readImage(QString::fromStdString(releasePath), &bytes);
        if (!failure.isEmpty()) {
            damaged = true;
            return;
        }
        const QString name = QFileInfo(QString::fromStdString(releasePath)).fileName();
        if (!folder.problem().isEmpty()) {
            failure = tr("Cannot copy the firmware image for the write: %1").arg(folder.problem());
            return;
        }
        const QString problem = folder.add(name, bytes);
        if (!problem.isEmpty()) {
            failure = tr("Cannot copy the firmware image for the write: %1").arg(problem);
            return;
        }
        const QByteArray narrow = folder.libraryPath(name);
        if (narrow.isEmpty()) {
            failure = tr("Cannot hand the firmware image to the device library: %1")
                          .arg(QDir::toNativeSeparators(QDir(folder.path()).filePath(name)));
            return;
        }
        // Keyed by the release path exactly as given; path() looks it up the same way.
        copies[releasePath] = narrow.toStdString();
    }
}

const char *PrivateImages::path(const std::string &releasePath) const
{
    const auto copy = copies.find(releasePath);
    // nullptr for a path that was never copied, as after a failure.
    return copy == copies.end() ? nullptr : copy->second.c_str();
}
