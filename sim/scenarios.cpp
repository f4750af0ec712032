/*
 * Holds the fixed table of rehearsal scenarios and finds one by name. Each entry gives a name and
 * description, a setUp that turns the typical device into the scenario's or queues faults, the
 * button pressed after Check Versions, the log lines a good run shows, and a check of the device
 * afterwards. The table is a function-local static, so the pointers findScenario returns stay
 * valid for the rest of the process.
 */
#include "scenarios.h"

#include "firmwarerelease.h"

namespace orvsim {

namespace {

// True only when both stores hold the release's versions; an erased or older store in either one
// fails it.
bool holdsRelease(const Device &d)
{
    return d.fx3Store == Release::versions.fx3 && d.fpgaStore == Release::versions.fpga;
}

} // namespace

const QVector<Scenario> &scenarios()
{
    // These are built on every call, but only the first call's texts reach the table, since the
    // static below is initialized once.
    const QString updated = QStringLiteral("Firmware updated successfully.");
    const QString typical = QString::number(Release::typicalDevice.fx3);
    const QString release = QString::number(Release::versions.fx3);
    // In unplug-fpga the fault fires on the first WriteFPGA call and unplugs the device mid-write,
    // so the check expects it gone with its FPGA store erased.
    static const QVector<Scenario> all = {
        {QStringLiteral("typical"), QStringLiteral("firmware %1: Check Versions, then Update").arg(typical),
         [](Device &, QVector<Fault> &) {},
         QStringLiteral("Update"), {updated},
         [](const Device &d) { return holdsRelease(d); }},
        {QStringLiteral("up-to-date"), QStringLiteral("firmware %1: nothing to do").arg(release),
         [](Device &d, QVector<Fault> &) { d.fx3Store = Release::versions.fx3; d.fpgaStore = Release::versions.fpga; },
         QString(), {QStringLiteral("Firmware does not require update.")},
         [](const Device &d) { return holdsRelease(d); }},
        {QStringLiteral("fpga-failed"), QStringLiteral("the FPGA failed to load: Check Versions, then Restore"),
         [](Device &d, QVector<Fault> &) { d.fx3Store = Release::versions.fx3; d.fpgaStore = Release::versions.fpga; d.fpgaStatus = Release::fpgaLoadFailed; },
         QStringLiteral("Restore"), {QStringLiteral("FPGA failed to load."), updated},
         [](const Device &d) { return d.fpgaStatus == 0; }},
        {QStringLiteral("bootloader"), QStringLiteral("boot loader only: selection dialog, bootstrap, then Restore"),
         [](Device &d, QVector<Fault> &) { d.mode = Mode::BootLoader; d.fx3Store = erased; },
         QStringLiteral("Restore"), {QStringLiteral("Found serial %1").arg(Release::bootstrapSerialNumber), updated},
         [](const Device &d) { return d.mode == Mode::Normal && holdsRelease(d); }},
        {QStringLiteral("absent"), QStringLiteral("no device: selection dialog, and the bootstrap fails"),
         [](Device &d, QVector<Fault> &) { d.present = false; },
         QString(), {QStringLiteral("Failed to detect device.")},
         [](const Device &d) { return !d.present; }},
        {QStringLiteral("unplug-fpga"), QStringLiteral("firmware %1, unplugged during the FPGA write: the red result").arg(typical),
         [](Device &, QVector<Fault> &faults) { faults.append(Fault{Op::WriteFPGA, 1, ORV_NO_DEVICE, true}); },
         QStringLiteral("Update"), {QStringLiteral("Failed Writing"), QStringLiteral("Firmware updated unsuccessfully.")},
         [](const Device &d) { return !d.present && d.fpgaStore == erased; }},
    };
    return all;
}

const Scenario *findScenario(const QString &name)
{
    // Exact, case-sensitive match on the name; an unknown name gives null.
    for (const Scenario &scenario : scenarios()) {
        if (scenario.name == name)
            return &scenario;
    }
    return nullptr;
}

} // namespace orvsim
