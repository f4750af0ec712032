#include "writenote.h"

#include "notefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

namespace {

// The first line of every note: the program writes over no other file.
const QByteArray mark = "ORV1600 Firmware Updater: unfinished write";
const QByteArray writing = "writing";
const QByteArray failed = "failed";
// Far more than a note of ours takes.
constexpr qint64 largestNote = qint64(16) * 1024;

// Set by the tests before main, so made at first use.
struct Shared
{
    QMutex lock;
    QString override;
    bool told = false;
};

Shared &shared()
{
    static Shared state;
    return state;
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString notOurs(const QString &path)
{
    return WriteNote::tr("%1 is not a note of this program, and is left as it is").arg(nativePath(path));
}

QString noteName(int32_t serialNumber)
{
    return QStringLiteral("ORV1600-%1.txt").arg(serialNumber);
}

// What the shared folder keeps from this user is told once a run: it holds
// for every note.
void tellOnce(const WriteNote::Tell &tell, const QString &why)
{
    {
        const QMutexLocker locker(&shared().lock);
        if (shared().told || !tell)
            return;
        shared().told = true;
    }
    tell(WriteNote::tr("The notes of unfinished writes cannot be shared with the other users of this PC: %1. "
                       "This user's are kept in %2.")
             .arg(why, nativePath(WriteNote::folder())));
}

WriteNote::Entry readIn(const NoteFolder &folder, const QString &name)
{
    QByteArray bytes;
    const NoteFolder::Found found = folder.read(name, largestNote + 1, &bytes);
    WriteNote::Entry entry;
    if (found == NoteFolder::Found::File && bytes.size() <= largestNote)
        entry = WriteNote::parse(bytes);
    else if (found != NoteFolder::Found::Nothing)
        entry.state = WriteNote::State::Unreadable;
    entry.path = QDir(folder.path()).filePath(name);
    return entry;
}

// What a check tells of first, when both folders hold a note.
int weight(WriteNote::State state)
{
    switch (state) {
    case WriteNote::State::None:
        return 0;
    case WriteNote::State::Unreadable:
        return 1;
    case WriteNote::State::CutShort:
        return 2;
    case WriteNote::State::Writing:
    case WriteNote::State::Failed:
        return 3;
    }
    return 0;
}

// What the system says of a folder that cannot be made: a file in the way,
// or what it answers to a file made in the nearest folder that exists.
QString whyNoFolder(const QString &folder)
{
    QFileInfo nearest(folder);
    while (!nearest.exists() && !nearest.isRoot() && nearest.filePath() != nearest.path())
        nearest.setFile(nearest.path());
    QString why;
    if (nearest.exists() && !nearest.isDir()) {
        why = WriteNote::tr("%1 is a file").arg(nativePath(nearest.filePath()));
    } else {
        QTemporaryFile probe(QDir(nearest.filePath()).filePath(QStringLiteral("probe-XXXXXX")));
        if (!probe.open())
            why = probe.errorString();
    }
    return why.isEmpty() ? WriteNote::tr("cannot make the folder %1").arg(nativePath(folder))
                         : WriteNote::tr("cannot make the folder %1: %2").arg(nativePath(folder), why);
}

QByteArray noteText(WriteNote::State state, const QDateTime &started, const QString &writes)
{
    return mark + '\n' + "state: " + (state == WriteNote::State::Failed ? failed : writing) + '\n'
           + "started: " + started.toString(Qt::ISODate).toUtf8() + '\n' + "writes: " + writes.toUtf8() + '\n';
}

// Puts the note in folder, over none but a note of ours, and reads it back:
// only a note read back as it was meant is one to rely on, as a full disk
// can leave it empty all the same. One that stood in no note's place goes
// again, so that it does not tell of a write that never began.
QString writeIn(NoteFolder &folder, const QString &name, WriteNote::State state, const QDateTime &started,
                const QString &writes)
{
    const WriteNote::Entry before = readIn(folder, name);
    if (before.state == WriteNote::State::Unreadable)
        return notOurs(before.path);
    QString problem = folder.replace(name, noteText(state, started, writes));
    if (!problem.isEmpty())
        return problem;
    const WriteNote::Entry back = readIn(folder, name);
    if (back.state == state && back.started == started && back.writes == writes)
        return QString();
    if (before.state == WriteNote::State::None)
        folder.remove(name);
    return WriteNote::tr("%1 was not kept whole on the disk").arg(nativePath(back.path));
}

QString clearIn(NoteFolder &folder, const QString &name)
{
    const WriteNote::Entry note = readIn(folder, name);
    if (note.state == WriteNote::State::None)
        return QString();
    if (note.state == WriteNote::State::Unreadable)
        return notOurs(note.path);
    return folder.remove(name);
}

} // namespace

WriteNote::Entry WriteNote::parse(const QByteArray &bytes)
{
    Entry entry;
    entry.state = State::Unreadable;
    const QList<QByteArray> lines = bytes.split('\n');
    // An empty note, or the start of one, is ours all the same: the disk
    // filled up, or the power went, as it was written.
    const QByteArray first = lines.value(0).trimmed();
    if (!mark.startsWith(first))
        return entry;
    QByteArray state;
    for (const QByteArray &line : lines.mid(1)) {
        const int colon = line.indexOf(':');
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "state")
            state = value;
        else if (key == "started")
            entry.started = QDateTime::fromString(QString::fromUtf8(value), Qt::ISODate);
        else if (key == "writes")
            entry.writes = QString::fromUtf8(value);
    }
    if (first != mark || !entry.started.isValid() || (state != writing && state != failed))
        entry.state = State::CutShort;
    else
        entry.state = state == failed ? State::Failed : State::Writing;
    return entry;
}

QString WriteNote::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("unfinished-writes"));
}

QString WriteNote::sharedFolder()
{
    const QMutexLocker locker(&shared().lock);
    return shared().override.isEmpty() ? NoteFolder::sharedLocation() : shared().override;
}

void WriteNote::useSharedFolder(const QString &path)
{
    const QMutexLocker locker(&shared().lock);
    shared().override = path;
    shared().told = false;
}

QString WriteNote::pathFor(int32_t serialNumber)
{
    return QDir(folder()).filePath(noteName(serialNumber));
}

QString WriteNote::sharedPathFor(int32_t serialNumber)
{
    return QDir(sharedFolder()).filePath(noteName(serialNumber));
}

WriteNote::Entry WriteNote::read(int32_t serialNumber, const Tell &tell)
{
    const NoteFolder common(sharedFolder(), false, true);
    if (!common.problem().isEmpty())
        tellOnce(tell, common.problem());
    const Entry there = readIn(common, noteName(serialNumber));
    const NoteFolder own(folder(), false, false);
    const Entry here = readIn(own, noteName(serialNumber));
    return weight(here.state) > weight(there.state) ? here : there;
}

QString WriteNote::write(int32_t serialNumber, State state, const QDateTime &started, const QString &writes,
                         const Tell &tell)
{
    const QString name = noteName(serialNumber);
    {
        NoteFolder common(sharedFolder(), true, true);
        const QString problem = common.isOpen() ? writeIn(common, name, state, started, writes) : common.problem();
        if (problem.isEmpty())
            return QString();
        tellOnce(tell, problem);
    }
    const QString path = pathFor(serialNumber);
    const QString own = folder();
    if (QFileInfo(own).isSymLink())
        return tr("the folder %1 is a link").arg(nativePath(own));
    if (!QDir().mkpath(own))
        return whyNoFolder(own);
    NoteFolder here(own, false, false);
    if (!here.isOpen())
        return here.problem();
    return writeIn(here, name, state, started, writes);
}

QString WriteNote::clear(int32_t serialNumber)
{
    // A note another account planted in the shared folder is left, and was
    // told of when this write's own could not go there.
    NoteFolder common(sharedFolder(), false, true);
    clearIn(common, noteName(serialNumber));
    NoteFolder own(folder(), false, false);
    return clearIn(own, noteName(serialNumber));
}

WriteNoteGuard::~WriteNoteGuard()
{
    if (!begun)
        return;
    const QString problem = WriteNote::write(serialNumber, WriteNote::State::Failed, started, writes, tell);
    if (!problem.isEmpty())
        tell(WriteNote::tr("The note of this write cannot be marked failed: %1.").arg(problem));
}

QString WriteNoteGuard::begin(const QString &what)
{
    // Whole seconds: what the note keeps, and reads back.
    started = QDateTime::currentDateTime();
    started.setTime(QTime(started.time().hour(), started.time().minute(), started.time().second()));
    writes = what;
    QString problem = WriteNote::write(serialNumber, WriteNote::State::Writing, started, writes, tell);
    begun = problem.isEmpty();
    return problem;
}

void WriteNoteGuard::succeeded()
{
    begun = false;
    const QString problem = WriteNote::clear(serialNumber);
    if (!problem.isEmpty())
        tell(WriteNote::tr("The note of this write cannot be removed: %1.").arg(problem));
}
