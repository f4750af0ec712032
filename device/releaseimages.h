#ifndef RELEASEIMAGES_H
#define RELEASEIMAGES_H

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace Release {

// An image file of the release as the build found it.
struct BuiltImage
{
    QByteArray digest; // SHA-256, lower-case hex
    qint64 size = 0;
};
using BuiltImages = QHash<QString, BuiltImage>;
// The SHA-256 of each image file of the release, in lower-case hex, by file
// name.
using ImageDigests = QHash<QString, QByteArray>;

// What the build recorded of the release's firmware folder, by file name.
BuiltImages builtImages();
ImageDigests builtDigests();

// Compares the image at path with the release's, reading no further than
// the release's own size: a file of another size is not read at all.
// Returns the operator's line when it is missing, unreadable or not the
// release's, naming it by its full path; otherwise an empty text, with its
// bytes in *content when asked for.
QString readImage(const QString &path, QByteArray *content = nullptr);

// The folder whose release a run uses, and what is wrong with that release.
struct FolderChoice
{
    QString folder; // absolute; holds the firmware folder
    QStringList problems;

    // The firmware folder itself, as the operator is shown it.
    QString imageFolder() const;
};

// Decides once per run which release it uses: the working folder's when it
// is intact; otherwise the intact release beside the program; otherwise,
// to name what is wrong, the first of the two that has a firmware folder.
// Reads every image, so it belongs off the GUI thread.
FolderChoice chooseFolder(const QString &workingFolder, const QString &programFolder);

} // namespace Release

#endif // RELEASEIMAGES_H
