// Shows and sets up the simulated ORV1600 that real runs of the updater see.

#include "firmwarerelease.h"
#include "platform.h"
#include "scenarios.h"
#include "simulator.h"
#include "statefile.h"
#include "systemnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace orvsim;

namespace {

using Change = std::function<void(Device &, QVector<Fault> &)>;

// The firmware numbers of the release's table, as "2, 3, ...".
QString tableFirmware()
{
    QStringList numbers;
    // Only numbers below 1000 are probed. A number counts as in the table when fpgaVersionFor
    // hands back an entry whose fx3 is that same number; 0 is left out even if it matches.
    for (int32_t firmware = 0; firmware < 1000; ++firmware) {
        if (fpgaVersionFor(firmware).fx3 == firmware && firmware != 0)
            numbers << QString::number(firmware);
    }
    return numbers.join(QStringLiteral(", "));
}

int usage()
{
    // The help goes to stderr, and the 2 returned becomes main's exit status for any command it
    // cannot take.
    std::fprintf(stderr,
        "usage: orv-sim show\n"
        "       orv-sim reset\n"
        "       orv-sim scenario NAME\n"
        "       orv-sim set KEY=VALUE ...\n"
        "       orv-sim prepare\n"
        "\n"
        "reset gives the typical device: firmware %d, FPGA loaded.\n"
        "set and scenario mark the device as set up on purpose; prepare, which make run\n"
        "does first, keeps such a device once (and clears the mark), leaves one that a\n"
        "running program has open, and otherwise gives the typical device.\n"
        "scenario NAME gives the typical device set up for one of these runs:\n",
        int(Release::typicalDevice.fx3));
    // One line per scenario, with its name padded to 12 columns.
    for (const Scenario &scenario : scenarios())
        std::fprintf(stderr, "  %-12s %s\n", qPrintable(scenario.name), qPrintable(scenario.description));
    // Fills in the table's firmware numbers, maxWriteMs, what ORV_SIM_STATE holds now and the
    // state path in use.
    std::fprintf(stderr,
        "keys:\n"
        "  firmware=N|erased      the FX3 program in the device's store, running (N any\n"
        "                         32-bit integer but -2147483648). For a firmware of the\n"
        "                         release's table (%s) the FPGA store gets the\n"
        "                         configuration that goes with it, loaded; any other\n"
        "                         number leaves the FPGA as it is. fpga-image=, fpga= and\n"
        "                         bootloader= in the same command have the last word\n"
        "  fpga-image=N|erased    the FPGA configuration in the device's store\n"
        "  fpga=loaded|failed     the FPGA load status (failed reports status 2)\n"
        "  bootloader=yes|no      the device runs only its boot loader\n"
        "  absent=yes|no          the device is unplugged (no: plugged in again)\n"
        "  serial=N               the device's serial number\n"
        "  fail=OP:STATUS[@N]     the next (or Nth) call of OP returns STATUS (1 or more)\n"
        "  unplug=fx3-write|fpga-write|OP[@N]\n"
        "                         unplug the device during the next FX3 or FPGA write,\n"
        "                         or at the next (or Nth) call of OP\n"
        "  fx3-write-ms=N, fpga-write-ms=N\n"
        "                         how long each write takes, 0 to %d\n"
        "  faults=none            drop every pending fault\n"
        "OP is one of GetDeviceList OpenDevice CloseDevice GetFirmwareVersion\n"
        "GetFPGAStatus ClearFx3 WriteFx3 ClearFPGA WriteFPGA Preset Bootstrap.\n"
        "The state is kept in %s, by default %s.\n",
        qPrintable(tableFirmware()), maxWriteMs, qPrintable(environmentVariable(QStringLiteral("ORV_SIM_STATE"))),
        qPrintable(QDir::toNativeSeparators(Simulator::statePath())));
    return 2;
}

// orv-sim carries its own copy of the simulated device; what it sets up is
// what the simulated library beside it reads. Beside any other library (the
// maker's, copied over it) there is no simulated device to set up. The
// library is read, not called: any call of the simulated device acts on the
// state file.
bool besideSimulatedDevice()
{
    // The library file beside the executable is only read here, never loaded. A missing file
    // counts as the simulated one; a file that cannot be opened falls through to the refusal.
    QFile library(QCoreApplication::applicationDirPath() + QLatin1Char('/') + deviceLibraryFileName());
    // The simulated device's version text, as orvGetAPIVersion gives it.
    if (!library.exists() || (library.open(QIODevice::ReadOnly) && library.readAll().contains("-simulator (")))
        return true;
    std::fprintf(stderr, "orv-sim: %s is not the simulated device (the maker's library?); orv-sim sets up only the "
                         "simulated device\n",
                 qPrintable(QDir::toNativeSeparators(library.fileName())));
    return false;
}

bool parseYes(const QString &value, bool *yes)
{
    // Only these exact lower-case spellings are taken; on anything else *yes is left as it was and
    // false is returned.
    if (value == QLatin1String("yes") || value == QLatin1String("1") || value == QLatin1String("true")) {
        *yes = true;
        return true;
    }
    if (value == QLatin1String("no") || value == QLatin1String("0") || value == QLatin1String("false")) {
        *yes = false;
        return true;
    }
    return false;
}

// A version, or erased; the one number that stands for erased is refused.
bool parseStore(const QString &value, int32_t *store)
{
    // "erased" maps to the erased value itself; typing that same value as a number is refused, so
    // only the word can mean erased.
    if (value == QLatin1String("erased")) {
        *store = erased;
        return true;
    }
    bool ok = false;
    // toInt fails on text and on numbers out of int's range, and either way the value is refused.
    const int number = value.toInt(&ok);
    if (!ok || number == erased)
        return false;
    *store = number;
    return true;
}

bool parseNumber(const QString &value, int min, int max, int *number)
{
    // *number is written even when the text is refused; callers use it only when true comes back.
    // Both bounds are inclusive.
    bool ok = false;
    *number = value.toInt(&ok);
    return ok && *number >= min && *number <= max;
}

// "OP[@N]" into the operation and the call count.
bool parseOpCall(const QString &text, Op *op, int *nth)
{
    // "WriteFx3@3" gives WriteFx3 and call 3, and "WriteFx3" gives call 1. "WriteFx3@0", a second
    // '@' or an unknown operation is refused.
    const QStringList parts = text.split(QLatin1Char('@'));
    if (parts.size() > 2 || !opFromName(parts[0], op))
        return false;
    *nth = 1;
    return parts.size() == 1 || parseNumber(parts[1], 1, INT32_MAX, nth);
}

// What KEY=VALUE does to the device, or false when it is not understood.
// keys holds every key of the command, for firmware's last word.
bool parse(const QString &key, const QString &value, const QStringList &keys, Change *change)
{
    // These values only give the lambdas below something defined to capture; each branch
    // overwrites what it uses.
    bool yes = false;
    int number = 0;
    int32_t store = 0;
    Op op = Op::OpenDevice;
    int nth = 1;
    if (key == QLatin1String("firmware") && parseStore(value, &store)) {
        // A firmware outside the table gets an fx3 of 0 back, so it leaves the FPGA alone.
        const bool table = fpgaVersionFor(store).fx3 != 0;
        const int32_t fpga = fpgaVersionFor(store).fpga;
        // These look at every key of the command, not only later ones, so "fpga=failed firmware=7"
        // still ends with the FPGA failed whatever the order.
        const bool setsImage = !keys.contains(QStringLiteral("fpga-image"));
        const bool setsStatus = !keys.contains(QStringLiteral("fpga"));
        const bool setsMode = !keys.contains(QStringLiteral("bootloader"));
        *change = [=](Device &d, QVector<Fault> &) {
            // The lambda captures by value because it runs later, inside Simulator::edit, once
            // every pair has parsed.
            d.fx3Store = store;
            // Without a valid program only the boot loader can run.
            if (store == erased)
                d.mode = Mode::BootLoader;
            else if (setsMode)
                d.mode = Mode::Normal;
            // Only for table firmware does the FPGA store follow the program, and only when
            // fpga-image= is absent from the command.
            if (table && setsImage)
                d.fpgaStore = fpga;
            // Status 0 is what fpga=loaded sets, so the matching configuration reads as loaded.
            if (table && setsStatus)
                d.fpgaStatus = 0;
        };
        return true;
    }
    // Erasing the FPGA store also marks the load as failed; any other version leaves the status as
    // it was.
    if (key == QLatin1String("fpga-image") && parseStore(value, &store)) {
        *change = [=](Device &d, QVector<Fault> &) {
            d.fpgaStore = store;
            if (store == erased)
                d.fpgaStatus = Release::fpgaLoadFailed;
        };
        return true;
    }
    if (key == QLatin1String("fpga") && (value == QLatin1String("loaded") || value == QLatin1String("failed"))) {
        // failed maps to the release's load-failed status, and loaded maps to 0.
        const int32_t status = value == QLatin1String("failed") ? Release::fpgaLoadFailed : 0;
        *change = [=](Device &d, QVector<Fault> &) { d.fpgaStatus = status; };
        return true;
    }
    if (key == QLatin1String("bootloader") && parseYes(value, &yes)) {
        *change = [=](Device &d, QVector<Fault> &) { d.mode = yes ? Mode::BootLoader : Mode::Normal; };
        return true;
    }
    // absent=yes clears present, and absent=no sets it again.
    if (key == QLatin1String("absent") && parseYes(value, &yes)) {
        *change = [=](Device &d, QVector<Fault> &) { d.present = !yes; };
        return true;
    }
    // Any int is taken as a serial, negative numbers included.
    if (key == QLatin1String("serial") && parseNumber(value, INT32_MIN, INT32_MAX, &number)) {
        *change = [=](Device &d, QVector<Fault> &) { d.serialNumber = number; };
        return true;
    }
    // Write times are bounded from 0 to maxWriteMs, both inclusive.
    if (key == QLatin1String("fx3-write-ms") && parseNumber(value, 0, maxWriteMs, &number)) {
        *change = [=](Device &d, QVector<Fault> &) { d.fx3WriteMs = number; };
        return true;
    }
    if (key == QLatin1String("fpga-write-ms") && parseNumber(value, 0, maxWriteMs, &number)) {
        *change = [=](Device &d, QVector<Fault> &) { d.fpgaWriteMs = number; };
        return true;
    }
    // "WriteFx3:5@2" splits into "WriteFx3" and "5@2", giving status 5 on the second WriteFx3
    // call. A status of 0, a second ':' or a second '@' is refused.
    if (key == QLatin1String("fail")) {
        // OP:STATUS[@N]
        const QStringList opAndRest = value.split(QLatin1Char(':'));
        if (opAndRest.size() != 2 || !opFromName(opAndRest[0], &op))
            return false;
        const QStringList statusAndCall = opAndRest[1].split(QLatin1Char('@'));
        int status = 0;
        if (statusAndCall.size() > 2 || !parseNumber(statusAndCall[0], 1, INT32_MAX, &status))
            return false;
        if (statusAndCall.size() == 2 && !parseNumber(statusAndCall[1], 1, INT32_MAX, &nth))
            return false;
        *change = [=](Device &, QVector<Fault> &faults) { faults.append(Fault{op, nth, ORVStatus(status), false}); };
        return true;
    }
    if (key == QLatin1String("unplug")) {
        // The two write names are shorthands for the next WriteFx3 or WriteFPGA call. The fault is
        // queued with ORV_NO_DEVICE and its unplug flag set.
        if (value == QLatin1String("fx3-write"))
            op = Op::WriteFx3;
        else if (value == QLatin1String("fpga-write"))
            op = Op::WriteFPGA;
        else if (!parseOpCall(value, &op, &nth))
            return false;
        *change = [=](Device &, QVector<Fault> &faults) { faults.append(Fault{op, nth, ORV_NO_DEVICE, true}); };
        return true;
    }
    // Only "none" is taken as a value here; it clears the queued faults, including those added
    // earlier in the same command.
    if (key == QLatin1String("faults") && value == QLatin1String("none")) {
        *change = [](Device &, QVector<Fault> &faults) { faults.clear(); };
        return true;
    }
    // Reached for an unknown key, or for a known key whose value did not parse.
    return false;
}

// Marks the device in the state file as set up on purpose, or clears the
// mark; the simulated device keeps it through every call.
bool markArranged(const QString &path, bool arranged)
{
    StateFile file;
    Shared shared;
    // The mark is changed in the stored state, with no device rebuilt. The file is closed on every
    // path, and the return is true only when both load and save succeeded.
    QString problem = file.load(path, Access::ReadWrite, &shared);
    if (problem.isEmpty()) {
        shared.arranged = arranged;
        problem = file.save(shared);
    }
    file.close();
    if (!problem.isEmpty())
        std::fprintf(stderr, "orv-sim: %s\n", qPrintable(problem));
    return problem.isEmpty();
}

// What make run starts from: the device as it was set up on purpose, once;
// a device some running program has open, as it is; else the typical one.
bool prepare(const QString &path, const char **kept)
{
    StateFile file;
    Shared shared;
    // Read-only and closed at once: only the open handles and the mark are needed to decide.
    const QString problem = file.load(path, Access::ReadOnly, &shared);
    file.close();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "orv-sim: %s\n", qPrintable(problem));
        return false;
    }
    // The device counts as in use when any recorded handle belongs to a process still running;
    // then nothing is written.
    const bool inUse = std::any_of(shared.handles.begin(), shared.handles.end(),
                                   [](const Holder &h) { return isRunning(h.owner); });
    if (inUse) {
        *kept = "kept as it is: a running program has it open";
        return true;
    }
    if (shared.arranged) {
        *kept = "kept once, as orv-sim set it up; the next make run starts from the typical device";
        // Clearing the mark is what makes this keep happen once: the next prepare finds it unset
        // and goes on to the typical device.
        return markArranged(path, false);
    }
    *kept = "the typical device";
    // The typical device is written to the state file and then read back, so what main prints is
    // what was stored.
    Simulator::reset(Device::typical());
    return Simulator::saveState(path) && Simulator::usePersistentState(path, Access::ReadOnly);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The check comes before the arguments are read, so even the usage text is refused beside
    // another library.
    if (!besideSimulatedDevice())
        return 1;
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();

    // The library says on stderr what is wrong with the state file.
    const QString path = Simulator::statePath();
    const QString &command = args[0];
    // show only loads the state; the shared printing at the end does the rest.
    if (command == QLatin1String("show") && args.size() == 1) {
        if (!Simulator::usePersistentState(path, Access::ReadOnly))
            return 1;
    } else if ((command == QLatin1String("reset") && args.size() == 1)
               || (command == QLatin1String("scenario") && args.size() == 2)) {
        // reset is the typical scenario.
        const Scenario *scenario = findScenario(args.value(1, QStringLiteral("typical")));
        if (!scenario) {
            std::fprintf(stderr, "orv-sim: no scenario %s\n", qPrintable(args[1]));
            return usage();
        }
        // Each scenario is applied on top of a fresh typical device, never on the state already
        // stored.
        Simulator::reset(Device::typical());
        Simulator::edit(scenario->setUp);
        if (!Simulator::saveState(path) || !Simulator::usePersistentState(path, Access::ReadOnly))
            return 1;
        // Only scenario sets the mark, so make run keeps it once; reset sets no mark here.
        if (command == QLatin1String("scenario") && !markArranged(path, true))
            return 1;
    } else if (command == QLatin1String("set") && args.size() > 1) {
        QStringList keys;
        // All keys are gathered before any pair is parsed, so firmware= can see the keys that
        // override it. A pair with no '=' gives the whole pair as its key.
        for (const QString &pair : args.mid(1))
            keys << pair.section(QLatin1Char('='), 0, 0);
        QVector<Change> changes;
        for (const QString &pair : args.mid(1)) {
            const int eq = pair.indexOf(QLatin1Char('='));
            Change change;
            // eq below 1 catches both a missing '=' (-1) and an empty key (0). The value is
            // everything after the first '='. One bad pair stops the command before anything is
            // written.
            if (eq < 1 || !parse(pair.left(eq), pair.mid(eq + 1), keys, &change)) {
                std::fprintf(stderr, "orv-sim: cannot set %s\n", qPrintable(pair));
                return usage();
            }
            changes << change;
        }
        // All changes are applied in command order within one edit, and the mark is set only if
        // that edit succeeded.
        const bool applied = Simulator::usePersistentState(path) && Simulator::edit([&](Device &d, QVector<Fault> &faults) {
            for (const Change &change : changes)
                change(d, faults);
        });
        if (!applied || !markArranged(path, true))
            return 1;
    } else if (command == QLatin1String("prepare") && args.size() == 1) {
        const char *kept = "";
        if (!prepare(path, &kept) || !Simulator::usePersistentState(path, Access::ReadOnly))
            return 1;
        std::printf("make run:    %s\n", kept);
    } else {
        return usage();
    }

    const QString file = QDir::toNativeSeparators(path);
    // Each command that gets this far ends with the same report: where the state lives, and the
    // device as the simulator describes it.
    if (Simulator::stateFileExists())
        std::printf("state file:  %s\n", qPrintable(file));
    else
        std::printf("state file:  %s (none yet; the first run makes it with this device)\n", qPrintable(file));
    std::printf("%s", qPrintable(Simulator::describe()));
    return 0;
}
