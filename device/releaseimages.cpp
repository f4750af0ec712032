/*
 * Checks that the release's two image files under a folder are exactly the images the build
 * recorded, by size and SHA-256, and picks which folder a run takes them from. readImage returns
 * an empty string for a good image, or otherwise a text naming the file, and can hand back the
 * file's bytes. releaseProblems collects those texts for both images, and chooseFolder prefers the
 * working folder, falling back to the program folder.
 */
#include "releaseimages.h"

#include "firmwarerelease.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The release's texts, under its name for a translator.
class ReleaseText
{
    Q_DECLARE_TR_FUNCTIONS(Release)
};

QStringList releaseProblems(const QString &folder)
{
    QStringList problems;
    const QDir dir(folder);
    // The image paths start with "./firmware/", so they are joined under the folder given.
    for (const std::string &path : {fx3ImagePath(Release::versions), fpgaImagePath(Release::versions)}) {
        const QString problem = Release::readImage(dir.filePath(QString::fromStdString(path)));
        if (!problem.isEmpty())
            problems << problem;
    }
    return problems;
}

bool holdsFirmwareFolder(const QString &folder)
{
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(Release::folderName())).isDir();
}

} // namespace

Release::ImageDigests Release::builtDigests()
{
    ImageDigests digests;
    const BuiltImages images = builtImages();
    for (auto image = images.begin(); image != images.end(); ++image)
        digests.insert(image.key(), image.value().digest);
    return digests;
}

QString Release::readImage(const QString &path, QByteArray *content)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    if (!info.exists())
        return ReleaseText::tr("Firmware image not found: %1").arg(shown);
    // Opening it is the only sure test of whether it can be read: on
    // Windows, file permissions are not what they seem.
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return ReleaseText::tr("Firmware image cannot be read: %1").arg(shown);
    QString notTheRelease = ReleaseText::tr("Firmware image is not the release's image: %1").arg(shown);
    const BuiltImage expected = builtImages().value(info.fileName());
    // The size is compared before anything is read, so a file of the wrong size, even one of 2,000
    // MB, is rejected without reading it. A file name the build did not record has an empty digest
    // and is rejected too.
    if (expected.digest.isEmpty() || file.size() != expected.size)
        return notTheRelease;

    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray bytes;
    // Memory is reserved only when the caller wants the content.
    if (content)
        bytes.reserve(int(expected.size));
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    qint64 got = 0;
    // Never past the release's size, should the file grow meanwhile.
    while (total <= expected.size && (got = file.read(chunk.data(), chunk.size())) > 0) {
        hash.addData(chunk.constData(), int(got));
        if (content)
            bytes.append(chunk.constData(), int(got));
        total += got;
    }
    // A read error partway through is reported as unreadable rather than as a wrong image.
    if (got < 0 || file.error() != QFileDevice::NoError)
        return ReleaseText::tr("Firmware image cannot be read: %1").arg(shown);
    // The hash is compared as hex text against the digest the build recorded.
    if (total != expected.size || hash.result().toHex() != expected.digest)
        return notTheRelease;
    // Content is handed back only when the image matches.
    if (content)
        *content = bytes;
    return QString();
}

QString Release::FolderChoice::imageFolder() const
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(folder).filePath(folderName())));
}

Release::FolderChoice Release::chooseFolder(const QString &workingFolder, const QString &programFolder)
{
    FolderChoice working{QDir(workingFolder).absolutePath(), releaseProblems(workingFolder)};
    // The working folder is used when it is intact, when no program folder is given, or when both
    // name the same directory; otherwise the program folder is checked.
    if (working.problems.isEmpty() || programFolder.isEmpty() || QDir(workingFolder) == QDir(programFolder))
        return working;
    FolderChoice program{QDir(programFolder).absolutePath(), releaseProblems(programFolder)};
    if (program.problems.isEmpty())
        return program;
    // Neither is intact: name the files of the one that is meant to hold it.
    return !holdsFirmwareFolder(workingFolder) && holdsFirmwareFolder(programFolder) ? program : working;
}
