/*
 * Drives the update and restore worker threads against a simulated device and checks what they
 * print, which device calls they make and what ends up in the FX3 and FPGA stores. Each data row
 * sets the device versions or simulated device, the image files in a release folder, and at most
 * one injected fault. A plain fault name makes that call fail, and an "unplug:" prefix cuts it
 * off. After each run, checkCalls checks the call sequence as a whole: one open handle, private
 * image copies, the recorded serial, and no call after a failure.
 */
#include "releasenumbers.h"
#include "workersupport.h"

#include "restoredevicethread.h"
#include "updatedevicethread.h"

#include <QtTest>

using namespace orvsim;
using namespace testsupport;

namespace {

// Release image paths. Each path passed to a write call must be a private copy of these.
const QString fx3Image = QString::fromStdString(fx3ImagePath(Release::versions));
const QString fpgaImage = QString::fromStdString(fpgaImagePath(Release::versions));

// Every row: what stands in the stores afterwards is what was written before
// the failure, and nothing else changed.
void checkCalls(const QVector<Call> &calls, int32_t serialForFx3)
{
    // Rows rejected at the image check make no device calls, so there is nothing to check.
    if (calls.isEmpty())
        return;
    // Stays -1 until an OpenDevice call, so any device call made before an open fails the
    // comparison below.
    int32_t handle = -1;
    for (const Call &call : calls) {
        if (call.op == Op::OpenDevice) {
            handle = call.handle;
            continue;
        }
        if (call.op == Op::GetDeviceList)
            continue;
        QCOMPARE(call.handle, handle);
        if (call.op == Op::WriteFx3) {
            QVERIFY2(isPrivateCopy(call.path, fx3Image), qPrintable(call.path));
            // The FX3 write must carry the serial the test passes in, which is the one in the
            // worker's record.
            QCOMPARE(call.serialNumber, serialForFx3);
        }
        if (call.op == Op::WriteFPGA)
            QVERIFY2(isPrivateCopy(call.path, fpgaImage), qPrintable(call.path));
    }
    // No call follows a failed one, but for the preset, whose result is ignored.
    for (int i = 0; i + 1 < calls.size(); ++i) {
        // The last call is never checked, because it may be the failing one. GetDeviceList is
        // exempt because in the restore "list fails" row a failed list is followed by an open.
        if (calls[i].op != Op::GetDeviceList)
            QVERIFY2(calls[i].status == ORV_SUCCESS, qPrintable(calls[i].toString()));
    }
    // The workers never close the device, in any row.
    QVERIFY(!Simulator::callNames().contains("CloseDevice"));
}

} // namespace

// Each _data slot supplies the rows for the slot of the same name without the suffix. The last
// slot runs a single fixed case.
class TestWriteWorkers : public QObject
{
    Q_OBJECT

private slots:
    void update_data();
    void update();
    void restore_data();
    void restore();
    void restoreWritesTheRecordedSerialAfterABootstrap();
};

void TestWriteWorkers::update_data()
{
    QTest::addColumn<int>("fx3");
    QTest::addColumn<int>("fpga");
    QTest::addColumn<QString>("images");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("fx3Store");
    QTest::addColumn<int>("fpgaStore");

    // The stores of the typical device (T) and of the release (R).
    const int T3 = typicalFx3, TF = typicalFpga, R3 = releaseFx3, RF = releaseFpga;
    // Expected call-name lists, concatenated per row. The full list is the complete sequence when
    // both images are written.
    const QStringList open = {"OpenDevice"};
    const QStringList fx3 = {"ClearFx3", "WriteFx3"};
    const QStringList fpga = {"ClearFPGA", "WriteFPGA"};
    const QStringList preset = {"Preset"};
    const QStringList full = open + fx3 + fpga + preset;
    const QStringList both = {updatingFx3, updatingFpga};

    // The update rewrites a store even when the device reports unknown (0) or later versions. Only
    // versions equal to the release's are skipped.
    QTest::newRow("unknown versions") << 0 << 0 << "both" << "" << both << true << full << R3 << RF;
    QTest::newRow("newer device") << laterFx3 << laterFpga << "both" << "" << both << true << full << R3 << RF;
    // The stores keep their typical contents although the record claims release versions, which
    // shows that nothing was written.
    QTest::newRow("both current") << R3 << RF << "both" << "" << QStringList({skippingFx3, skippingFpga}) << true << open + preset << T3 << TF;
    QTest::newRow("only FX3 differs") << T3 << RF << "both" << "" << QStringList({updatingFx3, skippingFpga}) << true << open + fx3 + preset << R3 << TF;

    // Each call made to fail, and cut off by an unplug, which leaves the
    // store it was erasing or writing erased. The preset's result is ignored.
    const int E = erased;
    // Every fault row uses both images, so only the fault decides where the run stops.
    auto row = [](const char *name, int fx3, int fpga, const char *fault, const QStringList &lines, bool succeeded,
                  const QStringList &calls, int fx3Store, int fpgaStore) {
        QTest::newRow(name) << fx3 << fpga << "both" << fault << lines << succeeded << calls << fx3Store << fpgaStore;
    };
    const QString cannotFind = "Cannot Find Device";
    const QString clearing = "Failed Clearing";
    const QString writing = "Failed Writing";
    row("open fails", T3, TF, "OpenDevice", {cannotFind}, false, open, T3, TF);
    row("open unplugged", T3, TF, "unplug:OpenDevice", {cannotFind}, false, open, T3, TF);
    row("FX3 clear fails", T3, TF, "ClearFx3", {updatingFx3, clearing}, false, {"OpenDevice", "ClearFx3"}, T3, TF);
    // A plain clear failure leaves the FX3 store untouched, but an unplug during the clear leaves
    // it erased.
    row("FX3 clear unplugged", T3, TF, "unplug:ClearFx3", {updatingFx3, clearing}, false, {"OpenDevice", "ClearFx3"}, E, TF);
    // The clear succeeded before the write failed, so the store is erased either way.
    row("FX3 write fails", T3, TF, "WriteFx3", {updatingFx3, writing}, false, open + fx3, E, TF);
    row("FX3 write unplugged", T3, TF, "unplug:WriteFx3", {updatingFx3, writing}, false, open + fx3, E, TF);
    // FX3 has already been written, so it holds the release while the FPGA stays typical or, if
    // unplugged, erased.
    row("FPGA clear fails", T3, TF, "ClearFPGA", both + QStringList(clearing), false, open + fx3 + QStringList("ClearFPGA"), R3, TF);
    row("FPGA clear unplugged", T3, TF, "unplug:ClearFPGA", both + QStringList(clearing), false, open + fx3 + QStringList("ClearFPGA"), R3, E);
    row("FPGA write fails", T3, TF, "WriteFPGA", both + QStringList(writing), false, open + fx3 + fpga, R3, E);
    row("FPGA write unplugged", T3, TF, "unplug:WriteFPGA", both + QStringList(writing), false, open + fx3 + fpga, R3, E);
    // A failed or cut-off preset still counts as success, and both stores hold the release.
    row("preset fails", T3, TF, "Preset", both, true, full, R3, RF);
    row("preset unplugged", T3, TF, "unplug:Preset", both, true, full, R3, RF);
    const QStringList fpgaOnly = {skippingFx3, updatingFpga};
    // With FX3 already at the release, only the FPGA calls follow the open.
    row("FPGA only, written", R3, TF, "", fpgaOnly, true, open + fpga + preset, T3, RF);
    row("FPGA only, clear fails", R3, TF, "ClearFPGA", fpgaOnly + QStringList(clearing), false, open + QStringList("ClearFPGA"), T3, TF);
    row("FPGA only, write unplugged", R3, TF, "unplug:WriteFPGA", fpgaOnly + QStringList(writing), false, open + fpga, T3, E);

    // Nothing is erased for an image that is not there, or not exactly the
    // release's; the kinds of image that are not are tst_releasefolder's.
    const QStringList noFx3 = {imageNotTheRelease + "%fx3"};
    // With no images at all, only the FX3 "not found" line is expected, and no device call is
    // made.
    QTest::newRow("no images") << T3 << TF << "" << "" << QStringList(imageNotFound + "%fx3") << false << QStringList() << T3 << TF;
    QTest::newRow("FPGA image missing") << T3 << TF << "fx3" << "" << QStringList(imageNotFound + "%fpga") << false << QStringList() << T3 << TF;
    QTest::newRow("FX3 image corrupt") << T3 << TF << "fx3=corrupt fpga" << "" << noFx3 << false << QStringList() << T3 << TF;
    QTest::newRow("FX3 image is a folder") << T3 << TF << "fx3=folder fpga" << "" << QStringList(imageUnreadable + "%fx3") << false << QStringList() << T3 << TF;
    // A missing FX3 image does not stop the update when FX3 is skipped anyway.
    QTest::newRow("FX3 image missing, FPGA only") << R3 << TF << "fpga" << "" << QStringList({skippingFx3, updatingFpga}) << true << open + fpga + preset << T3 << RF;
}

void TestWriteWorkers::update()
{
    QFETCH(int, fx3);
    QFETCH(int, fpga);
    QFETCH(QString, images);
    QFETCH(QString, fault);
    QFETCH(bool, succeeded);
    const ReleaseFolder folder(images);

    UpdateDeviceThread worker;
    // The worker's record gives the device versions that decide what is skipped. The simulated
    // stores start at the typical values.
    worker.deviceInfo = recordFor(fx3, fpga);
    // Copy taken before the run, so the serial and FX3 version can be checked as unchanged
    // afterwards.
    const DeviceInfo before = worker.deviceInfo;
    LineRecorder recorder(worker, &UpdateDeviceThread::addLine, &UpdateDeviceThread::addStatusLine);
    QSignalSpy replaced(&worker, &UpdateDeviceThread::replaceLastLine);
    // The lambda resets the simulator and injects the row's fault, so each row starts from a fresh
    // device.
    recorder.run(worker, [&] {
        Simulator::reset();
        injectFault(fault);
    });

    QFETCH(QStringList, lines);
    // Expected lines may hold "%fx3" or "%fpga" markers, which withPaths fills in before the
    // comparison.
    QCOMPARE(recorder.texts(), ReleaseFolder::withPaths(lines));
    // Exactly the lines beginning "Firmware image" are shown in red.
    QCOMPARE(recorder.red, recorder.texts().filter(QRegularExpression("^Firmware image")));
    QCOMPARE(recorder.wrongPauses().join(", "), QString());
    QCOMPARE(worker.succeeded, succeeded);
    QTEST(Simulator::callNames(), "calls");
    QTEST(int(Simulator::device().fx3Store), "fx3Store");
    QTEST(int(Simulator::device().fpgaStore), "fpgaStore");
    // The update only appends lines and never replaces the last one.
    QCOMPARE(replaced.count(), 0);
    checkCalls(Simulator::calls(), before.serialNumber);
    QCOMPARE(worker.deviceInfo.serialNumber, before.serialNumber);
    QCOMPARE(worker.deviceInfo.fx3Version, before.fx3Version);
}

void TestWriteWorkers::restore_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("images");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("fx3Store");
    QTest::addColumn<int>("fpgaStore");

    // The stores of the typical device (T) and of the release (R).
    const int T3 = typicalFx3, TF = typicalFpga, R3 = releaseFx3, RF = releaseFpga;
    // Default device with its FPGA status set to 2. The restore() check expects the status to end
    // at 0 once the run succeeds.
    Device older;
    older.fpgaStatus = 2;
    // Same device with both stores already at the release. The restore still runs the full
    // sequence, skipping nothing.
    Device failed = older;
    failed.fx3Store = R3;
    failed.fpgaStore = RF;
    // Unlike the update, the restore first lists devices before opening.
    const QStringList full = {"GetDeviceList", "OpenDevice", "ClearFx3", "WriteFx3", "ClearFPGA", "WriteFPGA", "Preset"};
    const QStringList both = {restoringFx3, updatingFpga};

    QTest::newRow("both written at the release") << failed << "both" << "" << both << true << full << R3 << RF;
    Device absent = failed;
    absent.present = false;
    // The restore stops after the listing when no device is present.
    QTest::newRow("no device") << absent << "both" << "" << QStringList(unableToFindDevice) << false << QStringList("GetDeviceList") << R3 << RF;
    Device two = failed;
    two.otherSerialNumbers = {1234};
    // A second serial in the listing also stops the restore after the list call.
    QTest::newRow("two devices") << two << "both" << "" << QStringList(unableToFindDevice) << false << QStringList("GetDeviceList") << R3 << RF;
    const int E = erased;
    // Every fault row uses the older device, captured by reference.
    auto row = [&](const char *name, const char *fault, const QStringList &lines, bool succeeded, const QStringList &calls,
                   int fx3Store, int fpgaStore) {
        QTest::newRow(name) << older << "both" << fault << lines << succeeded << calls << fx3Store << fpgaStore;
    };
    const QStringList list = {"GetDeviceList"};
    const QStringList open = {"GetDeviceList", "OpenDevice"};
    const QStringList fx3 = {"ClearFx3", "WriteFx3"};
    // Its status is not looked at: the count stays 1, and entry 0 is opened.
    row("list fails", "GetDeviceList", {failedToOpenDevice}, false, open, T3, TF);
    // A cut-off listing ends the run with no open, unlike a failed listing, which goes on to open.
    row("list unplugged", "unplug:GetDeviceList", {unableToFindDevice}, false, list, T3, TF);
    row("open fails", "OpenDevice", {failedToOpenDevice}, false, open, T3, TF);
    row("open unplugged", "unplug:OpenDevice", {failedToOpenDevice}, false, open, T3, TF);
    row("FX3 clear fails", "ClearFx3", {restoringFx3, "Failed clearing boot FX3 device."}, false, open + QStringList("ClearFx3"), T3, TF);
    row("FX3 clear unplugged", "unplug:ClearFx3", {restoringFx3, "Failed clearing boot FX3 device."}, false,
        open + QStringList("ClearFx3"), E, TF);
    row("FX3 write fails", "WriteFx3", {restoringFx3, "Failed writing FX3."}, false, open + fx3, E, TF);
    row("FX3 write unplugged", "unplug:WriteFx3", {restoringFx3, "Failed writing FX3."}, false, open + fx3, E, TF);
    row("FPGA clear fails", "ClearFPGA", both + QStringList("Failed clearing FPGA."), false, open + fx3 + QStringList("ClearFPGA"), R3, TF);
    row("FPGA clear unplugged", "unplug:ClearFPGA", both + QStringList("Failed clearing FPGA."), false,
        open + fx3 + QStringList("ClearFPGA"), R3, E);
    // The first six names, ending at WriteFPGA.
    row("FPGA write fails", "WriteFPGA", both + QStringList("Failed writing FPGA."), false, full.mid(0, 6), R3, E);
    row("FPGA write unplugged", "unplug:WriteFPGA", both + QStringList("Failed writing FPGA."), false, full.mid(0, 6), R3, E);
    row("preset fails", "Preset", both, true, full, R3, RF);
    row("preset unplugged", "unplug:Preset", both, true, full, R3, RF);
    // The restore needs both images, so a single missing or corrupt one means no device call at
    // all.
    QTest::newRow("FPGA image missing") << older << "fx3" << "" << QStringList(imageNotFound + "%fpga") << false << QStringList() << T3 << TF;
    QTest::newRow("FX3 image missing") << older << "fpga" << "" << QStringList(imageNotFound + "%fx3") << false << QStringList() << T3 << TF;
    QTest::newRow("FX3 image corrupt") << older << "fx3=corrupt fpga" << "" << QStringList(imageNotTheRelease + "%fx3") << false << QStringList() << T3 << TF;
}

void TestWriteWorkers::restore()
{
    QFETCH(Device, device);
    QFETCH(QString, images);
    QFETCH(QString, fault);
    QFETCH(bool, succeeded);
    const ReleaseFolder folder(images);

    RestoreDeviceThread worker;
    // The record holds the release versions and the simulated device's own serial, which
    // checkCalls then expects on the FX3 write.
    worker.deviceInfo = recordFor(releaseFx3, releaseFpga, device.serialNumber);
    worker.deviceInfo.state = NeedsRestore;
    LineRecorder recorder(worker, &RestoreDeviceThread::addLine, &RestoreDeviceThread::addStatusLine);
    recorder.run(worker, [&] {
        Simulator::reset(device);
        injectFault(fault);
    });

    QFETCH(QStringList, lines);
    QCOMPARE(recorder.texts(), ReleaseFolder::withPaths(lines));
    QCOMPARE(recorder.red, recorder.texts().filter(QRegularExpression("^Firmware image")));
    QCOMPARE(recorder.wrongPauses().join(", "), QString());
    QCOMPARE(worker.succeeded, succeeded);
    QTEST(Simulator::callNames(), "calls");
    QTEST(int(Simulator::device().fx3Store), "fx3Store");
    QTEST(int(Simulator::device().fpgaStore), "fpgaStore");
    checkCalls(Simulator::calls(), device.serialNumber);
    // The first call is the listing, and it must report exactly one device.
    if (!Simulator::calls().isEmpty())
        QCOMPARE(Simulator::calls()[0].count, 1);
    // The status is only expected to be cleared when the preset ran without an injected fault.
    if (succeeded && !fault.endsWith("Preset"))
        QCOMPARE(Simulator::device().fpgaStatus, 0);
}

// A device with both stores erased is restored from a record holding the bootstrap serial. The
// device is opened under its own serial, and the bootstrap serial is written with FX3.
void TestWriteWorkers::restoreWritesTheRecordedSerialAfterABootstrap()
{
    Device booted;
    booted.fx3Store = erased;
    booted.fpgaStore = erased;
    booted.fpgaStatus = 2;
    Simulator::reset(booted);

    RestoreDeviceThread worker;
    worker.deviceInfo.state = NeedsRestore;
    worker.deviceInfo.serialNumber = Release::bootstrapSerialNumber;
    worker.deviceInfo.targetFx3Version = Release::versions.fx3;
    worker.deviceInfo.targetFpgaVersion = Release::versions.fpga;
    // Runs the worker directly, with no fault and no line recording.
    runToEnd(worker);

    QVERIFY(worker.succeeded);
    const QVector<Call> calls = Simulator::calls();
    // Index 1 is the open, after the listing. Index 3 is the FX3 write, after the clear.
    QCOMPARE(calls[1].serialNumber, booted.serialNumber);
    QCOMPARE(calls[3].op, Op::WriteFx3);
    QCOMPARE(calls[3].serialNumber, Release::bootstrapSerialNumber);
    const Device after = Simulator::device();
    QCOMPARE(after.fx3Store, releaseFx3);
    QCOMPARE(after.fpgaStore, releaseFpga);
    // After the restore, the device reports the written serial, normal mode and a cleared FPGA
    // status.
    QCOMPARE(after.serialNumber, Release::bootstrapSerialNumber);
    QCOMPARE(after.mode, Mode::Normal);
    QCOMPARE(after.fpgaStatus, 0);
}

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestWriteWorkers)
#include "tst_writeworkers.moc"
