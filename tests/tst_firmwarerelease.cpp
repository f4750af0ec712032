/*
 * Tests the firmware-release helpers. fpgaVersionFor maps a reported FX3 number to its table pair,
 * or to 0/0 when it is not in the table. versionText formats a version, and the image-path
 * builders make paths for a version pair. The tests also check DeviceInfo's zeroed defaults and
 * its size, and the verdict compareVersions gives for device versions against the release targets.
 */
#include "deviceinfo.h"
#include "firmwarerelease.h"

#include <QtTest>

#include <climits>

Q_DECLARE_METATYPE(VersionVerdict)

namespace {
constexpr VersionPair release = Release::versions;
constexpr VersionPair typical = Release::typicalDevice;
}

class TestFirmwareRelease : public QObject
{
    Q_OBJECT

private slots:
    void fpgaVersionForTable_data();
    void fpgaVersionForTable();
    void versionTextWritesFx3Twice_data();
    void versionTextWritesFx3Twice();
    void imagePathsAreRelativeToTheWorkingDirectory();
    void imagePathsStayBoundedForAnyVersion();
    void deviceInfoStartsAtZero();
    void verdict_data();
    void verdict();
};

void TestFirmwareRelease::fpgaVersionForTable_data()
{
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("fx3");
    QTest::addColumn<int>("fpga");
    // Each table row maps its own FX3 number back to itself and to that row's FPGA number.
    for (const VersionPair &row : Release::table)
        QTest::addRow("%d", int(row.fx3)) << int(row.fx3) << int(row.fx3) << int(row.fpga);
    QTest::newRow("the release") << int(release.fx3) << int(release.fx3) << int(release.fpga);
    // Two releases below, where a typical run starts.
    QTest::newRow("the typical device") << int(typical.fx3) << int(typical.fx3) << int(typical.fpga);
    // Any number not in the table, including 0, negative values and the int extremes, gives 0 for
    // both.
    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("below the table") << Release::table.front().fx3 - 1 << 0 << 0;
    QTest::newRow("above the table") << Release::table.back().fx3 + 1 << 0 << 0;
    QTest::newRow("negative") << -5 << 0 << 0;
    QTest::newRow("largest") << INT_MAX << 0 << 0;
    QTest::newRow("smallest") << INT_MIN << 0 << 0;
}

void TestFirmwareRelease::fpgaVersionForTable()
{
    QFETCH(int, reported);
    const VersionPair pair = fpgaVersionFor(reported);
    QTEST(int(pair.fx3), "fx3");
    QTEST(int(pair.fpga), "fpga");
}

void TestFirmwareRelease::versionTextWritesFx3Twice_data()
{
    QTest::addColumn<int>("fx3");
    QTest::addColumn<int>("fpga");
    QTest::addColumn<QString>("text");
    // The FX3 number is written twice and then the FPGA number: 3 and 5 give "3.3.5".
    QTest::newRow("one digit") << 3 << 5 << "3.3.5";
    QTest::newRow("unknown") << 0 << 0 << "0.0.0";
    QTest::newRow("two digits") << 12 << 34 << "12.12.34";
    // Negative numbers keep their sign in each place, giving "-1.-1.3".
    QTest::newRow("negative") << -1 << 3 << "-1.-1.3";
}

void TestFirmwareRelease::versionTextWritesFx3Twice()
{
    QFETCH(int, fx3);
    QFETCH(int, fpga);
    QTEST(versionText(fx3, fpga), "text");
}

void TestFirmwareRelease::imagePathsAreRelativeToTheWorkingDirectory()
{
    QCOMPARE(QString::fromStdString(fx3ImagePath(release)), QString("./firmware/ORV-Cypress-v%1.img").arg(release.fx3));
    QCOMPARE(QString::fromStdString(fpgaImagePath(release)), QString("./firmware/ORV-FPGA-v%1.rbf").arg(release.fpga));
    // Each builder takes only its own component's number.
    QCOMPARE(QString::fromStdString(fx3ImagePath({3, 100})), QString("./firmware/ORV-Cypress-v3.img"));
    QCOMPARE(QString::fromStdString(fpgaImagePath({100, 4})), QString("./firmware/ORV-FPGA-v4.rbf"));
    // rfind at position 0 is a prefix test: the path begins with "./", the release folder's name
    // and a slash.
    QVERIFY(fx3ImagePath(Release::versions).rfind("./" + Release::folderName().toStdString() + "/", 0) == 0);
}

void TestFirmwareRelease::imagePathsStayBoundedForAnyVersion()
{
    // The extremes print every digit and the sign, so the path length is bounded by the longest
    // int.
    QCOMPARE(QString::fromStdString(fx3ImagePath({INT_MIN, 0})), QString("./firmware/ORV-Cypress-v-2147483648.img"));
    QCOMPARE(QString::fromStdString(fpgaImagePath({0, INT_MAX})), QString("./firmware/ORV-FPGA-v2147483647.rbf"));
}

void TestFirmwareRelease::deviceInfoStartsAtZero()
{
    const DeviceInfo info;
    QCOMPARE(int(info.state), int(NoDevice));
    QCOMPARE(info.serialNumber, 0);
    QCOMPARE(info.fx3Version, 0);
    QCOMPARE(info.fpgaVersion, 0);
    QCOMPARE(info.targetFx3Version, 0);
    QCOMPARE(info.targetFpgaVersion, 0);
    // DeviceInfo holds exactly six 32-bit integers, with no further members or padding.
    QCOMPARE(sizeof(DeviceInfo), 6 * sizeof(int32_t));
}

void TestFirmwareRelease::verdict_data()
{
    QTest::addColumn<int>("fx3");
    QTest::addColumn<int>("fpga");
    QTest::addColumn<VersionVerdict>("expected");
    QTest::newRow("typical") << int(typical.fx3) << int(typical.fpga) << VersionVerdict::UpdateNeeded;
    // Versions 0/0 are treated as older than the release and need an update.
    QTest::newRow("unknown 0/0") << 0 << 0 << VersionVerdict::UpdateNeeded;
    QTest::newRow("current") << int(release.fx3) << int(release.fpga) << VersionVerdict::Current;
    // Any component above its target makes the device newer, even when the other component is
    // older, as the next two rows show.
    QTest::newRow("newer FX3") << release.fx3 + 1 << int(release.fpga) << VersionVerdict::DeviceNewer;
    QTest::newRow("newer FPGA") << int(release.fx3) << release.fpga + 1 << VersionVerdict::DeviceNewer;
    QTest::newRow("newer FX3, older FPGA") << release.fx3 + 1 << int(typical.fpga) << VersionVerdict::DeviceNewer;
    QTest::newRow("older FX3, newer FPGA") << release.fx3 - 1 << release.fpga + 1 << VersionVerdict::DeviceNewer;
    // One older component with none newer still needs an update.
    QTest::newRow("only FPGA older") << int(release.fx3) << release.fpga - 1 << VersionVerdict::UpdateNeeded;
    QTest::newRow("negative versions") << -1 << -1 << VersionVerdict::UpdateNeeded;
}

void TestFirmwareRelease::verdict()
{
    // Targets are set to the release so each row varies only the device's versions.
    DeviceInfo info;
    QFETCH(int, fx3);
    QFETCH(int, fpga);
    info.fx3Version = fx3;
    info.fpgaVersion = fpga;
    info.targetFx3Version = release.fx3;
    info.targetFpgaVersion = release.fpga;
    QTEST(compareVersions(info), "expected");
}

QTEST_APPLESS_MAIN(TestFirmwareRelease)
#include "tst_firmwarerelease.moc"
