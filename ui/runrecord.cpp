#include "runrecord.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

// Only files named so are the program's own records.
const QRegularExpression recordName(QStringLiteral("^run-\\d{8}-\\d{6}-\\d{3}-\\d+\\.txt$"));

QString now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

QString RunRecord::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("runs"));
}

RunRecord::RunRecord()
{
    const QString dir = folder();
    if (!QDir().mkpath(dir)) {
        fail(tr("cannot make the folder %1").arg(QDir::toNativeSeparators(dir)));
        return;
    }
    // Named by when it began, so that the names sort as the runs did. A
    // record begun in the same millisecond by this process takes the next
    // free one rather than going unrecorded.
    const QDateTime began = QDateTime::currentDateTime();
    for (int later = 0;; ++later) {
        const QString name = QStringLiteral("run-%1-%2.txt")
                                 .arg(began.addMSecs(later).toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")))
                                 .arg(QCoreApplication::applicationPid());
        file.setFileName(QDir(dir).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Text))
            return;
        if (!file.exists() || later == 999) {
            fail(tr("cannot make %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
            return;
        }
    }
}

void RunRecord::write(const QString &line)
{
    if (!failure.isEmpty())
        return;
    const QByteArray bytes = (now() + QStringLiteral("  ") + line + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(tr("cannot write %1: %2").arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

void RunRecord::fail(const QString &why)
{
    failure = why;
    file.close();
}

void RunRecord::removeOldRecords(const QString &folder, const QString &own, int keep)
{
    // Not by name: a name holds the clock's time when its run began, and a
    // clock once set years ahead would have the newest records go first.
    // The file system's own times are compared as they are: a thousand
    // files are read at every start.
    namespace fs = std::filesystem;
    struct Record
    {
        fs::file_time_type written;
        QString name;
    };
    std::vector<Record> records;
    const QString ownName = QFileInfo(own).fileName();
    const bool ownHere = QFileInfo(own).absolutePath() == QFileInfo(folder).absoluteFilePath();
    std::error_code error;
    for (fs::directory_iterator found(fs::path(folder.toStdU16String()), error), end; !error && found != end;
         found.increment(error)) {
        const QString name = QString::fromStdU16String(found->path().filename().u16string());
        std::error_code unreadable;
        if (!recordName.match(name).hasMatch() || !found->is_regular_file(unreadable))
            continue;
        if (ownHere && name == ownName) {
            --keep;
            continue;
        }
        const fs::file_time_type written = found->last_write_time(unreadable);
        if (!unreadable)
            records.push_back({written, name});
    }
    if (int(records.size()) <= keep)
        return;
    std::sort(records.begin(), records.end(), [](const Record &a, const Record &b) {
        return a.written != b.written ? a.written > b.written : a.name > b.name;
    });
    QDir dir(folder);
    for (size_t i = size_t(qMax(keep, 0)); i < records.size(); ++i)
        dir.remove(records[i].name);
}
