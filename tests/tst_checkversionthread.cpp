/*
 * Tests the version-check worker against the device simulator. Each row of run_data describes a
 * simulated device and, optionally, the name of one library call made to fail. run resets the
 * simulator with that device, injects the fault, and runs the worker to its end. It then compares
 * the resulting state, the lines sent through updateText and the sequence of library calls made. A
 * separate test lists several devices and checks that the worker opens the simulator's own device.
 */
#include "releasenumbers.h"
#include "workersupport.h"

#include "checkversionthread.h"

#include <QtTest>

using namespace orvsim;
using namespace testsupport;

class TestCheckVersionThread : public QObject
{
    Q_OBJECT

private slots:
    void run_data();
    void run();
    void opensTheFirstOfSeveralDevices();
};

void TestCheckVersionThread::run_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("fx3");
    QTest::addColumn<int>("fpga");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("calls");

    // The call order of any run that reaches a device: list, open, both reads, then close.
    const QStringList fullRun = {"GetDeviceList", "OpenDevice", "GetFirmwareVersion", "GetFPGAStatus", "CloseDevice"};
    const QStringList failed = {"FPGA failed to load."};
    Device d;
    // A default Device reads as the typical firmware pair and Ready, and emits no text.
    QTest::newRow("typical firmware") << d << "" << int(Ready) << typicalFx3 << typicalFpga << QStringList() << fullRun;
    d.fx3Store = releaseFx3;
    // Status 2 turns the state into NeedsRestore and emits the single failure line; the FPGA
    // number expected is the release's pair for the release's FX3.
    d.fpgaStatus = 2;
    QTest::newRow("the release's firmware, FPGA failed") << d << "" << int(NeedsRestore) << releaseFx3 << releaseFpga << failed << fullRun;
    // Status 1 keeps the state Ready and emits nothing.
    d.fpgaStatus = 1;
    QTest::newRow("FPGA status 1 is not a failure") << d << "" << int(Ready) << releaseFx3 << releaseFpga << QStringList() << fullRun;
    d = Device();
    d.fx3Store = laterFx3;
    // A device of a later release keeps the number it reported.
    QTest::newRow("a later release's firmware") << d << "" << int(Ready) << laterFx3 << 0 << QStringList() << fullRun;
    // Reported FX3 number 1 gives 0 for both versions, unlike the later release above, which keeps
    // what it reported.
    d.fx3Store = 1;
    QTest::newRow("firmware 1") << d << "" << int(Ready) << 0 << 0 << QStringList() << fullRun;
    d = Device();
    // Without a device, only the list is asked for; the run stops there with NoDevice.
    d.present = false;
    QTest::newRow("no device") << d << "" << int(NoDevice) << 0 << 0 << QStringList() << QStringList({"GetDeviceList"});
    d = Device();
    // A device running only its boot loader is not opened either, and counts as NoDevice.
    d.mode = Mode::BootLoader;
    QTest::newRow("boot loader only") << d << "" << int(NoDevice) << 0 << 0 << QStringList() << QStringList({"GetDeviceList"});
    // When the open fails, no CloseDevice is expected, since there is no handle to close.
    QTest::newRow("open fails: no close") << Device() << "OpenDevice" << int(NoDevice) << 0 << 0 << QStringList()
                                          << QStringList({"GetDeviceList", "OpenDevice"});
    // A failing read leaves the preset 0: versions 0.0.0, and a status of 0.
    QTest::newRow("firmware read fails") << Device() << "GetFirmwareVersion" << int(Ready) << 0 << 0 << QStringList() << fullRun;
    d = Device();
    d.fpgaStatus = 2;
    // The preset status 2 is never read, so the state stays Ready and the failure line is not
    // emitted.
    QTest::newRow("status read fails") << d << "GetFPGAStatus" << int(Ready) << typicalFx3 << typicalFpga << QStringList() << fullRun;
    QTest::newRow("close fails, ignored") << Device() << "CloseDevice" << int(Ready) << typicalFx3 << typicalFpga << QStringList() << fullRun;
}

void TestCheckVersionThread::run()
{
    QFETCH(Device, device);
    QFETCH(QString, fault);
    QFETCH(int, state);
    Simulator::reset(device);
    injectFault(fault);

    CheckVersionThread worker;
    QSignalSpy spy(&worker, &CheckVersionThread::updateText);
    runToEnd(worker);

    QCOMPARE(int(worker.deviceInfo.state), state);
    QTEST(spiedLines(spy), "emitted");
    QTEST(Simulator::callNames(), "calls");
    // The version and serial fields are checked only on runs that reached a device.
    if (state != NoDevice) {
        QTEST(int(worker.deviceInfo.fx3Version), "fx3");
        QTEST(int(worker.deviceInfo.fpgaVersion), "fpga");
        QCOMPARE(worker.deviceInfo.targetFx3Version, Release::versions.fx3);
        QCOMPARE(worker.deviceInfo.targetFpgaVersion, Release::versions.fpga);
        QCOMPARE(worker.deviceInfo.serialNumber, device.serialNumber);
        const QVector<Call> calls = Simulator::calls();
        // The list call is given a count of 8.
        QCOMPARE(calls[0].count, 8);
        QCOMPARE(calls[1].serialNumber, device.serialNumber);
        // Both reads and the close, calls 2 to 4, use the handle that the open returned.
        for (int i = 2; i < 5; ++i)
            QCOMPARE(calls[i].handle, calls[1].handle);
    } else {
        // The fields other than state are not written on this path.
        QCOMPARE(worker.deviceInfo.serialNumber, 0);
        QCOMPARE(worker.deviceInfo.targetFx3Version, 0);
    }
    // Handles are all closed, except when the close itself was the failing call.
    QCOMPARE(Simulator::openHandles().isEmpty(), fault != "CloseDevice");
}

void TestCheckVersionThread::opensTheFirstOfSeveralDevices()
{
    Device d;
    // Two further serials are listed beside the default device; the worker must still end Ready
    // with the default device's serial and open only that one.
    d.otherSerialNumbers = {1111, 2222};
    Simulator::reset(d);
    CheckVersionThread worker;
    runToEnd(worker);
    QCOMPARE(int(worker.deviceInfo.state), int(Ready));
    QCOMPARE(worker.deviceInfo.serialNumber, d.serialNumber);
    QCOMPARE(Simulator::calls()[1].serialNumber, d.serialNumber);
}

QTEST_GUILESS_MAIN(TestCheckVersionThread)
#include "tst_checkversionthread.moc"
