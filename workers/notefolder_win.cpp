/*
 * Gives notes the same folder and file operations on Windows, by path, with the folder held open
 * without delete sharing for as long as the object lives. The shared folder is made with its own
 * access list, so every signed-in user may make and remove notes. An existing folder keeps the
 * rights it has. Reads open a note as itself, not through a reparse point, and accept only a plain
 * file on disk. replace writes a temporary file made with CREATE_NEW, flushes it and moves it over
 * the note with MOVEFILE_REPLACE_EXISTING.
 */
#include "notefolder.h"

#include "systemreason.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <windows.h>

#include <sddl.h>
#include <shlobj.h>

#include <string>

namespace {

// SYSTEM and the administrators have full control, every signed-in user
// may make, change and remove notes; the notes inherit it. ProgramData's
// own rights would let another user read a note of this user's, not
// remove it once that user's write succeeded.
const wchar_t everyUser[] = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;AU)";

QString tr(const char *text)
{
    return QCoreApplication::translate("WriteNote", text);
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Native separators, then UTF-16 for the W functions.
std::wstring wide(const QString &path)
{
    return native(path).toStdWString();
}

// FILE_TYPE_DISK rules out pipes and devices. Because the file was opened with
// FILE_FLAG_OPEN_REPARSE_POINT, a link shows its own reparse attribute here and is refused.
bool isPlainFile(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info {};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)
           && !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

} // namespace

// Empty when the known folder cannot be found. CoTaskMemFree runs whether or not the call
// succeeded, and takes a null pointer as well.
QString NoteFolder::sharedLocation()
{
    PWSTR common = nullptr;
    QString path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &common)))
        path = QDir(QDir::fromNativeSeparators(QString::fromWCharArray(common))).filePath(QStringLiteral("orv1600-unfinished-writes"));
    CoTaskMemFree(common);
    return path;
}

struct NoteFolder::Handle
{
    HANDLE folder = INVALID_HANDLE_VALUE;
};

NoteFolder::NoteFolder(const QString &path, bool make, bool shared)
    : folder(path)
    , handle(new Handle)
{
    const std::wstring name = wide(path);
    if (make) {
        // A null descriptor gives the folder the rights it inherits; if the conversion fails, the
        // shared folder is made that way too.
        SECURITY_ATTRIBUTES attributes {sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
        if (shared)
            ConvertStringSecurityDescriptorToSecurityDescriptorW(everyUser, SDDL_REVISION_1,
                                                                 &attributes.lpSecurityDescriptor, nullptr);
        // ERROR_ALREADY_EXISTS counts as made; what is there is judged after the open below.
        const auto makeFolder = [&] {
            return CreateDirectoryW(name.c_str(), &attributes) || GetLastError() == ERROR_ALREADY_EXISTS;
        };
        // Only a missing parent (ERROR_PATH_NOT_FOUND) earns a second try, after QDir::mkpath has
        // made the parents with default rights.
        const bool made = makeFolder()
                          || (GetLastError() == ERROR_PATH_NOT_FOUND && QDir().mkpath(QFileInfo(path).path())
                              && makeFolder());
        // Taken before LocalFree, which may change the last error.
        const DWORD error = GetLastError();
        LocalFree(attributes.lpSecurityDescriptor);
        if (!made) {
            why = tr("cannot make the folder %1: %2").arg(native(path), systemReason(error));
            return;
        }
    }
    // Held without delete sharing: while it is, nobody renames the folder,
    // or puts a link in its place.
    handle->folder = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle->folder == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Not there and not to be made: no problem is set and isOpen is false.
        if (!make && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND))
            return;
        why = tr("cannot open the folder %1: %2").arg(native(path), systemReason(error));
        return;
    }
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, and
    // FILE_FLAG_OPEN_REPARSE_POINT opens a junction or link as itself, so the attributes checked
    // here are those of the entry at path.
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(handle->folder, &info))
        why = tr("cannot open the folder %1: %2").arg(native(path), systemReason(GetLastError()));
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        why = tr("the folder %1 is a link").arg(native(path));
    else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        why = tr("%1 is not a folder").arg(native(path));
    // Closing on a problem makes isOpen false, and replace then answers with why.
    if (!why.isEmpty()) {
        CloseHandle(handle->folder);
        handle->folder = INVALID_HANDLE_VALUE;
    }
}

NoteFolder::~NoteFolder()
{
    if (handle->folder != INVALID_HANDLE_VALUE)
        CloseHandle(handle->folder);
}

bool NoteFolder::isOpen() const
{
    return handle->folder != INVALID_HANDLE_VALUE;
}

// Opens by path, sharing read, write and delete so that no writer or remover is held up. Only
// ERROR_FILE_NOT_FOUND means Nothing; any other failure, a missing folder included, is Other.
NoteFolder::Found NoteFolder::read(const QString &name, qint64 limit, QByteArray *bytes) const
{
    bytes->clear();
    if (!isOpen())
        return Found::Nothing;
    const HANDLE file = CreateFileW(wide(QDir(folder).filePath(name)).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Found::Nothing : Found::Other;
    }
    Found found = Found::Other;
    if (isPlainFile(file)) {
        found = Found::File;
        bytes->resize(int(limit));
        qint64 got = 0;
        DWORD n = 0;
        // Stops at a failed read or at the end (n is 0); what was read is kept and the answer
        // stays File.
        while (got < limit && ReadFile(file, bytes->data() + got, DWORD(limit - got), &n, nullptr) && n > 0)
            got += n;
        bytes->resize(int(got));
    }
    CloseHandle(file);
    return found;
}

QString NoteFolder::replace(const QString &name, const QByteArray &bytes)
{
    if (!isOpen())
        return why;
    const QString target = QDir(folder).filePath(name);
    QString temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    // The error starts as ERROR_FILE_EXISTS so that the first attempt runs; any other error ends
    // the tries at once.
    for (int attempt = 0; file == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS && attempt < 100; ++attempt) {
        temporary = QDir(folder).filePath(
            QStringLiteral(".%1.%2").arg(name).arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        // CREATE_NEW never opens an existing file, and share mode 0 keeps everyone else out while
        // it is written.
        file = CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        error = GetLastError();
    }
    if (file == INVALID_HANDLE_VALUE)
        return tr("cannot write %1: %2").arg(native(target), systemReason(error));
    error = 0;
    DWORD written = 0;
    // A short write fails the same as a failed one; the flush puts the data on disk before the
    // move.
    if (!WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr) || written != DWORD(bytes.size())
        || !FlushFileBuffers(file))
        error = GetLastError();
    CloseHandle(file);
    // MOVEFILE_REPLACE_EXISTING puts the new note over the old one in one move, and
    // MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
    if (error == 0
        && !MoveFileExW(wide(temporary).c_str(), wide(target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    // On any failure the temporary file goes, and the note stays as it was.
    if (error != 0) {
        DeleteFileW(wide(temporary).c_str());
        return tr("cannot write %1: %2").arg(native(target), systemReason(error));
    }
    return QString();
}

QString NoteFolder::remove(const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    // A folder not open, a note deleted, or a note already gone (ERROR_FILE_NOT_FOUND) all count
    // as done.
    if (!isOpen() || DeleteFileW(wide(path).c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return QString();
    return tr("cannot remove %1: %2").arg(native(path), systemReason(GetLastError()));
}
