#ifndef NOTEFOLDER_H
#define NOTEFOLDER_H

#include <QByteArray>
#include <QString>

#include <memory>

// A folder of notes, held open: each note is read, replaced or removed by
// its own name in that folder. Nothing another account puts there is
// followed, waited on, or read past a bound: a link, a folder, a fifo or a
// device at a note's place is only something that is not a note.
class NoteFolder
{
public:
    enum class Found { Nothing, File, Other };

    // Opens path, which must be a folder and no link. With make, the folder
    // is made when missing; a shared one, so that every account of this PC
    // can make, read and remove notes in it.
    NoteFolder(const QString &path, bool make, bool shared);
    ~NoteFolder();
    NoteFolder(const NoteFolder &) = delete;
    NoteFolder &operator=(const NoteFolder &) = delete;

    // The folder that every account of this PC shares: where the build
    // tree's program and every installed one look alike.
    static QString sharedLocation();

    // Whether the folder is there; when not, why not (empty: it does not
    // exist and was not to be made).
    bool isOpen() const;
    QString problem() const { return why; }
    QString path() const { return folder; }

    // What is at name; of a file, its first limit bytes at most.
    Found read(const QString &name, qint64 limit, QByteArray *bytes) const;
    // Puts bytes at name in one step, on the disk before it returns: a
    // process killed at any instant leaves the old file or the new one.
    // Empty when done; otherwise why not.
    QString replace(const QString &name, const QByteArray &bytes);
    QString remove(const QString &name);

private:
    struct Handle;
    QString folder;
    QString why;
    std::unique_ptr<Handle> handle;
};

#endif // NOTEFOLDER_H
