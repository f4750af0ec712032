/*
 * Makes a folder with a random name in the temporary folder and holds it open for the object's
 * life with DELETE access and no delete sharing. Files are added by path with CREATE_NEW. At the
 * end the files this run made are deleted, and the folder is marked for deletion through the held
 * handle. libraryPath gives a path in the system's code page, falling back to the folder's short
 * name. removeStale opens each leftover folder with read sharing only; that open fails while a run
 * holds the folder, so only unheld folders are emptied and removed.
 */
#include "privatefolder.h"

#include "systemreason.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>

#include <windows.h>

#include <string>

namespace {

// removeStale finds leftover folders by this start of their names.
const QString prefix = QStringLiteral("orv1600-images-");

QString tr(const char *text)
{
    return QCoreApplication::translate("PrivateImages", text);
}

std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// A folder, and no link, held open. Without delete sharing, nobody renames
// or removes it, or puts a link in its place, while it is held; and a
// folder that another run holds is not opened for deleting at all.
HANDLE holdFolder(const QString &path, DWORD share)
{
    // DELETE access is what lets removeFolder mark the folder for deletion through this handle.
    const HANDLE folder = CreateFileW(wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | DELETE | SYNCHRONIZE,
                                      share, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    BY_HANDLE_FILE_INFORMATION info {};
    if (folder != INVALID_HANDLE_VALUE
        && (!GetFileInformationByHandle(folder, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(folder);
        // Whatever failed, the caller's message reads ERROR_DIRECTORY.
        SetLastError(ERROR_DIRECTORY);
        return INVALID_HANDLE_VALUE;
    }
    return folder;
}

// Removes the files in the held folder at path, then the folder.
void removeFolder(HANDLE folder, const QString &path, const QStringList &files)
{
    for (const QString &file : files)
        DeleteFileW(wide(QDir(path).filePath(file)).c_str());
    // The folder goes when its last handle closes; a folder that still holds files is not marked
    // and stays.
    FILE_DISPOSITION_INFO remove {TRUE};
    SetFileInformationByHandle(folder, FileDispositionInfo, &remove, sizeof(remove));
}

// The files in the held folder, listed through the handle itself: a listing
// by name would have to open the folder again, which holding it refuses.
QStringList filesIn(HANDLE folder)
{
    QStringList files;
    // Aligned for the FILE_FULL_DIR_INFO records read into it.
    alignas(8) char buffer[16 * 1024];
    // The restart class starts the listing from the top; later calls go on from there until the
    // call fails with no more entries.
    FILE_INFO_BY_HANDLE_CLASS next = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(folder, next, buffer, sizeof(buffer))) {
        next = FileFullDirectoryInfo;
        // Records are chained by NextEntryOffset, and 0 marks the last one in the buffer.
        for (const char *at = buffer;;) {
            const auto *entry = reinterpret_cast<const FILE_FULL_DIR_INFO *>(at);
            // Folders, . and .. included, are skipped; FileName has no terminator, and its length
            // is in bytes.
            if (!(entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                files << QString::fromWCharArray(entry->FileName, int(entry->FileNameLength / sizeof(wchar_t)));
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    return files;
}

} // namespace

struct PrivateFolder::Handle
{
    HANDLE folder = INVALID_HANDLE_VALUE;
};

PrivateFolder::PrivateFolder()
    : handle(new Handle)
{
    const QString temporary = QDir::tempPath();
    // The temporary folder must exist and be a folder; a file in its place is reported as
    // ERROR_DIRECTORY.
    const DWORD attributes = GetFileAttributesW(wide(temporary).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = tr("the temporary folder %1 cannot be used: %2")
                  .arg(QDir::toNativeSeparators(temporary),
                       systemReason(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY));
        return;
    }
    DWORD error = ERROR_ALREADY_EXISTS;
    for (int attempt = 0; handle->folder == INVALID_HANDLE_VALUE && attempt < 100; ++attempt) {
        const QString path =
            QDir(temporary).filePath(prefix + QString::number(QRandomGenerator::global()->generate(), 16));
        // No security attributes: the folder takes the rights it inherits.
        if (!CreateDirectoryW(wide(path).c_str(), nullptr)) {
            error = GetLastError();
            if (error != ERROR_ALREADY_EXISTS)
                break;
            continue;
        }
        // One that another run took for stale first is made anew.
        handle->folder = holdFolder(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
        // Kept so that, if the last attempt cannot hold the folder, the message gives that reason.
        error = GetLastError();
        folder = path;
    }
    if (handle->folder == INVALID_HANDLE_VALUE) {
        // Cleared on failure so path() is empty.
        folder.clear();
        why = tr("cannot make a folder in the temporary folder %1: %2")
                  .arg(QDir::toNativeSeparators(temporary), systemReason(error));
    }
}

PrivateFolder::~PrivateFolder()
{
    if (handle->folder == INVALID_HANDLE_VALUE)
        return;
    // Only the files this run made are deleted, by their paths in the held folder.
    removeFolder(handle->folder, folder, made);
    CloseHandle(handle->folder);
}

QString PrivateFolder::add(const QString &name, const QByteArray &bytes)
{
    if (handle->folder == INVALID_HANDLE_VALUE)
        return why;
    const QString path = QDir(folder).filePath(name);
    // CREATE_NEW never opens an existing file; FILE_SHARE_READ lets others read it only while it
    // is written.
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return tr("%1: %2").arg(QDir::toNativeSeparators(path), systemReason(GetLastError()));
    // Recorded before writing, so even a file written short is removed with the folder.
    made << name;
    DWORD written = 0;
    DWORD error = 0;
    if (!WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) || written != DWORD(bytes.size()))
        error = GetLastError();
    CloseHandle(file);
    return error == 0 ? QString() : tr("%1: %2").arg(QDir::toNativeSeparators(path), systemReason(error));
}

QByteArray PrivateFolder::libraryPath(const QString &name) const
{
    // The device library takes paths in the system's code page, which may
    // not spell the user's name in %TEMP%: then the folder's short name,
    // which it spells.
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(name));
    // The path is used as it is if it survives the round trip through the local code page.
    QByteArray narrow = path.toLocal8Bit();
    if (QString::fromLocal8Bit(narrow) == path)
        return narrow;
    const std::wstring longName = wide(folder);
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD length = GetShortPathNameW(longName.c_str(), &shortName[0], DWORD(shortName.size()));
    // 0 is a failure, and a length at least the buffer's size means the buffer was too small.
    if (length == 0 || length >= shortName.size())
        return QByteArray();
    shortName.resize(length);
    // Only the folder is shortened; the file's name is added as it is, and the round trip below
    // must still hold.
    const QString shortPath = QString::fromStdWString(shortName) + QLatin1Char('\\') + name;
    narrow = shortPath.toLocal8Bit();
    return QString::fromLocal8Bit(narrow) == shortPath ? narrow : QByteArray();
}

void PrivateFolder::removeStale()
{
    const QDir temporary(QDir::tempPath());
    const QStringList names = temporary.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        const QString path = temporary.filePath(name);
        // With read sharing only and DELETE access, the open fails while a run holds the folder,
        // so that folder is skipped.
        const HANDLE folder = holdFolder(path, FILE_SHARE_READ);
        if (folder == INVALID_HANDLE_VALUE)
            continue;
        removeFolder(folder, path, filesIn(folder));
        CloseHandle(folder);
    }
}
