/*
 * Drives the updater's Check command end to end against the in-memory simulator. Each test resets
 * the simulated device and opens the real window with an Operator to answer and note its dialogs.
 * It runs the check by a click, a held key or an event loop of its own, then compares the log
 * below the banner, the simulator's recorded calls, the enabled buttons and the panel's
 * deviceInfo. Data rows pair a device, a fault and an answer with everything that must follow. One
 * test reruns this program as a child to see that Cancel in the selector ends the process.
 */
#include "flowsupport.h"
#include "workersupport.h"

#include <QProcess>
#include <QtTest>

using namespace orvsim;
using namespace testsupport;

// Lets Answer serve as a column type of the data rows.
Q_DECLARE_METATYPE(testsupport::Answer)

namespace {

// The calls a check makes on a running device, in order; compared whole with the simulator's list.
const QStringList checkCalls = {"GetDeviceList", "OpenDevice", "GetFirmwareVersion", "GetFPGAStatus", "CloseDevice"};
// The calls made when nothing could be opened and the device is started instead; the bootstrap is
// second to last.
const QStringList bootstrapCalls = {"GetDeviceList", "Bootstrap", "CloseDevice"};
// What follows the bootstrap lines once the bootstrap has succeeded.
const QStringList restoreLines = {"Attempting to bootstrap firmware.", bootstrappedSerial,
                                  "Firmware can now be restored.", "Press Restore to continue."};

} // namespace

class TestCheckFlow : public QObject
{
    Q_OBJECT

private slots:
    void check_data();
    void check();
    void newerDeviceIsAskedAbout_data();
    void newerDeviceIsAskedAbout();
    void workerMessageStaysAboveTheResult();
    void damagedReleaseEnablesNothing_data();
    void damagedReleaseEnablesNothing();
    void quittingAsksNothingAndCallsNothing_data();
    void quittingAsksNothingAndCallsNothing();
    void cancelEndsTheProcessAtOnce();
};

void TestCheckFlow::check_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Answer>("selector");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("serial");

    // The serial a default device reports; rows that end with no device carry 0, which is not
    // compared.
    const int serial = Device().serialNumber;
    Device d;
    QTest::newRow("typical firmware")
        << d << "" << Answer::Accept
        << QStringList({"Found ORV1600", "Serial 25203117, with firmware " + typicalText(), "Firmware requires update.", "Press Update to continue."})
        << checkCalls << true << false << int(Ready) << serial;
    // d is reused: each row takes it as it stands at that moment, so later changes leave earlier
    // rows alone.
    d.fx3Store = releaseFx3;
    QTest::newRow("the release's firmware")
        << d << "" << Answer::Accept
        << upToDate
        << checkCalls << false << false << int(Ready) << serial;
    // Each of these values is expected to read as 0.0.0 and to need an update, with no question
    // asked.
    for (int unlisted : {0, 1, -3}) {
        d.fx3Store = unlisted;
        QTest::addRow("unlisted firmware %d", unlisted)
            << d << "" << Answer::Accept
            << QStringList({"Found ORV1600", "Serial 25203117, with firmware 0.0.0", "Firmware requires update.", "Press Update to continue."})
            << checkCalls << true << false << int(Ready) << serial;
    }
    // A device of a later release is asked about before it is written back.
    d.fx3Store = laterFx3;
    QTest::newRow("later release, Yes")
        << d << "" << Answer::Accept
        << QStringList({"Found ORV1600", "Serial 25203117, with firmware " + QString::number(laterFx3), "Firmware can now be updated.", "Press Update to continue."})
        << checkCalls << true << false << int(Ready) << serial;
    // Answered No, only the cancelling line follows and Update stays disabled.
    d.fx3Store = 12;
    QTest::newRow("later release, No")
        << d << "" << Answer::Cancel
        << QStringList({"Found ORV1600", "Serial 25203117, with firmware 12", "Cancelling operation."})
        << checkCalls << false << false << int(Ready) << serial;
    // A key held down checks, and is let go after what the check opened;
    // a press of its own answers.
    const QStringList newerYes = {"Found ORV1600", "Serial 25203117, with firmware " + QString::number(laterFx3),
                                  "Firmware can now be updated.", "Press Update to continue."};
    d.fx3Store = laterFx3;
    // For these rows the answer column names the key; check() holds that key down instead of
    // clicking.
    QTest::newRow("later release, Enter held, then pressed")
        << d << "" << Answer::Enter << newerYes << checkCalls << true << false << int(Ready) << serial;
    QTest::newRow("later release, Space held, then pressed")
        << d << "" << Answer::Space << newerYes << checkCalls << true << false << int(Ready) << serial;
    d = Device();
    d.fx3Store = releaseFx3;
    d.fpgaStatus = 2;
    const QStringList fpgaFailed = {"FPGA failed to load.", "Attempting to bootstrap firmware.",
                                    "Found serial 25203117", "Firmware can now be restored.",
                                    "Press Restore to continue."};
    QTest::newRow("FPGA failed to load")
        << d << "" << Answer::Accept << fpgaFailed << checkCalls << false << true << int(NeedsRestore) << serial;
    // No dialog opens on this path, so the key is let go in the main window and not pressed again.
    QTest::newRow("FPGA failed to load, Enter held")
        << d << "" << Answer::Enter << fpgaFailed << checkCalls << false << true << int(NeedsRestore) << serial;
    QTest::newRow("FPGA failed to load, Space held")
        << d << "" << Answer::Space << fpgaFailed << checkCalls << false << true << int(NeedsRestore) << serial;

    d = Device();
    d.mode = Mode::BootLoader;
    d.fx3Store = erased;
    // After a bootstrap the panel is expected to hold the release's bootstrap serial, not the
    // device's.
    const int booted = Release::bootstrapSerialNumber;
    QTest::newRow("boot loader, model button") << d << "" << Answer::Accept << bootstrapLines + restoreLines
                                               << bootstrapCalls << false << true << int(NeedsRestore) << booted;
    // Escape, a held key and the close control on the selector all lead to the same restore as its
    // model button.
    QTest::newRow("boot loader, Escape") << d << "" << Answer::Escape << bootstrapLines + restoreLines
                                         << bootstrapCalls << false << true << int(NeedsRestore) << booted;
    QTest::newRow("boot loader, Enter held, then pressed") << d << "" << Answer::Enter << bootstrapLines + restoreLines
                                                           << bootstrapCalls << false << true << int(NeedsRestore) << booted;
    QTest::newRow("boot loader, Space held, then pressed") << d << "" << Answer::Space << bootstrapLines + restoreLines
                                                           << bootstrapCalls << false << true << int(NeedsRestore) << booted;
    QTest::newRow("boot loader, window control") << d << "" << Answer::WindowControl << bootstrapLines + restoreLines
                                                 << bootstrapCalls << false << true << int(NeedsRestore) << booted;
    // The named call is made to fail: no device is left, and the serial column goes unchecked.
    QTest::newRow("boot loader, bootstrap fails") << d << "Bootstrap" << Answer::Accept << bootstrapLines + noDeviceLines
                                                  << bootstrapCalls << false << false << int(NoDevice) << 0;
    d = Device();
    d.present = false;
    QTest::newRow("absent") << d << "" << Answer::Accept << bootstrapLines + noDeviceLines
                            << bootstrapCalls << false << false << int(NoDevice) << 0;
    // A failed open falls back to the bootstrap path, which then finds no device.
    QTest::newRow("open fails") << Device() << "OpenDevice" << Answer::Accept << bootstrapLines + noDeviceLines
                                << QStringList({"GetDeviceList", "OpenDevice", "Bootstrap", "CloseDevice"})
                                << false << false << int(NoDevice) << 0;
}

void TestCheckFlow::check()
{
    QFETCH(Device, device);
    QFETCH(QString, fault);
    QFETCH(Answer, selector);
    QFETCH(QStringList, lines);
    Simulator::reset(device);
    injectFault(fault);

    Window w;
    Operator op(w.panel());
    op.selectorAnswer = selector;
    // Each row expects at most one of the two dialogs, so one column serves both.
    op.questionAnswer = selector;
    // A key held down checks, and is let go while what the check opened (the
    // question, the selector or nothing) has the focus; a press of its own
    // answers the dialog.
    QString letGoIn;
    QString stillAsking;
    // The window the key must be let go in, taken from the expected lines: a bootstrap attempt
    // means the selector titled Device Select, a later release means the Warning question, and
    // otherwise it is the main window. For "boot loader, Enter held" the lines hold "Looking to
    // bootstrap device.", so it is Device Select, and an extra press follows.
    if (selector == Answer::Enter || selector == Answer::Space) {
        stillAsking = lines.contains(bootstrapLines[1])                  ? QString("Device Select")
                      : lines.contains("Firmware can now be updated.") ? QString("Warning")
                                                                       : QString("ORV1600 Firmware Updater");
        // The answerer stays out of it; only the keys answer.
        op.selectorAnswer = op.questionAnswer = Answer::None;
        // The held key's first press starts the check in place of a click; it is pressed again
        // only when a dialog is up.
        const HeldKey held(selector == Answer::Enter ? Qt::Key_Return : Qt::Key_Space, stillAsking,
                           stillAsking != "ORV1600 Firmware Updater");
        // Twenty seconds leave room for HeldKey's own ten-second limit and its 100 ms pause before
        // done.
        QTRY_VERIFY_WITH_TIMEOUT(held.done, 20000);
        // The keys go asynchronously; flushing delivers any still queued before the checks below.
        QWindowSystemInterface::flushWindowSystemEvents();
        letGoIn = held.letGoIn;
    } else {
        QTest::mouseClick(w.check(), Qt::LeftButton);
    }

    // Exactly the header and the row's lines below the banner, nothing more.
    QCOMPARE(w.lines(), checkHeader + lines);
    QTEST(Simulator::callNames(), "calls");
    QVERIFY(!w.check()->isEnabled());
    QTEST(w.update()->isEnabled(), "update");
    QTEST(w.restore()->isEnabled(), "restore");
    QCOMPARE(op.busyDialogsSeen, 1);
    QCOMPARE(op.busyLabel, checkBusyLabel);
    // Owned by the window and centred on it, with no control to close or
    // minimize it.
    QCOMPARE(op.busyOwner, w.window.windowHandle());
    // Within 2 pixels of the owner's centre, counted as a Manhattan distance; -1, meaning no
    // owner, fails.
    QVERIFY(op.busyOffCentre >= 0 && op.busyOffCentre <= 2);
    QVERIFY(!(op.busyFlags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint)));
    // CustomizeWindowHint is what lets the missing button hints take effect.
    QVERIFY(op.busyFlags & Qt::CustomizeWindowHint);
    QVERIFY(!op.checkEnabledWhileBusy);
    // A count compared with a bool: one question exactly when a later release was asked about,
    // whatever the answer.
    QCOMPARE(op.questionsSeen, lines.contains("Cancelling operation.") || lines.contains("Firmware can now be updated."));
    // The command the check enabled takes the keyboard.
    QWidget *next = w.update()->isEnabled() ? w.update() : w.restore()->isEnabled() ? w.restore() : nullptr;
    if (next)
        QCOMPARE(w.window.focusWidget(), next);

    const DeviceInfo &info = w.panel().deviceInfo;
    QTEST(int(info.state), "state");
    // Only a found device has a serial worth comparing.
    if (info.state != NoDevice)
        QTEST(int(info.serialNumber), "serial");
    // Whether a bootstrap ran is read from the calls made, not from the row.
    const bool bootstrapped = Simulator::callNames().contains("Bootstrap");
    QCOMPARE(op.selectorsSeen, bootstrapped ? 1 : 0);
    if (bootstrapped) {
        QVERIFY(!op.busyVisibleWithSelector);
        QCOMPARE(op.selectorOwner, w.window.windowHandle());
        QCOMPARE(info.targetFx3Version, Release::versions.fx3);
        QCOMPARE(info.targetFpgaVersion, Release::versions.fpga);
        const QVector<Call> calls = Simulator::calls();
        // Second to last, since the bootstrap path ends with CloseDevice; its image must be a
        // private copy of the release's FX3 image.
        const Call &boot = calls[calls.size() - 2];
        QVERIFY2(isPrivateCopy(boot.path, QString::fromStdString(fx3ImagePath(Release::versions))), qPrintable(boot.path));
        // The handle the bootstrap gave, or -1 when it gave none, is closed.
        QCOMPARE(calls.last().handle, boot.status == ORV_SUCCESS ? boot.handle : -1);
    } else {
        // Without a bootstrap, the versions are those the simulator reports for the stored FX3
        // value.
        QCOMPARE(info.fx3Version, reportedVersions(device.fx3Store).fx3);
        QCOMPARE(info.fpgaVersion, reportedVersions(device.fx3Store).fpga);
    }
    // Nothing was written by a check.
    QCOMPARE(Simulator::device().fx3Store, device.fx3Store);
    QCOMPARE(Simulator::device().fpgaStore, device.fpgaStore);
    // Every handle opened during the check was closed.
    QVERIFY(Simulator::openHandles().isEmpty());
    // Both stay empty for clicked rows.
    QCOMPARE(letGoIn, stillAsking);
}

void TestCheckFlow::newerDeviceIsAskedAbout_data()
{
    QTest::addColumn<int>("firmware");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("update");
    // Y held down from before the check answers nothing: the question is
    // still up when it is let go, and is answered No a second after it came.
    QTest::addColumn<bool>("heldY");
    const QStringList yes = {"Firmware can now be updated.", "Press Update to continue."};
    const QStringList no = {"Cancelling operation."};
    QTest::newRow("a later release, Yes") << laterFx3 << Answer::Accept << yes << true << false;
    QTest::newRow("a later release, No") << 12 << Answer::Cancel << no << false << false;
    QTest::newRow("Escape answers No") << laterFx3 << Answer::Escape << no << false << false;
    QTest::newRow("window control answers No") << laterFx3 << Answer::WindowControl << no << false << false;
    // Answered No, but only after the one-second delay set below, while Y repeats in the question
    // first.
    QTest::newRow("Y held") << laterFx3 << Answer::Cancel << no << false << true;
}

void TestCheckFlow::newerDeviceIsAskedAbout()
{
    QFETCH(int, firmware);
    QFETCH(Answer, answer);
    QFETCH(QStringList, lines);
    Device d;
    d.fx3Store = firmware;
    Simulator::reset(d);
    Window w;
    Operator op(w.panel());
    op.questionAnswer = answer;
    QFETCH(bool, heldY);
    if (heldY) {
        // The answerer waits a second after the question's loop starts. HeldKey lets go after ten
        // repeats there, about 300 ms at one every 30 ms, so Y has that window to itself first.
        op.delay = 1000;
        const HeldKey held(Qt::Key_Y, "Warning", false);
        QTest::mouseClick(w.check(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(held.done, 20000);
        // Let go while the question was still up: Y answered nothing.
        QCOMPARE(held.letGoIn, QString("Warning"));
    } else {
        QTest::mouseClick(w.check(), Qt::LeftButton);
    }

    QCOMPARE(op.questionsSeen, 1);
    QCOMPARE(op.questionTitle, QString("Warning"));
    const QString question = "Your device appears to have a newer firmware version.\n"
                             "Installing this will overwrite your firmware with an older version.\n"
                             "Are you sure you wish to continue?";
    QCOMPARE(op.questionText, question);
    QCOMPARE(op.questionButtons, QMessageBox::Yes | QMessageBox::No);
    // With firmware 12 the second line reads "Serial 25203117, with firmware 12".
    const QStringList found = {"Found ORV1600", QString("Serial 25203117, with firmware %1").arg(firmware)};
    QCOMPARE(w.lines(), checkHeader + found + lines);
    QTEST(w.update()->isEnabled(), "update");
    QVERIFY(!w.restore()->isEnabled());
    // The question and the answer are in the run's record, where they came.
    const QStringList record = recordLines();
    // recordLines drops the first 25 characters of each line, which hold the times; the question
    // is recorded on one line, with its newlines turned to spaces.
    const int asked = record.indexOf("== Asked \"Warning\": " + QString(question).replace('\n', ' '));
    // Asked after the serial was reported; a missing question, at -1, fails here too.
    QVERIFY(asked > record.indexOf(found[1]));
    // The answer comes right after the question, then the first log line the answer led to.
    QCOMPARE(record.value(asked + 1), QString(w.update()->isEnabled() ? "== Answered: Yes" : "== Answered: No"));
    QCOMPARE(record.value(asked + 2), lines[0]);
}

void TestCheckFlow::workerMessageStaysAboveTheResult()
{
    // The worker's one message is sent just before its thread ends; it must
    // still come before the flow's own lines, every time.
    Device d;
    d.fpgaStatus = 2;
    // Thirty runs, since an ordering race may show only now and then.
    for (int run = 0; run < 30; ++run) {
        Simulator::reset(d);
        Window w;
        QTest::mouseClick(w.check(), Qt::LeftButton);
        // Index 3 is the first line after the three-line header; 8 is that header plus the five
        // lines of a failed FPGA load.
        QCOMPARE(w.lines().value(3), QString("FPGA failed to load."));
        QCOMPARE(w.lines().size(), 8);
    }
}

void TestCheckFlow::damagedReleaseEnablesNothing_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<QString>("images");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("lines");
    Device d;
    d.mode = Mode::BootLoader;
    d.fx3Store = erased;
    // The device is started only from an intact release.
    QTest::newRow("boot loader, FX3 image missing") << d << "fpga" << imageNotFound + "%fx3" << bootstrapLines;
    QTest::newRow("boot loader, FX3 image corrupt")
        << d << "fx3=corrupt fpga" << imageNotTheRelease + "%fx3" << bootstrapLines;
    QTest::newRow("boot loader, FPGA image corrupt")
        << d << "fx3 fpga=corrupt" << imageNotTheRelease + "%fpga" << bootstrapLines;
    // A device is still read and reported.
    QTest::newRow("running device, FPGA image corrupt")
        << Device() << "fx3 fpga=corrupt" << imageNotTheRelease + "%fpga"
        << QStringList({"Found ORV1600", "Serial 25203117, with firmware " + typicalText()});
    d = Device();
    d.fx3Store = 12;
    QTest::newRow("later release, FX3 image missing: nothing asked")
        << d << "fpga" << imageNotFound + "%fx3"
        << QStringList({"Found ORV1600", "Serial 25203117, with firmware 12"});
    d = Device();
    d.fpgaStatus = 2;
    QTest::newRow("FPGA failed to load, FPGA image missing")
        << d << "fx3" << imageNotFound + "%fpga"
        << QStringList({"FPGA failed to load.", "Attempting to bootstrap firmware.", "Found serial 25203117"});
}

void TestCheckFlow::damagedReleaseEnablesNothing()
{
    QFETCH(Device, device);
    QFETCH(QString, images);
    QFETCH(QString, problem);
    QFETCH(QStringList, lines);
    Simulator::reset(device);
    const ReleaseFolder folder(images);
    Window w;
    Operator op(w.panel());
    // Told at start as the updater's own fault, and referred to where a
    // command would need the images.
    const QStringList told = ReleaseFolder::withPaths({problem}) + damagedAdvice;
    // Retried until it matches, since the image problem may be told after the window shows; the
    // check's lines then follow it.
    QTRY_COMPARE(w.lines(), told);
    QTest::mouseClick(w.check(), Qt::LeftButton);

    QCOMPARE(w.lines(), told + checkHeader + lines + QStringList(damagedReleaseAtCheck));
    // bannerLength + size - 1 is the log's last paragraph: the damaged-release line, in the
    // failure colour.
    QCOMPARE(lineColour(w.panel(), bannerLength + w.lines().size() - 1), failureColour);
    // No call that clears or writes the device was made.
    for (const QString &call : Simulator::callNames())
        QVERIFY2(!call.startsWith("Clear") && !call.startsWith("Write"), qPrintable(call));
    QVERIFY(!w.update()->isEnabled());
    QVERIFY(!w.restore()->isEnabled());
    QCOMPARE(op.questionsSeen, 0);
    // The selector still appears for a device in the boot loader, and no question comes, even for
    // a later release.
    QCOMPARE(op.selectorsSeen, device.mode == Mode::BootLoader ? 1 : 0);
}

void TestCheckFlow::quittingAsksNothingAndCallsNothing_data()
{
    QTest::addColumn<Device>("device");
    QTest::addColumn<bool>("duringTheWait");
    QTest::addColumn<QStringList>("lines");
    Device bootLoader;
    bootLoader.mode = Mode::BootLoader;
    bootLoader.fx3Store = erased;
    // Exit comes while the worker runs, so nothing follows the header; quit comes with the
    // selector open, after the bootstrap lines.
    QTest::newRow("exit while the worker runs") << bootLoader << true << QStringList();
    QTest::newRow("quit while the selection dialog is open") << bootLoader << false << bootstrapLines;
}

// The application is told to quit during the check: by exit() while the
// worker runs, or by a quit request (a signal, the session) while the
// selection dialog waits. The operator is gone; nothing more may happen.
void TestCheckFlow::quittingAsksNothingAndCallsNothing()
{
    QFETCH(Device, device);
    QFETCH(bool, duringTheWait);
    Simulator::reset(device);
    Window w;
    Operator op(w.panel());
    LogWatcher watcher(w.panel());
    if (duringTheWait)
        watcher.on(checkHeader[1], [] { QCoreApplication::exit(0); });
    else
        watcher.on(bootstrapLines[1], [] {
            // Run from the event loop on a zero timer, rather than inside the log's change signal.
            QTimer::singleShot(0, qApp, [] {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            });
        });
    // The selector is left open, so the quit finds it waiting.
    op.selectorAnswer = Answer::None;
    // Queued so the click happens inside exec() below, which ends only when the application is
    // told to quit.
    QTimer::singleShot(0, w.check(), [&] { QTest::mouseClick(w.check(), Qt::LeftButton); });
    QCOMPARE(QCoreApplication::exec(), 0);

    QFETCH(QStringList, lines);
    QCOMPARE(w.lines(), checkHeader + lines);
    // Only the device list was asked for: no open, no bootstrap, no close.
    QCOMPARE(Simulator::callNames(), QStringList("GetDeviceList"));
    // The selector was seen only when the quit came during its wait.
    QCOMPARE(op.selectorsSeen, duringTheWait ? 0 : 1);
    QCOMPARE(op.questionsSeen, 0);
}

void TestCheckFlow::cancelEndsTheProcessAtOnce()
{
    // Set only in the child started below, which then runs this branch.
    if (qEnvironmentVariableIsSet("ORV_CANCEL_CHILD")) {
        Device d;
        d.present = false;
        Simulator::reset(d);
        Window w;
        Operator op(w.panel());
        // The device is absent, so the check reaches the selector, and Cancel there is expected to
        // end the process with code 0.
        op.selectorAnswer = Answer::Cancel;
        QTest::mouseClick(w.check(), Qt::LeftButton);
        // Reached only if Cancel did not end the process.
        std::printf("flow returned\n");
        std::fflush(stdout);
        // _Exit skips exit handlers and destructors; code 3 and the printed line both tell the
        // parent that the flow came back.
        std::_Exit(3);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORV_CANCEL_CHILD", "1");
    child.setProcessEnvironment(env);
    // The child runs only this test function, named here.
    child.start(QCoreApplication::applicationFilePath(), {"cancelEndsTheProcessAtOnce"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(!child.readAllStandardOutput().contains("flow returned"));
}

QTEST_MAIN(TestCheckFlow)
#include "tst_checkflow.moc"
