/*
 * Keeps a folder of small notes open by descriptor, and reads, replaces and removes its files by
 * name relative to that descriptor, so a link put in place of the folder or of a note is neither
 * followed nor written through. The constructor makes the folder when asked, with rights for every
 * account when shared. On any failure it leaves the reason in why and the descriptor closed. Each
 * other method checks isOpen first. replace writes a randomly named temporary file, flushes it and
 * renames it over the note, so a reader finds either the old note or the new one whole.
 */
#include "notefolder.h"

#include "systemreason.h"

#include "writewhole_unix.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Texts are looked up under the WriteNote context, whichever class calls.
QString tr(const char *text)
{
    return QCoreApplication::translate("WriteNote", text);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

// Kept across a restart, unlike /tmp.
QString NoteFolder::sharedLocation()
{
    return QStringLiteral("/var/tmp/orv1600-unfinished-writes");
}

struct NoteFolder::Handle
{
    int fd = -1;
};

NoteFolder::NoteFolder(const QString &path, bool make, bool shared)
    : folder(path)
    , handle(new Handle)
{
    // Encoded once in the file system's encoding, for every system call below.
    const QByteArray name = QFile::encodeName(path);
    // Every account makes and removes notes here, so no sticky bit: a
    // successful write clears the note another account left.
    const mode_t everyone = 0777;
    // EEXIST counts as made: an entry already there is judged by the open below, which refuses a
    // link or a non-folder. The mode still passes through the umask.
    const auto makeFolder = [&] { return ::mkdir(name.constData(), shared ? everyone : 0700) == 0 || errno == EEXIST; };
    // Only a missing parent (ENOENT) earns a second try, after QDir::mkpath has made the parents.
    if (make && !makeFolder() && !(errno == ENOENT && QDir().mkpath(QFileInfo(path).path()) && makeFolder())) {
        why = tr("cannot make the folder %1: %2").arg(native(path), systemReason(errno));
        return;
    }
    // O_NOFOLLOW with O_DIRECTORY makes a link in the folder's place fail rather than be followed;
    // every later call works relative to this descriptor.
    handle->fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle->fd < 0) {
        const int error = errno;
        struct stat info {};
        // Not there and not to be made: no problem is set, read then finds Nothing and remove has
        // nothing to do.
        if (error == ENOENT && !make)
            return;
        // lstat tells a link apart, whatever errno the open gave for it.
        if (::lstat(name.constData(), &info) == 0 && S_ISLNK(info.st_mode))
            why = tr("the folder %1 is a link").arg(native(path));
        else if (error == ENOTDIR)
            why = tr("%1 is not a folder").arg(native(path));
        else
            why = tr("cannot open the folder %1: %2").arg(native(path), systemReason(error));
        return;
    }
    if (!shared)
        return;
    // Only a shared folder is checked for rights, and only through the descriptor already held.
    struct stat info {};
    if (::fstat(handle->fd, &info) != 0) {
        why = tr("cannot open the folder %1: %2").arg(native(path), systemReason(errno));
    } else if ((info.st_mode & everyone) != everyone) {
        // The umask took the others' rights from the folder this account
        // made; one that another account made stays as that account left it.
        if (info.st_uid != ::geteuid() || ::fchmod(handle->fd, everyone) != 0)
            why = tr("the folder %1 is not open to every user of this PC").arg(native(path));
    }
    // AT_EACCESS checks with the effective ids, the same ones the later openat and renameat use;
    // "." is the held folder itself.
    if (why.isEmpty() && ::faccessat(handle->fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        why = tr("cannot write to the folder %1: %2").arg(native(path), systemReason(errno));
    // Closing on any problem makes isOpen false, so replace answers with why instead of writing.
    if (!why.isEmpty()) {
        ::close(handle->fd);
        handle->fd = -1;
    }
}

NoteFolder::~NoteFolder()
{
    if (handle->fd >= 0)
        ::close(handle->fd);
}

bool NoteFolder::isOpen() const
{
    return handle->fd >= 0;
}

// Stats the entry without following it, opens it, then compares inode and device, so an entry
// swapped between the two counts as Other. At most limit bytes are read: with limit 16385 and a
// 20000-byte file, bytes holds 16385, which tells the caller the file is over 16384.
NoteFolder::Found NoteFolder::read(const QString &name, qint64 limit, QByteArray *bytes) const
{
    bytes->clear();
    if (!isOpen())
        return Found::Nothing;
    const QByteArray entry = QFile::encodeName(name);
    struct stat before {};
    if (::fstatat(handle->fd, entry.constData(), &before, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Found::Nothing : Found::Other;
    // A device or fifo is never opened: that alone can wait, or act.
    if (!S_ISREG(before.st_mode))
        return Found::Other;
    // O_NONBLOCK and O_NOCTTY keep the open from waiting or taking a terminal if the entry became
    // something else after the stat.
    const int fd = ::openat(handle->fd, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Found::Other;
    struct stat opened {};
    Found found = Found::Other;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_ino == before.st_ino
        && opened.st_dev == before.st_dev) {
        found = Found::File;
        // Sized to limit first and shrunk to what came; EINTR retries, and a read error marks
        // Other but keeps the bytes already read.
        bytes->resize(int(limit));
        qint64 got = 0;
        while (got < limit) {
            const ssize_t n = ::read(fd, bytes->data() + got, size_t(limit - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                found = Found::Other;
            // Zero is the end of the file.
            if (n <= 0)
                break;
            got += n;
        }
        bytes->resize(int(got));
    }
    ::close(fd);
    return found;
}

QString NoteFolder::replace(const QString &name, const QByteArray &bytes)
{
    if (!isOpen())
        return why;
    const QString shown = native(QDir(folder).filePath(name));
    QByteArray temporary;
    int fd = -1;
    // At most 100 names are tried, and only a name already taken (EEXIST) leads to another.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // For note.txt and the random number 0x1a2b this gives .note.txt.00001a2b: a leading dot
        // and eight zero-padded hex digits.
        temporary = QFile::encodeName(QStringLiteral(".%1.%2").arg(name).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // O_EXCL with O_NOFOLLOW never opens an existing file or link under the temporary's name.
        fd = ::openat(handle->fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return tr("cannot write %1: %2").arg(shown, systemReason(errno));
    int error = 0;
    // Readable by every account whatever the umask: any of them may check
    // this device next.
    if (::fchmod(fd, 0644) != 0)
        error = errno;
    // Each step runs only while nothing has failed, and the first error is the one kept; close
    // runs in every case.
    if (error == 0)
        error = writeWhole(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    // Both names are relative to the held descriptor, so the rename replaces the note in one step
    // within that folder.
    if (error == 0 && ::renameat(handle->fd, temporary.constData(), handle->fd, QFile::encodeName(name).constData()) != 0)
        error = errno;
    // On any failure the temporary file goes, and the note stays as it was.
    if (error != 0) {
        ::unlinkat(handle->fd, temporary.constData(), 0);
        return tr("cannot write %1: %2").arg(shown, systemReason(error));
    }
    ::fsync(handle->fd);
    return QString();
}

QString NoteFolder::remove(const QString &name)
{
    // A folder not open, or a note already gone (ENOENT), counts as removed.
    if (!isOpen() || ::unlinkat(handle->fd, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT)
        return QString();
    return tr("cannot remove %1: %2").arg(native(QDir(folder).filePath(name)), systemReason(errno));
}
