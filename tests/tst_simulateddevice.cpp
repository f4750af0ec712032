/*
 * Drives the simulated device through the orv_api C functions in one process and reads the outcome
 * back through Simulator's accessors: the device record, open handles, pending faults and the call
 * log. The cases cover release image files, listing, opening and handles, erasing before a write,
 * preset, bootstrap, injected faults, unplugging, use from two threads and the state file. init
 * resets the simulator before every test, so each starts from the typical device with no handles,
 * faults or logged calls; the call-log test relies on that when it expects exactly five calls.
 * Images are built with makeImage or read from the release paths, and paths pass to the C
 * functions as local 8-bit strings.
 */
#include "firmwareimage.h"
#include "firmwarerelease.h"
#include "releasenumbers.h"
#include "simulator.h"

#include <orv_api.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

#include <thread>

using namespace orvsim;
using namespace testsupport;

namespace {

// Kept as QString and turned into local 8-bit bytes at each call; the call log compares its
// recorded path with these strings.
const QString fx3Release = QString::fromStdString(fx3ImagePath(Release::versions));
const QString fpgaRelease = QString::fromStdString(fpgaImagePath(Release::versions));

// Opens whatever serial the current device carries, so it still works after a write has changed
// the serial; gives -1 on failure.
int32_t openTypical()
{
    int32_t handle = -1;
    if (orvConfigNetOpenDevice(&handle, Simulator::device().serialNumber) != ORV_SUCCESS)
        return -1;
    return handle;
}

} // namespace

class TestSimulatedDevice : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void releaseFilesAreTheToolsImages();
    void refusedImages_data();
    void refusedImages();

    void apiVersionSaysSimulator();
    void listing_data();
    void listing();
    void listingHonoursCapacity();
    void openNeedsAListedDevice();
    void unknownAndClosedHandlesFail();
    void firmwareNumberIsTheFx3StoreVersion();

    void writeNeedsAClearedStore();
    void writeRefusesBadFilesAndKeepsStoreErased_data();
    void writeRefusesBadFilesAndKeepsStoreErased();
    void writeStoresImageVersionAndSerial();
    void presetReloads_data();
    void presetReloads();
    void bootstrap_data();
    void bootstrap();

    void injectedFailureOnNthCall();
    void unplugDuringWriteLeavesStoreErased_data();
    void unplugDuringWriteLeavesStoreErased();
    void unplugWhileAWriteTakesTime();
    void callLogRecordsArguments();
    void safeFromSeveralThreads();

    void stateFileCarriesTheDeviceToTheNextRun();
    void deviceWithoutProgramStartsInBootLoader();

private:
    QTemporaryDir dir;
};

void TestSimulatedDevice::init()
{
    Simulator::reset();
}

// Both release files must parse as valid with the right component and version. The FX3 file must
// equal, byte for byte, what makeImage builds for that version.
void TestSimulatedDevice::releaseFilesAreTheToolsImages()
{
    const ImageInfo fx3 = readImageFile(fx3Release);
    QVERIFY2(fx3.valid, qPrintable(fx3.error));
    QCOMPARE(fx3.component, Component::Fx3);
    QCOMPARE(fx3.version, Release::versions.fx3);
    const ImageInfo fpga = readImageFile(fpgaRelease);
    QVERIFY2(fpga.valid, qPrintable(fpga.error));
    QCOMPARE(fpga.component, Component::Fpga);
    QCOMPARE(fpga.version, Release::versions.fpga);

    QFile file(fx3Release);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), makeImage(Component::Fx3, Release::versions.fx3));
}

// Each row differs from a valid FPGA image in one way: too short, too long, a byte changed, a
// version edited without updating its checksum, or not an image at all. parseImage must reject all
// of them.
void TestSimulatedDevice::refusedImages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = makeImage(Component::Fpga, releaseFpga);
    QByteArray flipped = good;
    flipped[100] = char(flipped[100] ^ 1);
    QByteArray otherVersion = good;
    otherVersion[8] = char(releaseFpga + 1); // version field, with the old checksum
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("truncated") << good.left(good.size() - 1);
    QTest::newRow("header only") << good.left(16);
    QTest::newRow("one payload byte flipped") << flipped;
    QTest::newRow("version edited") << otherVersion;
    QTest::newRow("extra bytes") << good + QByteArray(1, 0);
    QTest::newRow("not an image") << QByteArray(4096, 'x');
}

void TestSimulatedDevice::refusedImages()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!parseImage(bytes).valid);
}

void TestSimulatedDevice::apiVersionSaysSimulator()
{
    QVERIFY(QString(orvGetAPIVersion()).contains("simulator"));
}

void TestSimulatedDevice::listing_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("bootLoader");
    QTest::addColumn<int>("expectedCount");
    // A device running only its boot loader is not listed, nor is an absent one; open then
    // succeeds exactly when the device was listed.
    QTest::newRow("normal") << true << false << 1;
    QTest::newRow("boot loader only") << true << true << 0;
    QTest::newRow("absent") << false << false << 0;
}

void TestSimulatedDevice::listing()
{
    QFETCH(bool, present);
    QFETCH(bool, bootLoader);
    Device d;
    d.present = present;
    d.mode = bootLoader ? Mode::BootLoader : Mode::Normal;
    Simulator::reset(d);

    int32_t serials[8] = {};
    int32_t count = 8;
    QCOMPARE(orvConfigNetGetDeviceList(serials, &count), ORV_SUCCESS);
    QTEST(int(count), "expectedCount");
    if (count == 1)
        QCOMPARE(serials[0], d.serialNumber);
    int32_t handle = -1;
    QCOMPARE(orvConfigNetOpenDevice(&handle, d.serialNumber) == ORV_SUCCESS, count == 1);
}

// The capacity passed in is 1 while three devices exist, counting the two other serials. The count
// comes back as 3, but only serials[0] is written, and serials[1] keeps its -7 sentinel.
void TestSimulatedDevice::listingHonoursCapacity()
{
    Device d;
    d.otherSerialNumbers = {111, 222};
    Simulator::reset(d);
    int32_t serials[2] = {-7, -7};
    int32_t count = 1;
    QCOMPARE(orvConfigNetGetDeviceList(serials, &count), ORV_SUCCESS);
    QCOMPARE(count, 3);
    QCOMPARE(serials[0], d.serialNumber);
    QCOMPARE(serials[1], -7);
    // Null array and count pointers are refused.
    QVERIFY(orvConfigNetGetDeviceList(nullptr, nullptr) != ORV_SUCCESS);
}

void TestSimulatedDevice::openNeedsAListedDevice()
{
    int32_t handle = -1;
    // serial + 1 is not listed: the open fails, leaves the out-value at -1 and records no handle.
    // A null out pointer fails too.
    QVERIFY(orvConfigNetOpenDevice(&handle, Simulator::device().serialNumber + 1) != ORV_SUCCESS);
    QCOMPARE(handle, -1);
    QVERIFY(Simulator::openHandles().isEmpty());
    QVERIFY(orvConfigNetOpenDevice(nullptr, Simulator::device().serialNumber) != ORV_SUCCESS);
}

void TestSimulatedDevice::unknownAndClosedHandlesFail()
{
    const int32_t handle = openTypical();
    QVERIFY(handle >= 0);
    QCOMPARE(orvConfigNetCloseDevice(handle), ORV_SUCCESS);
    int32_t value = 0;
    // A closed handle, -1 and a never-issued number must all fail for every handle call, and none
    // of the calls may touch the stores.
    for (int32_t h : {handle, int32_t(-1), int32_t(4711)}) {
        QVERIFY(orvConfigNetCloseDevice(h) != ORV_SUCCESS);
        QVERIFY(orvConfigNetGetFirmwareVersion(h, &value) != ORV_SUCCESS);
        QVERIFY(orvConfigNetGetFPGAStatus(h, &value) != ORV_SUCCESS);
        QVERIFY(orvConfigNetClearFx3(h) != ORV_SUCCESS);
        QVERIFY(orvConfigNetClearFPGA(h) != ORV_SUCCESS);
        QVERIFY(orvConfigNetPreset(h) != ORV_SUCCESS);
    }
    QCOMPARE(Simulator::device().fx3Store, typicalFx3);
    QCOMPARE(Simulator::device().fpgaStore, typicalFpga);
}

// The firmware number reported is the FX3 store's version (42 here), and the FPGA status is the
// device's fpgaStatus (2).
void TestSimulatedDevice::firmwareNumberIsTheFx3StoreVersion()
{
    Device d;
    d.fx3Store = 42;
    d.fpgaStatus = 2;
    Simulator::reset(d);
    const int32_t handle = openTypical();
    int32_t firmware = 0;
    int32_t status = 0;
    QCOMPARE(orvConfigNetGetFirmwareVersion(handle, &firmware), ORV_SUCCESS);
    QCOMPARE(orvConfigNetGetFPGAStatus(handle, &status), ORV_SUCCESS);
    QCOMPARE(firmware, 42);
    QCOMPARE(status, 2);
}

// Neither store was cleared, so both writes return ORV_NOT_ERASED and the typical contents stay.
void TestSimulatedDevice::writeNeedsAClearedStore()
{
    const int32_t handle = openTypical();
    const QByteArray fx3 = fx3Release.toLocal8Bit();
    const QByteArray fpga = fpgaRelease.toLocal8Bit();
    QCOMPARE(orvConfigNetWriteFx3(handle, fx3.constData(), 1), ORV_NOT_ERASED);
    QCOMPARE(orvConfigNetWriteFGPA(handle, fpga.constData()), ORV_NOT_ERASED);
    QCOMPARE(Simulator::device().fx3Store, typicalFx3);
    QCOMPARE(Simulator::device().fpgaStore, typicalFpga);
}

void TestSimulatedDevice::writeRefusesBadFilesAndKeepsStoreErased_data()
{
    QTest::addColumn<bool>("fx3Store");
    // A missing row writes no file, while the empty FX3 row writes a file of zero bytes. Images of
    // the other component, a truncated image and a byte raised at 5000 are all refused.
    QTest::addColumn<QByteArray>("contents"); // empty with "missing": no file
    QTest::addColumn<bool>("missing");
    QTest::newRow("FX3: missing") << true << QByteArray() << true;
    QTest::newRow("FX3: empty") << true << QByteArray() << false;
    QTest::newRow("FX3: truncated") << true << makeImage(Component::Fx3, releaseFx3).left(1000) << false;
    QTest::newRow("FX3: FPGA image") << true << makeImage(Component::Fpga, releaseFpga) << false;
    QTest::newRow("FPGA: missing") << false << QByteArray() << true;
    QTest::newRow("FPGA: FX3 image") << false << makeImage(Component::Fx3, releaseFx3) << false;
    QByteArray corrupt = makeImage(Component::Fpga, releaseFpga);
    corrupt[5000] = char(corrupt[5000] + 1);
    QTest::newRow("FPGA: corrupt") << false << corrupt << false;
}

void TestSimulatedDevice::writeRefusesBadFilesAndKeepsStoreErased()
{
    QFETCH(bool, fx3Store);
    QFETCH(QByteArray, contents);
    QFETCH(bool, missing);
    const QString path = dir.filePath(QString("image-%1").arg(QTest::currentDataTag()));
    if (!missing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    const QByteArray localPath = path.toLocal8Bit();
    const int32_t handle = openTypical();
    // The store is cleared first so the refusal comes from the file, not from ORV_NOT_ERASED. It
    // must stay erased after the failed write.
    if (fx3Store) {
        QCOMPARE(orvConfigNetClearFx3(handle), ORV_SUCCESS);
        QCOMPARE(orvConfigNetWriteFx3(handle, localPath.constData(), 1), ORV_BAD_IMAGE);
        QCOMPARE(Simulator::device().fx3Store, erased);
    } else {
        QCOMPARE(orvConfigNetClearFPGA(handle), ORV_SUCCESS);
        QCOMPARE(orvConfigNetWriteFGPA(handle, localPath.constData()), ORV_BAD_IMAGE);
        QCOMPARE(Simulator::device().fpgaStore, erased);
    }
}

void TestSimulatedDevice::writeStoresImageVersionAndSerial()
{
    // A version-3 FX3 image, distinct from the release version. After the write, the store holds
    // the image's version, and the serial argument becomes the device's serial number.
    const QString other = dir.filePath("ORV-Cypress-v3.img");
    QFile file(other);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(makeImage(Component::Fx3, 3));
    file.close();

    const int32_t handle = openTypical();
    const QByteArray path = other.toLocal8Bit();
    QCOMPARE(orvConfigNetClearFx3(handle), ORV_SUCCESS);
    QCOMPARE(Simulator::device().fx3Store, erased);
    QCOMPARE(orvConfigNetWriteFx3(handle, path.constData(), 25203003), ORV_SUCCESS);
    QCOMPARE(Simulator::device().fx3Store, 3);
    QCOMPARE(Simulator::device().serialNumber, 25203003);
}

void TestSimulatedDevice::presetReloads_data()
{
    QTest::addColumn<int>("fx3Store");
    QTest::addColumn<int>("fpgaStore");
    QTest::addColumn<int>("fpgaStatus");
    QTest::addColumn<bool>("listed");
    // The device starts with FPGA status 2. After preset, the status reads 0 with an FPGA image in
    // store and 2 with the FPGA store erased. The device is listed only while the FX3 store holds
    // an image.
    QTest::newRow("both valid") << releaseFx3 << releaseFpga << 0 << true;
    QTest::newRow("FPGA erased") << releaseFx3 << int(erased) << 2 << true;
    QTest::newRow("FX3 erased") << int(erased) << releaseFpga << 0 << false;
}

void TestSimulatedDevice::presetReloads()
{
    QFETCH(int, fx3Store);
    QFETCH(int, fpgaStore);
    Device d;
    d.fpgaStatus = 2;
    Simulator::reset(d);
    // The handle is opened before the stores are changed behind it with setDevice.
    const int32_t handle = openTypical();
    Device changed = Simulator::device();
    changed.fx3Store = fx3Store;
    changed.fpgaStore = fpgaStore;
    Simulator::setDevice(changed);

    QCOMPARE(orvConfigNetPreset(handle), ORV_SUCCESS);
    QTEST(int(Simulator::device().fpgaStatus), "fpgaStatus");
    int32_t serials[8] = {};
    int32_t count = 8;
    // The status is not checked; only the count shows whether the device is listed.
    orvConfigNetGetDeviceList(serials, &count);
    QTEST(count == 1, "listed");
}

void TestSimulatedDevice::bootstrap_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("bootLoader");
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("status");
    // Only a present boot-loader device given the FX3 image succeeds. The FPGA image or a missing
    // file gives ORV_BAD_IMAGE, and an absent device or one running normally gives ORV_NO_DEVICE.
    QTest::newRow("boot loader, release image") << true << true << fx3Release << int(ORV_SUCCESS);
    QTest::newRow("boot loader, FPGA image") << true << true << fpgaRelease << int(ORV_BAD_IMAGE);
    QTest::newRow("boot loader, no file") << true << true << "./firmware/none.img" << int(ORV_BAD_IMAGE);
    QTest::newRow("absent") << false << true << fx3Release << int(ORV_NO_DEVICE);
    QTest::newRow("running normally") << true << false << fx3Release << int(ORV_NO_DEVICE);
}

void TestSimulatedDevice::bootstrap()
{
    QFETCH(bool, present);
    QFETCH(bool, bootLoader);
    QFETCH(QString, image);
    QFETCH(int, status);
    Device d;
    d.present = present;
    d.mode = bootLoader ? Mode::BootLoader : Mode::Normal;
    d.fx3Store = bootLoader ? erased : typicalFx3;
    Simulator::reset(d);

    int32_t handle = -1;
    const QByteArray path = image.toLocal8Bit();
    QCOMPARE(int(orvConfigNetBootstrapDevice(&handle, path.constData())), status);
    int32_t serials[8] = {};
    int32_t count = 8;
    orvConfigNetGetDeviceList(serials, &count);
    // Listed afterwards only when bootstrap succeeded or the device already ran normally: "absent"
    // gives 0, "running normally" gives 1.
    QCOMPARE(count, status == ORV_SUCCESS || (present && !bootLoader) ? 1 : 0);
    QCOMPARE(handle >= 0, status == ORV_SUCCESS);
    if (status == ORV_SUCCESS) {
        QCOMPARE(orvConfigNetCloseDevice(handle), ORV_SUCCESS);
        // Running from RAM: the store still holds nothing.
        QCOMPARE(Simulator::device().fx3Store, d.fx3Store);
    }
}

void TestSimulatedDevice::injectedFailureOnNthCall()
{
    // With 2 as the last argument, the first ClearFPGA succeeds and the fault stays pending, the
    // second returns 77, and the third succeeds with no fault left, so a fault fires once.
    Simulator::failCall(Op::ClearFPGA, ORVStatus(77), 2);
    const int32_t handle = openTypical();
    QCOMPARE(orvConfigNetClearFPGA(handle), ORV_SUCCESS);
    QCOMPARE(Simulator::pendingFaults().size(), 1);
    QCOMPARE(int(orvConfigNetClearFPGA(handle)), 77);
    QCOMPARE(orvConfigNetClearFPGA(handle), ORV_SUCCESS);
    QVERIFY(Simulator::pendingFaults().isEmpty());

    // A failing call changes nothing, out-values included.
    Simulator::reset();
    // With no count, the fault hits the next call: the first open fails and h stays -1.
    Simulator::failCall(Op::OpenDevice, ORV_ERROR);
    int32_t h = -1;
    QCOMPARE(orvConfigNetOpenDevice(&h, Simulator::device().serialNumber), ORV_ERROR);
    QCOMPARE(h, -1);
    Simulator::failCall(Op::ClearFx3, ORV_ERROR);
    // openTypical succeeds because only ClearFx3 is set to fail; the FX3 store keeping its typical
    // version shows the failed clear erased nothing.
    QCOMPARE(orvConfigNetClearFx3(openTypical()), ORV_ERROR);
    QCOMPARE(Simulator::device().fx3Store, typicalFx3);
}

void TestSimulatedDevice::unplugDuringWriteLeavesStoreErased_data()
{
    QTest::addColumn<bool>("fx3Store");
    QTest::addColumn<int>("writeMs");
    QTest::newRow("FX3, instant write") << true << 0;
    QTest::newRow("FPGA, instant write") << false << 0;
    QTest::newRow("FPGA, write taking time") << false << 60;
}

void TestSimulatedDevice::unplugDuringWriteLeavesStoreErased()
{
    QFETCH(bool, fx3Store);
    QFETCH(int, writeMs);
    Device d;
    // Both write times are set, so only the store picked by the row matters.
    d.fx3WriteMs = d.fpgaWriteMs = writeMs;
    Simulator::reset(d);
    // The write of the chosen store unplugs the device: it returns ORV_NO_DEVICE, that store stays
    // erased and the other keeps its contents. The device is then absent, all handles are dropped
    // and the old handle no longer works.
    Simulator::unplugAt(fx3Store ? Op::WriteFx3 : Op::WriteFPGA);
    const int32_t handle = openTypical();
    const QByteArray fx3 = fx3Release.toLocal8Bit();
    const QByteArray fpga = fpgaRelease.toLocal8Bit();
    QElapsedTimer timer;
    timer.start();
    if (fx3Store) {
        QCOMPARE(orvConfigNetClearFx3(handle), ORV_SUCCESS);
        QCOMPARE(orvConfigNetWriteFx3(handle, fx3.constData(), 1), ORV_NO_DEVICE);
        QCOMPARE(Simulator::device().fx3Store, erased);
        QCOMPARE(Simulator::device().fpgaStore, typicalFpga);
    } else {
        QCOMPARE(orvConfigNetClearFPGA(handle), ORV_SUCCESS);
        QCOMPARE(orvConfigNetWriteFGPA(handle, fpga.constData()), ORV_NO_DEVICE);
        QCOMPARE(Simulator::device().fpgaStore, erased);
        QCOMPARE(Simulator::device().fx3Store, typicalFx3);
    }
    // With 60 ms the call must take at least 30 ms, so the write time is spent before the unplug;
    // with 0 ms the check always holds.
    QVERIFY(timer.elapsed() >= writeMs / 2);
    QVERIFY(!Simulator::device().present);
    QVERIFY(Simulator::openHandles().isEmpty());
    QVERIFY(orvConfigNetPreset(handle) != ORV_SUCCESS);
}

void TestSimulatedDevice::unplugWhileAWriteTakesTime()
{
    Device d;
    // 5000 ms is far longer than the 1000 ms allowed below, so the write can end in time only if
    // the unplug cuts it short.
    d.fpgaWriteMs = 5000;
    Simulator::reset(d);
    const int32_t handle = openTypical();
    QCOMPARE(orvConfigNetClearFPGA(handle), ORV_SUCCESS);
    const QByteArray fpga = fpgaRelease.toLocal8Bit();
    // The lambda captures handle and fpga by reference, so the test must wait for the future
    // before they go out of scope.
    QFuture<ORVStatus> write = QtConcurrent::run([&] { return orvConfigNetWriteFGPA(handle, fpga.constData()); });
    // Unplugged once the write has begun, however late its thread starts.
    QTRY_VERIFY(Simulator::describe().contains("FPGA store:  erased, being written"));
    QVERIFY(write.isRunning());
    // The device can be looked at while it writes.
    QVERIFY(Simulator::device().present);
    Simulator::unplugNow();
    QTRY_VERIFY_WITH_TIMEOUT(write.isFinished(), 1000);
    QCOMPARE(write.result(), ORV_NO_DEVICE);
    QCOMPARE(Simulator::device().fpgaStore, erased);
}

// Each API call is logged in order with its arguments: the capacity of 8 passed to the listing,
// the serial and the handle returned for the open, and the path, serial, handle and status for
// WriteFx3. The open's serial is the one the listing returned in serials[0].
void TestSimulatedDevice::callLogRecordsArguments()
{
    int32_t serials[8] = {};
    int32_t count = 8;
    orvConfigNetGetDeviceList(serials, &count);
    const int32_t handle = openTypical();
    orvConfigNetClearFx3(handle);
    const QByteArray fx3 = fx3Release.toLocal8Bit();
    orvConfigNetWriteFx3(handle, fx3.constData(), 25203003);
    orvConfigNetCloseDevice(handle);

    const QVector<Call> calls = Simulator::calls();
    QCOMPARE(Simulator::callNames(), QStringList({"GetDeviceList", "OpenDevice", "ClearFx3", "WriteFx3", "CloseDevice"}));
    QCOMPARE(calls[0].count, 8);
    QCOMPARE(calls[1].serialNumber, serials[0]);
    QCOMPARE(calls[1].handle, handle);
    QCOMPARE(calls[3].path, fx3Release);
    QCOMPARE(calls[3].serialNumber, 25203003);
    QCOMPARE(calls[3].handle, handle);
    QCOMPARE(calls[3].status, ORV_SUCCESS);
    QCOMPARE(calls[4].handle, handle);
    QVERIFY(calls[3].toString().contains(fx3Release));
}

// Two threads each read the firmware number 2000 times through one handle, and every read must
// succeed with the typical version. The log must hold 4001 calls, one open plus 2 × 2000 reads, so
// no call is lost.
void TestSimulatedDevice::safeFromSeveralThreads()
{
    const int32_t handle = openTypical();
    auto reader = [handle] {
        int bad = 0;
        for (int i = 0; i < 2000; ++i) {
            int32_t firmware = 0;
            if (orvConfigNetGetFirmwareVersion(handle, &firmware) != ORV_SUCCESS || firmware != typicalFx3)
                ++bad;
        }
        return bad;
    };
    QFuture<int> a = QtConcurrent::run(reader);
    QFuture<int> b = QtConcurrent::run(reader);
    QCOMPARE(a.result() + b.result(), 0);
    QCOMPARE(Simulator::calls().size(), 4001);
}

void TestSimulatedDevice::stateFileCarriesTheDeviceToTheNextRun()
{
    // The file exists at once and starts as the typical device, whose FX3 write takes time;
    // setting both write times to 0 makes the write instant.
    const QString path = dir.filePath("state.json");
    QVERIFY(Simulator::usePersistentState(path));
    QVERIFY(QFile::exists(path));
    QCOMPARE(Simulator::device().fx3Store, typicalFx3);
    QVERIFY(Simulator::device().fx3WriteMs > 0);

    Device quick = Simulator::device();
    quick.fx3WriteMs = quick.fpgaWriteMs = 0;
    Simulator::setDevice(quick);
    const int32_t handle = openTypical();
    orvConfigNetClearFx3(handle);
    const QByteArray fx3 = fx3Release.toLocal8Bit();
    QCOMPARE(orvConfigNetWriteFx3(handle, fx3.constData(), 25203003), ORV_SUCCESS);
    Simulator::failCall(Op::ClearFPGA, ORVStatus(9));
    QVERIFY(Simulator::saveState(path));

    // The next run: handles are gone, the store and the fault stay.
    Simulator::reset();
    QVERIFY(Simulator::usePersistentState(path));
    QCOMPARE(Simulator::device().fx3Store, releaseFx3);
    QCOMPARE(Simulator::device().serialNumber, 25203003);
    QVERIFY(Simulator::openHandles().isEmpty());
    QCOMPARE(Simulator::pendingFaults().size(), 1);
    QCOMPARE(int(Simulator::pendingFaults()[0].status), 9);

    // A damaged file is left as it is for its owner to mend.
    QFile garbage(path);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("{ not json");
    garbage.close();
    // Loading the damaged file fails, and the file keeps its bytes afterwards.
    QVERIFY(!Simulator::usePersistentState(path));
    QVERIFY(garbage.open(QIODevice::ReadOnly));
    QCOMPARE(garbage.readAll(), QByteArray("{ not json"));
}

void TestSimulatedDevice::deviceWithoutProgramStartsInBootLoader()
{
    const QString path = dir.filePath("interrupted.json");
    QVERIFY(Simulator::usePersistentState(path));
    Device d = Simulator::device();
    d.fx3WriteMs = 0;
    Simulator::setDevice(d);
    // The unplug during the FX3 write leaves the store erased, and through the state file that
    // outcome carries to the next load.
    Simulator::unplugAt(Op::WriteFx3);
    const int32_t handle = openTypical();
    orvConfigNetClearFx3(handle);
    const QByteArray fx3 = fx3Release.toLocal8Bit();
    QCOMPARE(orvConfigNetWriteFx3(handle, fx3.constData(), 1), ORV_NO_DEVICE);

    // Plugged in again for the next run: only the boot loader runs.
    QVERIFY(Simulator::usePersistentState(path));
    d = Simulator::device();
    d.present = true;
    Simulator::setDevice(d);
    QVERIFY(Simulator::saveState(path));
    QVERIFY(Simulator::usePersistentState(path));
    QCOMPARE(Simulator::device().mode, Mode::BootLoader);
    int32_t serials[8] = {};
    int32_t count = 8;
    orvConfigNetGetDeviceList(serials, &count);
    QCOMPARE(count, 0);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestSimulatedDevice)
#include "tst_simulateddevice.moc"
