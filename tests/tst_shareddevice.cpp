// The simulated device as several processes see it through its state file,
// and the tools a technician rehearses with: orv-sim and the walk-through.

#include "firmwarerelease.h"
#include "simulator.h"

#include <orv_api.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

using namespace orvsim;

namespace {

const QByteArray fx3Release = QByteArray::fromStdString(fx3ImagePath(Release::versions));
const QByteArray fpgaRelease = QByteArray::fromStdString(fpgaImagePath(Release::versions));
// The serial a default-constructed Device carries; this process and the child started with
// openAndEnd both open the device by it.
const int32_t serial = Device().serialNumber;
// Given as the only argument, makes main act as the other process of the busy test instead of
// running the tests.
const char openAndEnd[] = "--open-and-end";
// The banner orvGetAPIVersion gives while the state file can be read; the tests compare it
// exactly, not by a part of it.
const QString usableVersion = QStringLiteral("1.0.0-simulator (no hardware)");
// The banner is all a Windows operator sees: there is no stderr.
const QString unusableVersion = QStringLiteral("1.0.0-simulator (state file unusable: see orv-sim show)");

// Outcome of one child process; code stays -1 unless the process exited normally, so a crash or a
// failed start never matches an expected exit code.
struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// The build's bin folder, where CTest starts each test.
const QString binFolder = QDir::currentPath();

// Runs a program of the build's bin folder against the state file at state.
Run run(const QString &program, const QStringList &args, const QString &state, const QString &folder = QString())
{
    // ORV_SIM_STATE is set in the child's environment so its simulator reads and writes the same
    // state file as this process. An empty folder leaves the child in this process's working
    // directory. waitForFinished(-1) waits with no timeout, and the output is read only after the
    // end.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORV_SIM_STATE"), state);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QDir(binFolder).filePath(program), args);
    process.waitForFinished(-1);
    Run result;
    if (process.exitStatus() == QProcess::NormalExit)
        result.code = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Gives -1 for any failed open rather than the status, so callers check the handle with >= 0.
int32_t openDevice()
{
    int32_t handle = -1;
    return orvConfigNetOpenDevice(&handle, serial) == ORV_SUCCESS ? handle : -1;
}

// A failed read gives a marker instead of empty bytes, so it cannot match a file that was expected
// to be empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// QVERIFY and QCOMPARE return only from this helper on failure; the failure is recorded, but the
// calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every call that needs no handle, and every other with a handle that was
// open before the device went out of reach.
void checkEveryCallFails(int32_t handle)
{
    // A capacity of 4 is offered to the listing. opened must still be -1 after both the open and
    // the bootstrap fail, so a failing call leaves its out-value alone.
    int32_t serials[4] = {};
    int32_t count = 4;
    int32_t value = 0;
    int32_t opened = -1;
    QVERIFY(orvConfigNetGetDeviceList(serials, &count) != ORV_SUCCESS);
    QVERIFY(orvConfigNetOpenDevice(&opened, serial) != ORV_SUCCESS);
    QVERIFY(orvConfigNetBootstrapDevice(&opened, fx3Release.constData()) != ORV_SUCCESS);
    QCOMPARE(opened, -1);
    QVERIFY(orvConfigNetGetFirmwareVersion(handle, &value) != ORV_SUCCESS);
    QVERIFY(orvConfigNetGetFPGAStatus(handle, &value) != ORV_SUCCESS);
    QVERIFY(orvConfigNetClearFPGA(handle) != ORV_SUCCESS);
    QVERIFY(orvConfigNetWriteFGPA(handle, fpgaRelease.constData()) != ORV_SUCCESS);
    QVERIFY(orvConfigNetClearFx3(handle) != ORV_SUCCESS);
    QVERIFY(orvConfigNetWriteFx3(handle, fx3Release.constData(), serial) != ORV_SUCCESS);
    QVERIFY(orvConfigNetPreset(handle) != ORV_SUCCESS);
    // Close comes last: a close that succeeded earlier would make the later calls on the handle
    // fail for another reason.
    QVERIFY(orvConfigNetCloseDevice(handle) != ORV_SUCCESS);
}

// orv-sim refuses, in one line on stderr that names the file.
void checkRefusedByTool(const QStringList &args, const QString &path, const QString &word)
{
    // Exit code 1 and a single line after trimming. The line must hold the path with native
    // separators, as a Windows user would type it, and the expected word.
    const Run refused = run(QStringLiteral("orv-sim"), args, path);
    QCOMPARE(refused.code, 1);
    const QString err = QString::fromLocal8Bit(refused.err).trimmed();
    QCOMPARE(err.count(QLatin1Char('\n')), 0);
    QVERIFY2(err.contains(QDir::toNativeSeparators(path)) && err.contains(word), qPrintable(err));
}

} // namespace

// Each test names its own state file inside dir, so no two cases share a device; the folder goes
// away with the test object.
class TestSharedDevice : public QObject
{
    Q_OBJECT

private slots:
    void unplugFromAnotherProcessDuringAWrite();
    void openInAnotherProcessIsBusy();
    void foreignFilesAreLeftAndRefused_data();
    void foreignFilesAreLeftAndRefused();
    void unusableFilesFailEveryCall_data();
    void unusableFilesFailEveryCall();
    void walkthroughRemovesOnlyItsOwnPictures();
    void makeRunStartsFromTheTypicalDevice_data();
    void makeRunStartsFromTheTypicalDevice();

private:
    QTemporaryDir dir;
};

void TestSharedDevice::unplugFromAnotherProcessDuringAWrite()
{
    // The write time of 60000 ms keeps the write running long enough for another process to unplug
    // the device during it. The store is cleared first because a write needs an erased store.
    const QString path = dir.filePath(QStringLiteral("writing.json"));
    QVERIFY(Simulator::usePersistentState(path));
    Device d = Simulator::device();
    d.fpgaWriteMs = 60000;
    Simulator::setDevice(d);
    const int32_t handle = openDevice();
    QCOMPARE(orvConfigNetClearFPGA(handle), ORV_SUCCESS);
    QFuture<ORVStatus> write = QtConcurrent::run([handle] { return orvConfigNetWriteFGPA(handle, fpgaRelease.constData()); });
    // Polls until this process's simulator reports the write in progress; if the write ends first,
    // the next check fails instead of waiting.
    while (!write.isFinished() && !Simulator::describe().contains(QLatin1String("being written")))
        QThread::msleep(5);
    QVERIFY(!write.isFinished());

    // orv-sim, in its own process, must see the half-done write through the file, and its set
    // absent=yes must reach the running write, which returns ORV_NO_DEVICE and leaves the store
    // erased.
    const Run shown = run(QStringLiteral("orv-sim"), {QStringLiteral("show")}, path);
    QVERIFY2(shown.out.contains("FPGA store:  erased, being written"), shown.out.constData());
    QCOMPARE(run(QStringLiteral("orv-sim"), {QStringLiteral("set"), QStringLiteral("absent=yes")}, path).code, 0);
    QCOMPARE(write.result(), ORV_NO_DEVICE);
    QCOMPARE(Simulator::device().fpgaStore, erased);
    QVERIFY(!Simulator::device().present);
}

void TestSharedDevice::openInAnotherProcessIsBusy()
{
    const QString path = dir.filePath(QStringLiteral("busy.json"));
    QVERIFY(Simulator::usePersistentState(path));
    const int32_t handle = openDevice();
    QVERIFY(handle >= 0);
    const QString self = QCoreApplication::applicationFilePath();
    // The child's exit code is the status of its open: ORV_BUSY while this process holds the
    // device.
    QCOMPARE(run(self, {QLatin1String(openAndEnd)}, path).code, int(ORV_BUSY));

    // Closed here, the other process has it, and ends without closing it:
    // its handle is free again.
    QCOMPARE(orvConfigNetCloseDevice(handle), ORV_SUCCESS);
    QCOMPARE(run(self, {QLatin1String(openAndEnd)}, path).code, int(ORV_SUCCESS));
    const int32_t again = openDevice();
    QVERIFY(again >= 0);
    // Only this process's new handle is listed, so the handle of the child that ended without
    // closing no longer counts as open.
    QCOMPARE(Simulator::openHandles(), QVector<int32_t>{again});
}

void TestSharedDevice::foreignFilesAreLeftAndRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("named"); // what orv-sim's line names besides the file
    QTest::addColumn<bool>("ours");     // carries the mark: orv-sim reset and scenario may replace it
    QTest::newRow("notes") << QByteArray("notes\n") << QString() << false;
    QTest::newRow("unrelated JSON") << QByteArray(R"({"present": true, "fx3Store": 7})") << "kind" << false;
    QTest::newRow("hand-edited, a comma missing")
        << QByteArray("{\"kind\": \"orv-sim device state\", \"format\": 1,\n\"fx3Store\": 7\n\"fpgaStore\": 9}") << "line 3" << false;
    QTest::newRow("newer format") << QByteArray(R"({"kind": "orv-sim device state", "format": 2})") << "format 2" << true;
    QTest::newRow("present as a word")
        << QByteArray(R"({"kind": "orv-sim device state", "format": 1, "present": "no"})") << "present" << true;
    QTest::newRow("write time below 0")
        << QByteArray(R"({"kind": "orv-sim device state", "format": 1, "fpgaWriteMs": -5})") << "fpgaWriteMs" << true;
    QTest::newRow("fault that succeeds")
        << QByteArray(R"({"kind": "orv-sim device state", "format": 1, "faults": [{"op": "WriteFPGA", "status": 0}]})")
        << "faults[0].status" << true;
}

// The file is overwritten while this process uses it. The banner must switch and every API call
// must fail. Reloading, orv-sim show and orv-sim set are all refused. Reset and scenario are
// refused only for files without the mark. After all of it, the file holds exactly the bytes
// written.
void TestSharedDevice::foreignFilesAreLeftAndRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, named);
    QFETCH(bool, ours);
    // The row's data tag names the file, so rows never reuse a file another row damaged.
    const QString path = dir.filePath(QStringLiteral("%1.json").arg(QTest::currentDataTag()));
    QVERIFY(Simulator::usePersistentState(path));
    const int32_t handle = openDevice();
    QVERIFY(handle >= 0);
    QCOMPARE(QString(orvGetAPIVersion()), usableVersion);

    // The file changes under the running program.
    write(path, bytes);
    QCOMPARE(QString(orvGetAPIVersion()), unusableVersion);
    checkEveryCallFails(handle);
    QVERIFY(!Simulator::usePersistentState(path));
    checkRefusedByTool({QStringLiteral("show")}, path, named);
    checkRefusedByTool({QStringLiteral("set"), QStringLiteral("absent=yes")}, path, named);
    if (!ours) {
        checkRefusedByTool({QStringLiteral("reset")}, path, named);
        checkRefusedByTool({QStringLiteral("scenario"), QStringLiteral("absent")}, path, named);
    }
    QCOMPARE(contents(path), bytes);
}

// Paths where no file can be made: a folder, a path through a regular file, and on Linux a path
// under /proc.
void TestSharedDevice::unusableFilesFailEveryCall_data()
{
    QTest::addColumn<QString>("path");
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a folder")));
    write(dir.filePath(QStringLiteral("notes.txt")), "notes\n");
    QTest::newRow("a folder") << dir.filePath(QStringLiteral("a folder"));
    QTest::newRow("under a file") << dir.filePath(QStringLiteral("notes.txt/device.json"));
#ifdef Q_OS_LINUX
    QTest::newRow("under /proc") << QStringLiteral("/proc/self/orv-sim/device.json");
#endif
}

void TestSharedDevice::unusableFilesFailEveryCall()
{
    QFETCH(QString, path);
    QVERIFY(!Simulator::usePersistentState(path));
    QVERIFY(!Simulator::stateProblem().isEmpty());
    QCOMPARE(QString(orvGetAPIVersion()), unusableVersion);
    // Handle 1 is arbitrary, since no open could have succeeded with this state.
    checkEveryCallFails(1);
    checkRefusedByTool({QStringLiteral("set"), QStringLiteral("firmware=7")}, path, QString());
    // Neither the simulator nor orv-sim created a file at the path. notes.txt keeps its bytes even
    // though a path ran through it.
    QVERIFY(!QFileInfo(path).isFile());
    QCOMPARE(contents(dir.filePath(QStringLiteral("notes.txt"))), QByteArray("notes\n"));
}

void TestSharedDevice::walkthroughRemovesOnlyItsOwnPictures()
{
    // Besides the user's own files, the folder holds a picture named like one the walk-through
    // makes. All their bytes are kept to compare at the end.
    const QDir out(dir.filePath(QStringLiteral("pictures")));
    QVERIFY(out.mkpath(QStringLiteral(".")));
    QImage photo(8, 8, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    QVERIFY(photo.save(out.filePath(QStringLiteral("holiday.png"))));
    QVERIFY(photo.save(out.filePath(QStringLiteral("1-start.png")))); // a name the walk-through uses
    write(out.filePath(QStringLiteral("notes.txt")), "notes\n");
    QMap<QString, QByteArray> users;
    for (const QString &name : out.entryList(QDir::Files))
        users[name] = contents(out.filePath(name));

    // Started away from the release's folder, as a technician may.
    const QString state = dir.filePath(QStringLiteral("walkthrough.json"));
    // The working directory is the temporary folder, not the bin folder, so the tool must find its
    // release files another way. The typical run leaves 4-result.png.
    const Run typical = run(QStringLiteral("orv-walkthrough"), {QStringLiteral("typical"), QStringLiteral("--out"), out.path()}, state, dir.path());
    QVERIFY2(typical.code == 0, typical.out.constData());
    QVERIFY(out.exists(QStringLiteral("4-result.png")));

    // The up-to-date run must not leave 4-result.png behind. Every file that was there before the
    // first run, 1-start.png included, must keep its bytes through both runs.
    const Run upToDate = run(QStringLiteral("orv-walkthrough"), {QStringLiteral("up-to-date"), QStringLiteral("--out"), out.path()}, state, dir.path());
    QVERIFY2(upToDate.code == 0, upToDate.out.constData());
    QVERIFY(!out.exists(QStringLiteral("4-result.png")));
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        QCOMPARE(contents(out.filePath(it.key())), it.value());
}

void TestSharedDevice::makeRunStartsFromTheTypicalDevice_data()
{
    // An empty command means this process changes the device itself through Simulator::edit.
    QTest::addColumn<QStringList>("arrange"); // orv-sim's command; none: a run of the program changed the device
    QTest::addColumn<bool>("heldOpen");       // by a program still running
    QTest::addColumn<bool>("keptFirst");      // by the first prepare of make run
    QTest::addColumn<bool>("keptSecond");
    // A change left by a run is undone by the first prepare. A change made with orv-sim set or
    // scenario survives the first prepare and is undone by the second. While a program holds the
    // device open, both prepares keep it.
    QTest::newRow("left by a run") << QStringList() << false << false << false;
    QTest::newRow("orv-sim set") << QStringList{QStringLiteral("set"), QStringLiteral("fpga-write-ms=1234")} << false << true << false;
    QTest::newRow("orv-sim scenario") << QStringList{QStringLiteral("scenario"), QStringLiteral("absent")} << false << true << false;
    QTest::newRow("open in a running program") << QStringList() << true << true << true;
}

void TestSharedDevice::makeRunStartsFromTheTypicalDevice()
{
    QFETCH(QStringList, arrange);
    QFETCH(bool, heldOpen);
    QFETCH(bool, keptFirst);
    QFETCH(bool, keptSecond);
    const QString path = dir.filePath(QStringLiteral("prepare-%1.json").arg(QTest::currentDataTag()));
    QVERIFY(Simulator::usePersistentState(path));
    if (arrange.isEmpty())
        QVERIFY(Simulator::edit([](Device &d, QVector<Fault> &) { d.fpgaWriteMs = 1234; }));
    else
        QCOMPARE(run(QStringLiteral("orv-sim"), arrange, path).code, 0);
    // Opened after arranging, so the handle is held while orv-sim prepare runs in another process.
    const int32_t handle = heldOpen ? openDevice() : -1;
    const Device arranged = Simulator::device();

    // prepare runs twice, and each time fpgaWriteMs and present are compared with the arranged
    // device or Device::typical(). For example, with "orv-sim set" the first pass must still read
    // 1234, and the second must read the typical value.
    for (const bool kept : {keptFirst, keptSecond}) {
        const Run prepared = run(QStringLiteral("orv-sim"), {QStringLiteral("prepare")}, path);
        QVERIFY2(prepared.code == 0, prepared.err.constData());
        const Device now = Simulator::device();
        const Device expected = kept ? arranged : Device::typical();
        QCOMPARE(now.fpgaWriteMs, expected.fpgaWriteMs);
        QCOMPARE(now.present, expected.present);
    }
    // Only the held-open row has a handle to close.
    if (handle >= 0)
        QCOMPARE(orvConfigNetCloseDevice(handle), ORV_SUCCESS);
}

// The check comes before QCoreApplication so the child does nothing but open; run reads its return
// value, the open's status, as the exit code.
int main(int argc, char *argv[])
{
    // The other process of the busy test: opens the device through the state
    // file and ends without closing it.
    if (argc == 2 && qstrcmp(argv[1], openAndEnd) == 0) {
        int32_t handle = -1;
        return int(orvConfigNetOpenDevice(&handle, serial));
    }
    QCoreApplication app(argc, argv);
    TestSharedDevice test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shareddevice.moc"
