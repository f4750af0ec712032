/*
 * Makes a folder with a random name and mode 0700 in the temporary folder. It holds that folder
 * and its parent by descriptor, and holds an exclusive flock on the folder while the object lives.
 * Files are added by name relative to the held descriptor. libraryPath hands out a /proc path
 * through that descriptor, or the plain path when that cannot be used. The destructor removes the
 * files it made, then the folder if the parent's entry is still that same inode. removeStale
 * empties and removes this account's folders whose lock no running copy holds.
 */
#include "privatefolder.h"

#include "systemreason.h"

#include "writewhole_unix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// removeStale finds leftover folders by this start of their names.
const char prefix[] = "orv1600-images-";

// Texts are looked up under the PrivateImages context.
QString tr(const char *text)
{
    return QCoreApplication::translate("PrivateImages", text);
}

// Qt answers nothing for a TMPDIR that names no folder: that folder is
// the one to name.
QString base()
{
    const QString temporary = QDir::tempPath();
    return temporary.isEmpty() ? qEnvironmentVariable("TMPDIR") : temporary;
}

// Removes the files in the folder at fd, then the folder name in parent,
// if it is still the folder at fd.
void removeFolder(int parent, const QByteArray &name, int fd, const QStringList &files)
{
    // unlinkat with flag 0 removes no folder; a name already gone just fails.
    for (const QString &file : files)
        ::unlinkat(fd, QFile::encodeName(file).constData(), 0);
    struct stat held {};
    struct stat there {};
    // The entry is removed only if it is still a folder with the held descriptor's device and
    // inode, so a folder put in its place stays.
    if (::fstat(fd, &held) == 0 && ::fstatat(parent, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISDIR(there.st_mode) && there.st_dev == held.st_dev && there.st_ino == held.st_ino)
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
}

// Lists every entry in the folder at fd that is not a folder, links and devices included; an empty
// list if it cannot be read.
QStringList filesIn(int fd)
{
    QStringList files;
    // closedir closes the descriptor it was given, so a copy is listed and fd stays open, with its
    // lock, for removeFolder.
    const int listing = ::dup(fd);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return files;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        struct stat info {};
        if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode))
            files << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return files;
}

} // namespace

// parent is the temporary folder, fd is the made folder, locked, and name is its entry in parent.
struct PrivateFolder::Handle
{
    int parent = -1;
    int fd = -1;
    QByteArray name;
};

PrivateFolder::PrivateFolder()
    : handle(new Handle)
{
    const QString temporary = base();
    const QString shown = QDir::toNativeSeparators(temporary);
    // Opened without O_NOFOLLOW: a temporary folder reached through a link is used as it is.
    handle->parent = ::open(QFile::encodeName(temporary).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle->parent < 0) {
        why = tr("the temporary folder %1 cannot be used: %2").arg(shown, systemReason(errno));
        return;
    }
    // Starts as EEXIST so that the loop runs; any other mkdirat error ends it.
    int error = EEXIST;
    for (int attempt = 0; error != 0 && attempt < 100; ++attempt) {
        // Hex without padding: a random number of 0x1f gives the prefix followed by 1f.
        handle->name = prefix + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        if (::mkdirat(handle->parent, handle->name.constData(), 0700) != 0) {
            error = errno;
            if (error != EEXIST)
                break;
            continue;
        }
        // Held while the run lives: a later run leaves the folder alone. One
        // that another run took for stale first is made anew.
        handle->fd = ::openat(handle->parent, handle->name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat held {};
        struct stat there {};
        // The lock keeps other runs' removeStale away; the inode check catches a folder removed
        // and made anew between mkdirat and openat.
        if (handle->fd >= 0 && ::flock(handle->fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(handle->fd, &held) == 0
            && ::fstatat(handle->parent, handle->name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0
            && held.st_ino == there.st_ino && held.st_dev == there.st_dev) {
            error = 0;
        } else {
            // A folder that failed the checks counts as taken, and the next name is tried.
            error = handle->fd < 0 ? errno : EEXIST;
            if (handle->fd >= 0)
                ::close(handle->fd);
            handle->fd = -1;
        }
    }
    if (error != 0) {
        why = tr("cannot make a folder in the temporary folder %1: %2").arg(shown, systemReason(error));
        return;
    }
    // folder stays empty on every failure, so path() is empty too.
    folder = QDir(temporary).filePath(QFile::decodeName(handle->name));
}

PrivateFolder::~PrivateFolder()
{
    if (handle->fd >= 0) {
        removeFolder(handle->parent, handle->name, handle->fd, made);
        ::close(handle->fd);
    }
    if (handle->parent >= 0)
        ::close(handle->parent);
}

QString PrivateFolder::add(const QString &name, const QByteArray &bytes)
{
    if (handle->fd < 0)
        return why;
    const QString shown = QDir::toNativeSeparators(QDir(folder).filePath(name));
    // O_EXCL with O_NOFOLLOW never writes into an existing file or through a link; mode 0400
    // leaves it readable by this account only.
    const int fd = ::openat(handle->fd, QFile::encodeName(name).constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
    if (fd < 0)
        return tr("%1: %2").arg(shown, systemReason(errno));
    // Recorded before writing, so even a file written short is removed with the folder.
    made << name;
    int error = writeWhole(fd, bytes);
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error == 0 ? QString() : tr("%1: %2").arg(shown, systemReason(error));
}

QByteArray PrivateFolder::libraryPath(const QString &name) const
{
    // Through the folder held open, not by its name: a link put in the
    // folder's place leads the device library nowhere else.
    const QByteArray entry = QFile::encodeName(name);
    QByteArray held = "/proc/self/fd/" + QByteArray::number(handle->fd) + '/' + entry;
    struct stat viaHeld {};
    struct stat inFolder {};
    // The /proc path is handed out only if it reaches the same file as the entry in the held
    // folder; without /proc it fails and the plain path is tried.
    if (handle->fd >= 0 && ::stat(held.constData(), &viaHeld) == 0
        && ::fstatat(handle->fd, entry.constData(), &inFolder, AT_SYMLINK_NOFOLLOW) == 0
        && viaHeld.st_dev == inFolder.st_dev && viaHeld.st_ino == inFolder.st_ino)
        return held;
    const QString path = QDir(folder).filePath(name);
    const QByteArray narrow = QFile::encodeName(path);
    // The plain path is used only if it encodes and decodes back unchanged; otherwise the answer
    // is empty.
    return QFile::decodeName(narrow) == path ? narrow : QByteArray();
}

void PrivateFolder::removeStale()
{
    const int parent = ::open(QFile::encodeName(base()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    // Listed by name, then each entry is opened relative to parent without following a link.
    const QStringList names = QDir(base()).entryList({QString::fromLatin1(prefix) + '*'},
                                                     QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : names) {
        const QByteArray name = QFile::encodeName(entry);
        const int fd = ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        // Only this account's folders are taken, and flock with LOCK_NB fails while a running copy
        // holds one, which is then skipped; the lock goes with close.
        if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeFolder(parent, name, fd, filesIn(fd));
        ::close(fd);
    }
    ::close(parent);
}
