#ifndef PRIVATEFOLDER_H
#define PRIVATEFOLDER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// A folder of this run's own in the temporary folder, held for as long as
// the object lives. Its files are made and removed by their own names
// through the folder itself: whatever is put in its place meanwhile, a link
// included, is neither written to nor emptied, and the folder goes at the
// end only if it is still the one made. A run that is killed leaves its
// folder behind, for removeStale() of a later run.
class PrivateFolder
{
public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    // Empty when the folder is made; otherwise why not, naming the folder
    // it was to be made in.
    QString problem() const { return why; }
    QString path() const { return folder; }

    // Makes the file name in the folder, holding bytes, for reading only.
    // Empty when done; otherwise why not.
    QString add(const QString &name, const QByteArray &bytes);
    // The file's path as the device library opens it, whatever the user's
    // name and the system's code page; empty when there is none.
    QByteArray libraryPath(const QString &name) const;

    // Removes the folders this account's earlier runs left in the
    // temporary folder and no running copy holds.
    static void removeStale();

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    QString folder;
    QString why;
    QStringList made;
};

#endif // PRIVATEFOLDER_H
