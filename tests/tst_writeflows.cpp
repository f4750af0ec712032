/*
 * Drives whole write flows through a Window against the simulated device: Update and Restore with
 * and without faults, what a later run sees after a write, the notes and private copies that guard
 * a write against files changed or planted around it, a write cut off by killing a real child
 * process, the order of the restore's last lines, and the refusal to close or quit mid-write. Each
 * test sets the device with Simulator::reset, clicks Check Versions first so that a command is
 * offered, then clicks the command. LogWatcher callbacks fire as given lines reach the log and are
 * used to act in the middle of a write.
 */
#include "flowsupport.h"
#include "workersupport.h"

#include "privatefolder.h"
#include "quitsignals.h"
#include "runrecord.h"
#include "writenote.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

using namespace orvsim;
using namespace testsupport;

namespace {

// Shown once for each quit request received during a write, as quitSignalsWaitForTheWrite counts.
const QString refusal = "Please wait: the software can be closed once the device has finished.";

// The lines after the last header line of a write flow.
QStringList afterHeader(Window &w, const QStringList &header)
{
    // w.lines() holds the log without the banner; the last showing of the header's second line is
    // found, and the line after it is skipped too.
    const QStringList lines = w.lines();
    const int at = lines.lastIndexOf(header[1]);
    // No header shown gives an empty list, so a comparison fails instead of reading the wrong
    // lines.
    return at < 0 ? QStringList() : lines.mid(at + 2);
}

bool panelDisabled(Window &w)
{
    // True only when the panel, its three commands and its log are all disabled.
    return !w.panel().isEnabled() && !w.check()->isEnabled() && !w.update()->isEnabled() && !w.restore()->isEnabled()
           && !logOf(w.panel())->isEnabled();
}

QWidgetList busyDialogs()
{
    // The top-level widgets that are TSProgressDialogs, visible or not.
    QWidgetList found = QApplication::topLevelWidgets();
    found.erase(std::remove_if(found.begin(), found.end(), [](QWidget *w) { return !qobject_cast<TSProgressDialog *>(w); }),
                found.end());
    return found;
}

} // namespace

// Each private slot is one test function; a slot ending in _data supplies the rows of its test.
class TestWriteFlows : public QObject
{
    Q_OBJECT

private slots:
    void writeThroughThePanel_data();
    void writeThroughThePanel();
    void nextRunFindsTheRelease_data();
    void nextRunFindsTheRelease();
    void safetyNetHolds_data();
    void safetyNetHolds();
    void cutOffWriteIsRemembered_data();
    void cutOffWriteIsRemembered();
    void restoreMessageStaysAboveTheResult();
    void closingDuringAWriteIsRefused();
    void applicationExitDuringAWriteWaitsForTheWorker();
    void quitSignalsWaitForTheWrite();
};

void TestWriteFlows::writeThroughThePanel_data()
{
    QTest::addColumn<bool>("restore");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("workerLines");
    QTest::addColumn<bool>("succeeded");
    // What the operator sees of each outcome; which call failed, and what
    // the stores hold then, is the workers' table's.
    const QStringList both = {updatingFx3, updatingFpga};
    const QStringList restored = {restoringFx3, updatingFpga};
    QTest::newRow("update, written") << false << "" << both << true;
    QTest::newRow("update, device gone before anything is erased")
        << false << "OpenDevice" << QStringList("Cannot Find Device") << false;
    QTest::newRow("update, unplugged in the FPGA write")
        << false << "unplug:WriteFPGA" << both + QStringList("Failed Writing") << false;
    QTest::newRow("restore, written") << true << "" << restored << true;
    QTest::newRow("restore, device gone before anything is erased")
        << true << "unplug:GetDeviceList" << QStringList(unableToFindDevice) << false;
    QTest::newRow("restore, the FX3 write fails") << true << "WriteFx3" << QStringList({restoringFx3, "Failed writing FX3."})
                                                   << false;
}

void TestWriteFlows::writeThroughThePanel()
{
    QFETCH(bool, restore);
    QFETCH(QString, fault);
    QFETCH(QStringList, workerLines);
    QFETCH(bool, succeeded);
    Device d;
    // Restore rows give the device fpgaStatus 2, with which the check enables Restore, as verified
    // below.
    d.fpgaStatus = restore ? 2 : 0;
    Simulator::reset(d);
    Window w;
    Operator op(w.panel());
    QTest::mouseClick(w.check(), Qt::LeftButton);
    QPushButton *command = restore ? w.restore() : w.update();
    QVERIFY(command->isEnabled());
    // The fault comes after the check so the check itself passes; calls are cleared so only the
    // write's calls are examined.
    injectFault(fault);
    Simulator::clearCalls();

    // The busy dialog is kept up until the result.
    bool busyAtResult = false;
    const QString result = succeeded ? success[0] : failure[0];
    LogWatcher watcher(w.panel());
    // When the result line appears, exactly one busy dialog must be up and visible.
    watcher.on(result, [&] {
        busyAtResult = busyDialogs().size() == 1 && busyDialogs()[0]->isVisible();
    });
    QTest::mouseClick(command, Qt::LeftButton);

    const QStringList &header = restore ? restoreHeader : updateHeader;
    QCOMPARE(afterHeader(w, header), workerLines + (succeeded ? success : failure));
    const QStringList lines = w.lines();
    // The check's three header lines open the log after the banner; bannerLength is added to
    // w.lines() indices to reach log lines.
    QCOMPARE(lines.mid(0, 3), checkHeader);
    // Of the flow's lines, the result's first alone has a colour of its own.
    for (int n = lines.lastIndexOf(header[1]); n < lines.size(); ++n) {
        if (lines[n] == result)
            QCOMPARE(lineColour(w.panel(), bannerLength + n), succeeded ? successColour : failureColour);
        else
            QVERIFY2(!hasOwnColour(w.panel(), bannerLength + n), qPrintable(lines[n]));
    }
    QVERIFY(busyAtResult);
    // The busy dialog is gone once the flow ends.
    QVERIFY(busyDialogs().isEmpty());
    QCOMPARE(op.busyDialogsSeen, 2);
    QCOMPARE(op.busyLabel, restore ? restoreBusyLabel : updateBusyLabel);
    // After a write, whatever its result, the whole panel stays disabled.
    QVERIFY(panelDisabled(w));
    // fpgaStatus goes to 0 only on success; a failed write leaves the value it had.
    QCOMPARE(Simulator::device().fpgaStatus, succeeded ? 0 : d.fpgaStatus);
    // What is opened is the device the check found.
    for (const Call &call : Simulator::calls()) {
        if (call.op == Op::OpenDevice && call.status == ORV_SUCCESS)
            QCOMPARE(call.serialNumber, d.serialNumber);
    }
}

void TestWriteFlows::nextRunFindsTheRelease_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<int>("serial"); // written with the FX3 program
    QTest::addColumn<bool>("byEnter"); // the commands pressed with Enter on the focused one, not clicked
    // A device in boot loader mode with both stores erased, which the check answers with a
    // selector and a Restore.
    Device booted;
    booted.mode = Mode::BootLoader;
    booted.fx3Store = booted.fpgaStore = erased;
    booted.fpgaStatus = 2;
    QTest::newRow("after an update") << Device() << Device().serialNumber << false;
    QTest::newRow("after a bootstrap and a restore") << booted << Release::bootstrapSerialNumber << false;
    QTest::newRow("after an update by Enter") << Device() << Device().serialNumber << true;
}

void TestWriteFlows::nextRunFindsTheRelease()
{
    QFETCH(Device, device);
    QFETCH(int, serial);
    QFETCH(bool, byEnter);
    const bool booted = device.mode == Mode::BootLoader;
    Simulator::reset(device);
    {
        Window w;
        Operator op(w.panel());
        // With byEnter, Return goes to a command only if it already has focus; otherwise nothing
        // is pressed and the comparisons after fail, so focus must move to each command to be
        // pressed next.
        const auto press = [&](QPushButton *command) {
            if (!byEnter)
                QTest::mouseClick(command, Qt::LeftButton);
            else if (w.window.focusWidget() == command)
                QTest::keyClick(command, Qt::Key_Return);
        };
        press(w.check());
        // The booted device brings one selector up at the check; a normal one none.
        QCOMPARE(op.selectorsSeen, booted ? 1 : 0);
        Simulator::clearCalls();
        press(booted ? w.restore() : w.update());
        QCOMPARE(w.lines().mid(w.lines().size() - 2), success);
        // The serial each write gives the device is tst_writeworkers'.
        QVERIFY(Simulator::callNames().contains("WriteFx3"));
    }
    // Once the first window is gone, the device is back in normal mode.
    QCOMPARE(Simulator::device().mode, Mode::Normal);
    Window next;
    QTest::mouseClick(next.check(), Qt::LeftButton);
    // The next run's check finds the release already written, its lines carrying the serial the
    // write gave.
    QCOMPARE(next.lines().mid(3), QStringList(upToDate).replaceInStrings("25203117", QString::number(serial)));
    // Nothing to update once the release is on the device.
    QVERIFY(!next.update()->isEnabled());
}

void TestWriteFlows::safetyNetHolds_data()
{
    // Values are tokens acted on by safetyNetHolds; an empty one leaves that place as it is.
    QTest::addColumn<QString>("note"); // what is at the note's place before
    QTest::addColumn<QString>("shared"); // what is at the shared folder, or at its note's place
    QTest::addColumn<QString>("during"); // what happens to the release, or the temporary folder
    QTest::addColumn<QString>("toldAtCheck");
    QTest::addColumn<QString>("toldOnce"); // of the shared folder, in the run
    QTest::addColumn<QStringList>("workerLines");
    QTest::addColumn<QString>("result"); // the record's
    const QStringList written = {updatingFx3, updatingFpga};
    const QString both = "== Result: written; FX3 written, FPGA written";
    const QString untouched = "== Result: not written; FX3 untouched, FPGA untouched";
    // %why and %folder are filled in by withFolders in the test.
    const QStringList cannotNote = {
        "The update cannot start: this PC cannot keep the note that protects the device if the update is cut off.",
        "Why: %why.", "Free disk space, or run the firmware updater as a user who can write to %folder."};
    const QString notOurs = "%note is not a note of this program, and is left as it is";
    const QString notShared = "The notes of unfinished writes cannot be shared with the other users of this PC: "
                              "%why. This user's are kept in %folder.";
    // Told when the shared folder is a symbolic link.
    const QString sharedLink = QString(notShared).replace("%why", "the folder %shared is a link");
    // What the device library writes is what was checked, whatever becomes
    // of the release's files meanwhile.
    QTest::newRow("release gone before the write") << "" << "" << "gone-before" << "" << ""
                                                   << QStringList(imageNotFound + "%fx3") << untouched;
    QTest::newRow("image replaced during the FX3 write") << "" << "" << "replace" << "" << "" << written << both;
    QTest::newRow("image corrupted during the FX3 write") << "" << "" << "corrupt" << "" << "" << written << both;
    QTest::newRow("release gone during the FX3 write") << "" << "" << "remove" << "" << "" << written << both;
    // Nothing of the run's own is written, read or removed through a link
    // put in the private folder's place, and nothing at the root.
    QTest::newRow("private folder replaced by a link during the FX3 write")
        << "" << "" << "private-link" << "" << "" << written << both;
    // A stale private folder from an earlier run is removed, while a live one held by this process
    // stays.
    QTest::newRow("stale private folder at start, a live one left") << "" << "" << "stale" << "" << "" << written << both;
    // The temporary folder does not exist, so the image copy fails with ENOENT's text, its last
    // full stop removed.
    QTest::newRow("temporary folder missing")
        << "" << "" << "no-temp" << "" << ""
        << QStringList("Cannot copy the firmware image for the write: the temporary folder %temp cannot be used: "
                       + qt_error_string(ENOENT).remove(QRegularExpression("\\.$")))
        << untouched;
    // No write without its note: in the user's own folder when the shared
    // one cannot have it.
    QTest::newRow("a file where the notes folder goes")
        << "folder-taken" << "link" << "" << "" << sharedLink
        << QStringList(cannotNote).replaceInStrings("%why", "cannot make the folder %folder: %folder is a file") << untouched;
    const QString unreadable = "An earlier update of this device may not have finished (%note cannot be read): "
                               "its firmware may be incomplete.";
    // A file at the note's path that the program did not write is unreadable at the check, and no
    // write happens without a note.
    QTest::newRow("another program's file where the note belongs")
        << "foreign" << "link" << "" << unreadable << sharedLink
        << QStringList(cannotNote).replaceInStrings("%why", notOurs) << untouched;
    QTest::newRow("a link where the note belongs")
        << "link" << "link" << "" << unreadable << sharedLink << QStringList(cannotNote).replaceInStrings("%why", notOurs)
        << untouched;
    // The shared folder: whatever another account made of it, the write
    // goes on, with its note in the user's own folder.
    QTest::newRow("the shared folder a link") << "" << "link" << "" << "" << sharedLink << written << both;
    QTest::newRow("the shared folder not open to this user")
        << "" << "locked" << "" << ""
        << QString(notShared).replace("%why", "the folder %shared is not open to every user of this PC") << written << both;
    const QString sharedUnreadable = QString(unreadable).replace("%note", "%shared-note");
    const QString plantedTold = QString(notShared).replace("%why", QString(notOurs).replace("%note", "%shared-note"));
    QTest::newRow("a fifo at the shared note's place") << "" << "fifo" << "" << sharedUnreadable << plantedTold
                                                      << written << both;
    QTest::newRow("a folder at the shared note's place") << "" << "folder" << "" << sharedUnreadable << plantedTold
                                                        << written << both;
    // A well-formed note left in the shared folder is told at the check with its start time to the
    // minute.
    QTest::newRow("another user's note in the shared folder")
        << "" << "note" << ""
        << "The last update of this device, begun 2026-01-02 03:04, did not finish: its firmware may be incomplete."
        << "" << written << both;
    // A note of ours that the disk did not keep whole does not stick.
    const QString cutShort = "The last update of this device did not finish: its firmware may be incomplete.";
    // An empty or cut-short note is told without a time and is cleared by the successful write.
    QTest::newRow("empty note") << "empty" << "" << "" << cutShort << "" << written << both;
    QTest::newRow("note cut short") << "ORV1600 Firmware Updater: unfin" << "" << "" << cutShort << "" << written << both;
    QTest::newRow("note cut short in its fields")
        << "ORV1600 Firmware Updater: unfinished write\nstate: writing\nstarted: 2026-1" << "" << "" << cutShort << ""
        << written << both;
}

void TestWriteFlows::safetyNetHolds()
{
    QFETCH(QString, note);
    QFETCH(QString, shared);
    QFETCH(QString, during);
    Device d;
    // A 300 ms FX3 write leaves time for the watcher to change files while it runs.
    d.fx3WriteMs = 300;
    Simulator::reset(d);
    // Both release images intact in the working folder.
    const ReleaseFolder folder("fx3 fpga");
    // A folder outside the program's places, with an empty kept.txt that links point at; it must
    // stay empty.
    QTemporaryDir outside;
    const QString outsideFile = QDir(outside.path()).filePath("kept.txt");
    QFile(outsideFile).open(QIODevice::WriteOnly);
    const QString notePath = WriteNote::pathFor(d.serialNumber);
    // The notes folder goes, or a file at its name, before and after the test.
    const auto clean = [] {
        QDir(WriteNote::folder()).removeRecursively();
        QFile::remove(WriteNote::folder());
    };
    clean();
    const auto cleanAfter = qScopeGuard(clean);
    // For folder-taken only the parent is made, then a file takes the folder's name.
    QVERIFY(QDir().mkpath(note == "folder-taken" ? QFileInfo(WriteNote::folder()).path() : WriteNote::folder()));
    if (note == "folder-taken") {
        QVERIFY(QFile(WriteNote::folder()).open(QIODevice::WriteOnly));
    } else if (note == "link") {
        // Windows makes a shell shortcut of it, a file like any other.
        if (!QFile::link(outsideFile, notePath) || !QFileInfo(notePath).isSymLink())
            QSKIP("this system makes no symbolic link here");
    } else if (!note.isEmpty()) {
        QFile file(notePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The note text is written as it is; "foreign" gets a line that is not a note.
        file.write(note == "foreign" ? "not ours\n" : note == "empty" ? "" : note.toUtf8());
    }
    // The foreign file's bytes, to check at the end that they are unchanged.
    const QByteArray foreignBefore = note == "foreign" ? QByteArray("not ours\n") : QByteArray();

    // The shared folder and the temporary folder of this row alone.
    QTemporaryDir rowDir;
    const QString sharedFolder = QDir(rowDir.path()).filePath("shared");
    // The shared folder is pointed into this row's temporary folder and set back when the test
    // ends.
    const QString previousShared = WriteNote::sharedFolder();
    WriteNote::useSharedFolder(sharedFolder);
    const auto sharedBack = qScopeGuard([&] { WriteNote::useSharedFolder(previousShared); });
    const QString sharedNote = WriteNote::sharedPathFor(d.serialNumber);
    if (shared == "link") {
        if (!QFile::link(outside.path(), sharedFolder) || !QFileInfo(sharedFolder).isSymLink())
            QSKIP("this system makes no symbolic link here");
    } else if (shared == "locked") {
        // Another account's, kept to itself.
        QVERIFY(QDir().mkpath(sharedFolder));
        // The folder is given to another account, which only the superuser can do.
        if (QProcess::execute("chown", {"65534:65534", sharedFolder}) != 0)
            QSKIP("only the superuser gives a folder to another account here");
        // Owner may do everything, others only read and enter: this user cannot write there.
        QVERIFY(QFile::setPermissions(sharedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                        | QFile::ReadOther | QFile::ExeOther));
    } else if (shared == "fifo") {
        QVERIFY(QDir().mkpath(sharedFolder));
        // A fifo at the shared note's path, which reading would block on.
        if (QProcess::execute("mkfifo", {sharedNote}) != 0)
            QSKIP("this system makes no fifo here");
    } else if (shared == "folder") {
        QVERIFY(QDir().mkpath(sharedNote));
    } else if (shared == "note") {
        QVERIFY(QDir().mkpath(sharedFolder));
        QFile file(sharedNote);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A complete note written by another user.
        file.write("ORV1600 Firmware Updater: unfinished write\nstate: writing\nstarted: 2026-01-02T03:04:05\n"
                   "writes: FX3 7 from elsewhere\n");
    }
    // For no-temp the path "missing" is used and never made.
    const QString temporary = QDir(rowDir.path()).filePath(during == "no-temp" ? "missing" : "temp");
    QVERIFY(during == "no-temp" || QDir().mkpath(temporary));
    // Where Linux and Windows look for the temporary folder.
    const QByteArrayList temporaryNames = {"TMPDIR", "TMP", "TEMP"};
    QByteArrayList previousTemp;
    // TMPDIR, TMP and TEMP all point at the row's temporary folder, and are restored when the test
    // ends.
    for (const QByteArray &name : temporaryNames) {
        previousTemp << qgetenv(name);
        qputenv(name, QFile::encodeName(QDir::toNativeSeparators(temporary)));
    }
    const auto tempBack = qScopeGuard([&] {
        for (int i = 0; i < temporaryNames.size(); ++i)
            qputenv(temporaryNames[i], previousTemp[i]);
    });
    // A PrivateFolder live in this process, and a stale folder with an FX3-named file, made before
    // the run starts.
    const QString stale = QDir(temporary).filePath("orv1600-images-0");
    std::optional<PrivateFolder> live;
    if (during == "stale") {
        live.emplace();
        QVERIFY(QDir().mkpath(stale));
        QVERIFY(QFile(QDir(stale).filePath(QFileInfo(ReleaseFolder::fx3Path()).fileName())).open(QIODevice::WriteOnly));
    }

    Window w;
    QTest::mouseClick(w.check(), Qt::LeftButton);
    QFETCH(QString, toldAtCheck);
    // Placeholders in the check's expected line become native paths.
    toldAtCheck.replace("%note", QDir::toNativeSeparators(notePath))
        .replace("%shared-note", QDir::toNativeSeparators(sharedNote));
    // With nothing to tell, no line speaks of an incomplete firmware; otherwise the told line is
    // red.
    if (toldAtCheck.isEmpty())
        QVERIFY(!w.lines().join('\n').contains("may be incomplete"));
    else
        QCOMPARE(lineColour(w.panel(), bannerLength + w.lines().indexOf(toldAtCheck)), failureColour);
    // Update is offered in every row; a note that cannot be kept stops the write only once it
    // begins.
    QVERIFY(w.update()->isEnabled());

    const QString fpgaImage = ReleaseFolder::fpgaPath();
    if (during == "gone-before")
        QVERIFY(QDir(Release::folderName()).removeRecursively());
    bool privateHeld = false;
    LogWatcher watcher(w.panel());
    // Runs as the FX3 write starts, while the copies are already made.
    watcher.on(updatingFx3, [&] {
        QFile image(fpgaImage);
        if (during == "replace") {
            QVERIFY(image.open(QIODevice::WriteOnly) && image.write(orvsim::makeImage(orvsim::Component::Fpga, 3)) > 0);
        } else if (during == "corrupt") {
            QVERIFY(image.open(QIODevice::WriteOnly) && image.write("not an image") > 0);
        } else if (during == "remove") {
            QVERIFY(QDir(Release::folderName()).removeRecursively());
        } else if (during == "private-link") {
            // The run's folder moved aside, and a link to a folder of the
            // user's files, of the images' names, put in its place.
            const QStringList made = QDir(temporary).entryList({"orv1600-images-*"}, QDir::Dirs);
            // The run made exactly one private folder in the temporary folder.
            QCOMPARE(made.size(), 1);
            // Windows moves no folder that the run holds open.
            privateHeld = !QDir(temporary).rename(made[0], "moved");
            if (privateHeld)
                return;
            // Files of the images' names in the outside folder, then a link to it at the private
            // folder's old name.
            for (const QString &path : {ReleaseFolder::fx3Path(), fpgaImage}) {
                QFile file(QDir(outside.path()).filePath(QFileInfo(path).fileName()));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("the user's") > 0);
            }
            QVERIFY(QFile::link(outside.path(), QDir(temporary).filePath(made[0])));
        }
    });
    Simulator::clearCalls();
    QTest::mouseClick(w.update(), Qt::LeftButton);

    QFETCH(QStringList, workerLines);
    QFETCH(QString, result);
    QFETCH(QString, toldOnce);
    // Rows ending "written" are the successful ones.
    const bool succeeded = result.startsWith("== Result: written");
    // %shared-note is replaced before %shared, or "%shared-note" would become the shared folder's
    // path followed by "-note".
    const auto withFolders = [&](const QStringList &lines) {
        return ReleaseFolder::withPaths(lines)
            .replaceInStrings("%note", QDir::toNativeSeparators(notePath))
            .replaceInStrings("%folder", QDir::toNativeSeparators(WriteNote::folder()))
            .replaceInStrings("%shared-note", QDir::toNativeSeparators(sharedNote))
            .replaceInStrings("%shared", QDir::toNativeSeparators(sharedFolder))
            .replaceInStrings("%temp", QDir::toNativeSeparators(temporary));
    };
    workerLines = withFolders(workerLines);
    // A failure ends with failure's first line, damagedAdvice when the release was gone, then
    // failure's last line.
    const QStringList ending = succeeded ? success
                                         : QStringList({failure[0]}) + (during == "gone-before" ? damagedAdvice : QStringList())
                                               + QStringList(failure.last());
    QStringList shown = afterHeader(w, updateHeader);
    // Told once in the run, at the check or as the note is made.
    if (!toldOnce.isEmpty()) {
        toldOnce = withFolders({toldOnce})[0];
        QVERIFY2(w.lines().count(toldOnce) == 1, qPrintable(w.lines().join('\n') + "\n>> " + toldOnce));
        QCOMPARE(lineColour(w.panel(), bannerLength + w.lines().indexOf(toldOnce)), failureColour);
        shown.removeAll(toldOnce);
    }
    QCOMPARE(shown, workerLines + ending);
    // The program's own faults are red, the device's lines plain.
    for (const QString &line : workerLines) {
        const int at = w.lines().lastIndexOf(line);
        QCOMPARE(hasOwnColour(w.panel(), bannerLength + at), !succeeded);
    }
    // The record's last line is the row's result.
    QCOMPARE(recordLines().mid(recordLines().size() - 1), QStringList(result));
    // The stores hold the release only after a write; otherwise the default device's values stay.
    QCOMPARE(Simulator::device().fx3Store, succeeded ? releaseFx3 : typicalFx3);
    QCOMPARE(Simulator::device().fpgaStore, succeeded ? releaseFpga : typicalFpga);
    // A failed flow never calls ClearFx3, so nothing is erased.
    QVERIFY(succeeded || !Simulator::callNames().contains("ClearFx3"));
    // What is not the program's stays as it was.
    const WriteNote::Entry left = WriteNote::read(d.serialNumber);
    // Planted files stay unreadable to the program; everywhere else no note is left.
    const bool planted = note == "foreign" || note == "link" || shared == "fifo" || shared == "folder";
    QCOMPARE(left.state, planted ? WriteNote::State::Unreadable : WriteNote::State::None);
    QCOMPARE(QFileInfo(notePath).isSymLink(), note == "link");
    QCOMPARE(QFileInfo(outsideFile).size(), 0);
    // Only kept.txt is outside, plus the two files of the images' names when the link was put in
    // place.
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files).size(), during == "private-link" && !privateHeld ? 3 : 1);
    QCOMPARE(QFileInfo(sharedNote).isDir(), shared == "folder");
    if (note == "foreign") {
        QFile file(notePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), foreignBefore);
    }
    // The run's own copies went by their names; its folder, moved aside,
    // stays. Nothing is left in the temporary folder but what was there.
    if (during == "private-link" && !privateHeld) {
        QCOMPARE(QDir(temporary).entryList({"moved"}, QDir::Dirs).size(), 1);
        QVERIFY(QDir(QDir(temporary).filePath("moved")).isEmpty());
    }
    if (during == "stale") {
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo(live->path()).isDir());
    }
    // No image copy was made at the root of the file system.
    QVERIFY(!QFileInfo::exists(QDir::rootPath() + QFileInfo(ReleaseFolder::fx3Path()).fileName()));
}

void TestWriteFlows::cutOffWriteIsRemembered_data()
{
    // store is the store being written when the child is killed; empty for the row where the write
    // fails and the child ends by itself.
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<QString>("told");
    const QString unfinished = "The last update of this device, begun %time, did not finish: its firmware may be incomplete.";
    QTest::newRow("killed during the FX3 write") << "FX3" << "" << updatingFx3 << unfinished;
    QTest::newRow("killed during the FPGA write") << "FPGA" << "" << updatingFpga << unfinished;
    QTest::newRow("FPGA write failed")
        << "" << "WriteFPGA" << "== Result: not written; FX3 written, FPGA erased"
        << "The last update of this device, begun %time, failed: its firmware may be incomplete.";
}

// A real updater process, with the device in the state file, is killed in
// the middle of a write, or sees it fail: the next run must know.
void TestWriteFlows::cutOffWriteIsRemembered()
{
    // Set only in the child started below: it uses the shared device state file, checks, updates,
    // and leaves with std::_Exit, which runs no destructors.
    const QByteArray childState = qgetenv("ORV_WRITE_CHILD");
    if (!childState.isEmpty()) {
        Simulator::usePersistentState(QString::fromLocal8Bit(childState));
        Window w;
        QTest::mouseClick(w.check(), Qt::LeftButton);
        QTest::mouseClick(w.update(), Qt::LeftButton);
        std::_Exit(0);
    }
    QFETCH(QString, store);
    QFETCH(QString, fault);
    QTemporaryDir dir;
    const QString state = dir.filePath("device.json");
    Device d;
    // Two-second writes leave time to kill the child in the middle of one.
    d.fx3WriteMs = d.fpgaWriteMs = 2000;
    Simulator::reset(d);
    // The fault is saved in the state file so the child meets it; the parent then follows the same
    // file.
    if (!fault.isEmpty())
        injectFault(fault);
    QVERIFY(Simulator::saveState(state));
    QVERIFY(Simulator::usePersistentState(state));
    const QString notePath = WriteNote::pathFor(d.serialNumber);
    // No note from an earlier run, and none left after.
    QFile::remove(notePath);
    const auto removeNote = qScopeGuard([&] { QFile::remove(notePath); });
    // One second back, so the note's start time, taken in the child, falls within the window.
    const QDateTime begun = QDateTime::currentDateTime().addSecs(-1);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORV_WRITE_CHILD", state);
    child.setProcessEnvironment(env);
    // The child runs only this test function.
    child.start(QCoreApplication::applicationFilePath(), {"cutOffWriteIsRemembered"});
    if (store.isEmpty()) {
        QVERIFY(child.waitForFinished(60000));
    } else {
        // Waits until the simulator shows the chosen store erased and being written, then 300 ms
        // more before killing.
        const QRegularExpression writing(store + " store: *erased, being written");
        QTRY_VERIFY_WITH_TIMEOUT(Simulator::describe().contains(writing), 30000);
        QTest::qWait(300);
        child.kill();
        QVERIFY(child.waitForFinished(10000));
    }

    const WriteNote::Entry note = WriteNote::read(d.serialNumber);
    // A failed write leaves a Failed note; a killed one leaves Writing.
    QCOMPARE(note.state, store.isEmpty() ? WriteNote::State::Failed : WriteNote::State::Writing);
    QVERIFY(note.started >= begun && note.started <= QDateTime::currentDateTime());
    // It names the images it writes by their full paths.
    QVERIFY2(note.writes.startsWith(QString("FX3 %1 from ").arg(releaseFx3) + QDir::toNativeSeparators(QDir(Release::folderName()).absolutePath())),
             qPrintable(note.writes));
    // The child's record is whole up to the line it showed last.
    QDir records(RunRecord::folder());
    // Sorted by name, the last is taken as the child's record; value() gives an empty name when
    // there is none, and opening fails.
    const QStringList names = records.entryList({"run-*.txt"}, QDir::Files, QDir::Name);
    QFile record(records.filePath(names.value(names.size() - 1)));
    QVERIFY(record.open(QIODevice::ReadOnly | QIODevice::Text));
    QFETCH(QString, lastLine);
    // The record holds the child's lines up to the last one it showed, after the two-space time
    // separator.
    QVERIFY(QString::fromUtf8(record.readAll()).trimmed().endsWith("  " + lastLine));

    // Another device of the same model knows nothing of it.
    Simulator::edit([](Device &device, QVector<Fault> &faults) {
        device.serialNumber = 25209999;
        device.fx3WriteMs = device.fpgaWriteMs = 0;
        faults.clear();
    });
    {
        Window other;
        QTest::mouseClick(other.check(), Qt::LeftButton);
        QVERIFY(!other.lines().join('\n').contains("its firmware may be incomplete"));
    }
    // The killed device's serial is back.
    Simulator::edit([&](Device &device, QVector<Fault> &) { device.serialNumber = d.serialNumber; });

    // That device, running, is told of it and offered Update, whatever its
    // versions read; the Update writes both stores and clears the note.
    Window w;
    QTest::mouseClick(w.check(), Qt::LeftButton);
    QFETCH(QString, told);
    // The note's time is told to the minute, at index 5 of the lines after the banner, in red.
    const QString line = QString(told).replace("%time", note.started.toString("yyyy-MM-dd HH:mm"));
    const int at = w.lines().indexOf(line);
    QCOMPARE(at, 5);
    QCOMPARE(lineColour(w.panel(), bannerLength + at), failureColour);
    // The check ends by offering Update.
    QCOMPARE(w.lines().last(), QString("Press Update to continue."));
    QVERIFY(w.update()->isEnabled());
    Simulator::clearCalls();
    QTest::mouseClick(w.update(), Qt::LeftButton);
    QCOMPARE(w.lines().mid(w.lines().size() - 2), success);
    QVERIFY(Simulator::callNames().contains("WriteFx3") && Simulator::callNames().contains("WriteFPGA"));
    // The successful update clears the note.
    QCOMPARE(WriteNote::read(d.serialNumber).state, WriteNote::State::None);
}

void TestWriteFlows::restoreMessageStaysAboveTheResult()
{
    // "Failed writing FPGA." is the worker's last act before its thread ends.
    Device d;
    d.fpgaStatus = 2;
    // Repeated 20 times, as the worker's last line and the result are sent from different threads.
    for (int run = 0; run < 20; ++run) {
        Simulator::reset(d);
        Window w;
        QTest::mouseClick(w.check(), Qt::LeftButton);
        Simulator::failCall(Op::WriteFPGA, ORV_ERROR);
        QTest::mouseClick(w.restore(), Qt::LeftButton);
        // The failure message stays two lines after the header, just above the result.
        QCOMPARE(afterHeader(w, restoreHeader).mid(2, 2), QStringList({"Failed writing FPGA.", failure[0]}));
    }
}

void TestWriteFlows::closingDuringAWriteIsRefused()
{
    Device d;
    // The timer fires 50 ms into the 600 ms FPGA write.
    d.fx3WriteMs = 200;
    d.fpgaWriteMs = 600;
    Simulator::reset(d);
    Window w;
    QTest::mouseClick(w.check(), Qt::LeftButton);

    bool closeAccepted = true;
    bool quitAccepted = true;
    LogWatcher watcher(w.panel());
    watcher.on("Updating FPGA, estimated 10 minutes.", [&] {
        QTimer::singleShot(50, &w.window, [&] {
            // The close button of the window and of the busy dialog (Alt+F4,
            // taskkill), and the platform's request to end the program.
            closeAccepted = closeByWindowControl(w.window) || closeByWindowControl(*QApplication::activeModalWidget());
            // A Quit event sent straight to the application, standing for the platform's request
            // to end; it must come back ignored.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            quitAccepted = quit.isAccepted();
        });
    });
    QTest::mouseClick(w.update(), Qt::LeftButton);

    QVERIFY(!closeAccepted);
    QVERIFY(!quitAccepted);
    // Qt drops a close that a modal dialog blocks, and the busy dialog
    // ignores its own: the write goes on, without a word.
    QCOMPARE(afterHeader(w, updateHeader),
             QStringList({"Updating FX3, estimated 20 seconds.", "Updating FPGA, estimated 10 minutes."}) + success);
    QCOMPARE(Simulator::device().fpgaStore, releaseFpga);
    QVERIFY(w.window.isVisible());
    // Once the write is over, closing works as before.
    QVERIFY(closeByWindowControl(w.window));
}

void TestWriteFlows::applicationExitDuringAWriteWaitsForTheWorker()
{
    Device d;
    d.fpgaWriteMs = 300;
    Simulator::reset(d);
    Window w;
    QTest::mouseClick(w.check(), Qt::LeftButton);
    LogWatcher watcher(w.panel());
    // Asks the event loop to leave while the FPGA write runs.
    watcher.on(updatingFpga, [] { QCoreApplication::exit(0); });
    // The click is posted so it runs inside exec below.
    QTimer::singleShot(0, w.update(), [&] { QTest::mouseClick(w.update(), Qt::LeftButton); });
    // exec returns only after the flow finished, with the exit code asked for.
    QCOMPARE(QCoreApplication::exec(), 0);
    // The flow ran to its end before the application left its loop.
    QCOMPARE(afterHeader(w, updateHeader).mid(2), success);
    QCOMPARE(Simulator::device().fpgaStore, releaseFpga);
}

void TestWriteFlows::quitSignalsWaitForTheWrite()
{
#ifdef Q_OS_UNIX
    Device d;
    d.fpgaWriteMs = 300;
    Simulator::reset(d);
    const QuitSignals quitSignals;
    Window w;
    // Each caught signal asks the window to quit.
    connect(&quitSignals, &QuitSignals::quitRequested, &w.window, &MainWindow::requestQuit);
    QTest::mouseClick(w.check(), Qt::LeftButton);
    LogWatcher watcher(w.panel());
    watcher.on("Updating FPGA, estimated 10 minutes.", [] {
        // Three signals raised during the write give three refusal lines.
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            std::raise(number);
    });
    QTimer::singleShot(0, w.update(), [&] { QTest::mouseClick(w.update(), Qt::LeftButton); });
    // Once the write is over, the next one is honoured: the loop ends.
    watcher.on(success[1], [] { QTimer::singleShot(0, qApp, [] { std::raise(SIGTERM); }); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QCOMPARE(afterHeader(w, updateHeader),
             QStringList({"Updating FX3, estimated 20 seconds.", "Updating FPGA, estimated 10 minutes.", refusal,
                          refusal, refusal})
                 + success);
    QCOMPARE(Simulator::device().fpgaStore, releaseFpga);
    // The last signal closed the window.
    QVERIFY(!w.window.isVisible());
#else
    QSKIP("no such signals here");
#endif
}

QTEST_MAIN(TestWriteFlows)
#include "tst_writeflows.moc"
