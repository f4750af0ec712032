/*
 * Runs the updater's panel: one operator log on the left and three commands (Check Versions,
 * Update, Restore) on the right. Every line shown in the log is also written to the run record
 * through appendParagraph and recordLine. The choice of release folder is worked out on a pool
 * thread while the panel is built. It is applied when that work finishes, or at the latest when a
 * check starts. A check runs a worker thread behind a progress dialog and leaves deviceInfo filled
 * in, and only a check enables Update or Restore. Those hand a copy of deviceInfo to their own
 * worker, report the result and then disable the whole panel.
 */
#include "updater.h"

#include "checkversionthread.h"
#include "devicelibrary.h"
#include "deviceselectordialog.h"
#include "enterpressesbutton.h"
#include "firmwarerelease.h"
#include "freshkeypresses.h"
#include "keepawake.h"
#include "privatefolder.h"
#include "privateimages.h"
#include "releaseimages.h"
#include "restoredevicethread.h"
#include "tsprogressdialog.h"
#include "updatedevicethread.h"
#include "windowowner.h"
#include "workerwait.h"
#include "writenote.h"

#include <orv_api.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cstdlib>

namespace {

// Used for success lines, both from workers through addStatusLine and for the final result in
// finishWrite.
const QColor successColour(34, 177, 76);
const QColor failureColour(Qt::red);

// Sets only the foreground, so everything else about the text follows the log's defaults.
QTextCharFormat colouredFormat(const QColor &colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    return format;
}

// Names a device state for the record. A value outside the three cases falls out of the switch and
// is recorded as its number.
QString stateName(DeviceState state)
{
    switch (state) {
    case NoDevice:
        return QStringLiteral("no device");
    case NeedsRestore:
        return QStringLiteral("needs restore");
    case Ready:
        return QStringLiteral("ready");
    }
    return QString::number(state);
}

} // namespace

Updater::Updater(QWidget *parent)
    : QWidget(parent)
{
    log = new QTextEdit;
    log->setReadOnly(true);
    // A log is never undone; an undo stack would only grow with it.
    log->setUndoRedoEnabled(false);
    // The log follows its newest line unless the operator has scrolled up.
    // The text is laid out later than it is appended, so the view follows
    // the scroll range, not the appends.
    QScrollBar *scrollBar = log->verticalScrollBar();
    // followLog is true only while the bar sits at its maximum, so scrolling up by even one step
    // stops the following.
    connect(scrollBar, &QScrollBar::valueChanged, this,
            [this, scrollBar](int value) { followLog = value >= scrollBar->maximum(); });
    // A grown range means new text was laid out. While following, the view jumps to the new
    // bottom.
    connect(scrollBar, &QScrollBar::rangeChanged, this, [this, scrollBar](int, int maximum) {
        if (followLog)
            scrollBar->setValue(maximum);
    });

    checkButton = new QPushButton(tr("  Check Versions  "));
    updateButton = new QPushButton(tr("  Update  "));
    restoreButton = new QPushButton(tr("  Restore  "));
    // Found by these names by whatever drives the panel.
    log->setObjectName(QStringLiteral("log"));
    checkButton->setObjectName(QStringLiteral("checkButton"));
    updateButton->setObjectName(QStringLiteral("updateButton"));
    restoreButton->setObjectName(QStringLiteral("restoreButton"));
    updateButton->setEnabled(false);
    restoreButton->setEnabled(false);

    auto *layout = new QHBoxLayout;
    auto *logColumn = new QVBoxLayout;
    auto *buttonColumn = new QVBoxLayout;
    logColumn->addWidget(log);
    buttonColumn->addWidget(checkButton);
    buttonColumn->addWidget(updateButton);
    buttonColumn->addWidget(restoreButton);
    buttonColumn->addStretch(0);
    layout->addLayout(logColumn);
    layout->addLayout(buttonColumn);
    setLayout(layout);

    connect(checkButton, &QPushButton::clicked, this, &Updater::checkVersions);
    connect(updateButton, &QPushButton::clicked, this, &Updater::updateDevice);
    connect(restoreButton, &QPushButton::clicked, this, &Updater::restoreDevice);
    new EnterPressesButton({checkButton, updateButton, restoreButton}, this);
    // For the panel and for every dialog it opens, the Warning question
    // included: a key held down answers nothing it did not press.
    FreshKeyPresses::install();

    // Which release the run uses is decided once, off the GUI thread:
    // reading large images must not hold the window up. The operator learns
    // of a damaged release below the banner, before pressing a button that
    // cannot succeed; a check waits for it.
    releaseCheck.setObjectName(QStringLiteral("releaseCheck"));
    // finished is delivered on the GUI thread. If a check has already applied the choice, this
    // later call returns at once.
    connect(&releaseCheck, &QFutureWatcherBase::finished, this, &Updater::applyReleaseChoice);
    // The working directory and the record's path are captured now, on the GUI thread. The working
    // directory may change in applyReleaseChoice, and the pool thread never touches record.
    releaseCheck.setFuture(QtConcurrent::run([working = QDir::currentPath(),
                                              program = QCoreApplication::applicationDirPath(),
                                              own = record.path()] {
        // The current run's record is passed as own, so clearing old records never removes it.
        RunRecord::removeOldRecords(RunRecord::folder(), own);
        return Release::chooseFolder(working, program);
    }));
    // The image copies of earlier runs that were killed; beside the choice,
    // which does not wait for it.
    staleImagesRemoval = QtConcurrent::run(&PrivateFolder::removeStale);

    // The version text may be null, and both uses below put empty text in its place.
    const char *apiVersion = orvGetAPIVersion();
    // What support needs to read the record: which program, library and
    // release this run was.
    recordLine(QStringLiteral("== ORV1600 Firmware Updater %1, started in %2")
                   .arg(QStringLiteral(ORV_PROGRAM_VERSION), QDir::toNativeSeparators(QDir::currentPath())));
    recordLine(QStringLiteral("== Device library: %1").arg(QString::fromUtf8(apiVersion ? apiVersion : "")));
    recordLine(QStringLiteral("== Device library file: %1").arg(loadedDeviceLibrary()));
    recordLine(QStringLiteral("== Release: FX3 %1, FPGA %2 (%3)")
                   .arg(Release::versions.fx3)
                   .arg(Release::versions.fpga)
                   .arg(versionText(Release::versions.fx3, Release::versions.fpga)));
    const Release::ImageDigests digests = Release::builtDigests();
    QStringList images = digests.keys();
    images.sort();
    for (const QString &image : images)
        recordLine(QStringLiteral("== SHA-256 %1  %2").arg(QString::fromLatin1(digests.value(image)), image));
    // offsetFromUtc gives seconds; this is minutes. For example, −12600 s gives −210 minutes,
    // which prints as "UTC-03:30": '-', then 210/60 = 03 and 210%60 = 30, each padded to two
    // digits.
    const int offset = QDateTime::currentDateTime().offsetFromUtc() / 60;
    recordLine(QStringLiteral("== Times are local, UTC%1%2:%3")
                   .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                   .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                   .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0')));

    // Each banner line also goes to the record, after the "==" header lines.
    addLine(tr("ORV1600 firmware updater"));
    addLine(tr("Using ORV API version %1").arg(QString::fromUtf8(apiVersion ? apiVersion : "")));
    addLine(QString());
    addLine(tr("Please read below before continuing."));
    addLine(QString());
    addLine(tr("Updates ORV to firmware version %1").arg(versionText(Release::versions.fx3, Release::versions.fpga)));
    addLine(QString());
    addLine(tr("Ensure only one Tessaly device is connected to the PC."));
    addLine(tr("Please connect the ORV1600 to the PC using the provided USB 2.0 cable."));
    addColouredLine(tr("Do not disconnect the device at any time during the update."), failureColour);
    addLine(tr("Disconnecting the device during an update can leave your device in an unoperable state."));
    // Only now may a failed record be mentioned, so a failure during the header is told just below
    // the banner.
    bannerWritten = true;
    tellIfNotRecorded();
    // The operator's first command goes by the keyboard too.
    checkButton->setFocus();
}

// Both pool jobs are waited for so that neither outlives the panel, and "== Closed" becomes the
// record's last line.
Updater::~Updater()
{
    releaseCheck.waitForFinished();
    staleImagesRemoval.waitForFinished();
    recordLine(QStringLiteral("== Closed"));
}

// Settles which release the run uses: when the decision is made, and at the
// latest before a check. The working directory changes here or never.
void Updater::applyReleaseChoice()
{
    // The choice can be reached from two paths, finished and checkVersions. The flag makes the
    // second of them do nothing.
    if (releaseChoiceApplied)
        return;
    releaseChoiceApplied = true;
    // When a check starts before the choice is ready, this blocks the GUI until it is, so that
    // result() is valid.
    releaseCheck.waitForFinished();
    releaseChoice = releaseCheck.result();
    // Compared as folders rather than as path strings.
    const bool moved = QDir(releaseChoice.folder) != QDir::current();
    if (moved)
        QDir::setCurrent(releaseChoice.folder);
    // The record always names the image folder; the log only does so when the run moved to another
    // folder.
    recordLine(QStringLiteral("== Firmware images: %1").arg(releaseChoice.imageFolder()));
    if (moved)
        addLine(tr("Using the firmware images in %1").arg(releaseChoice.imageFolder()));
    for (const QString &problem : qAsConst(releaseChoice.problems))
        addColouredLine(problem, failureColour);
    // Each problem is listed in red first, then the advice follows once.
    if (!releaseChoice.problems.isEmpty())
        addDamagedReleaseAdvice();
}

// Called before anything would be written to the device. Every caller stops when it returns true,
// so Update and Restore stay disabled.
bool Updater::reportDamagedRelease()
{
    if (releaseChoice.problems.isEmpty())
        return false;
    addColouredLine(tr("Nothing can be written to the device: the firmware updater's own files are damaged, "
                       "as said above."),
                    failureColour);
    return true;
}

// Nothing is wrong with the device: the updater's copy of the release is.
void Updater::addDamagedReleaseAdvice()
{
    // After the first time, later calls only point back to the full advice.
    if (damagedReleaseAdviceGiven) {
        addLine(tr("See above for what to do."));
        return;
    }
    damagedReleaseAdviceGiven = true;
    addLine(tr("The firmware updater's own files are damaged."));
    addLine(tr("Copy the firmware updater's folder again from its package, and run it from there."));
    addLine(tr("If problem persists, contact Tessaly."));
}

void Updater::recordLine(const QString &s)
{
    // The header lines, and every line of the log, come through here. The check after each write
    // means a failure is told at the first line after it.
    record.write(s);
    tellIfNotRecorded();
}

// Said once, and not inside the banner.
void Updater::tellIfNotRecorded()
{
    // All three conditions must hold: the record has failed, the failure has not yet been told,
    // and the banner is out.
    if (!record.problem().isEmpty() && !recordProblemTold && bannerWritten) {
        recordProblemTold = true;
        addLine(tr("This run is not recorded: %1.").arg(record.problem()));
    }
}

void Updater::addLine(const QString &s)
{
    appendParagraph(s, QTextCharFormat());
}

void Updater::addStatusLine(const QString &s, bool success)
{
    addColouredLine(s, success ? successColour : failureColour);
}

void Updater::addColouredLine(const QString &s, const QColor &colour)
{
    appendParagraph(s, colouredFormat(colour));
}

void Updater::appendParagraph(const QString &s, const QTextCharFormat &format)
{
    // A cursor of the panel's own: whatever the operator clicked or selected
    // in the log, the line gets its own format (none: the palette's colour,
    // greyed out when disabled) and the selection stays.
    QTextCursor at(log->document());
    // The cursor is placed at the end of the document, not at the operator's cursor or selection.
    at.movePosition(QTextCursor::End);
    // Both inserts form a single edit of the document.
    at.beginEditBlock();
    // No block is inserted for the first line, so the log does not open with an empty paragraph.
    // Each later line starts a new block that carries format.
    if (!log->document()->isEmpty())
        at.insertBlock(QTextBlockFormat(), format);
    at.insertText(s, format);
    at.endEditBlock();
    // Empty lines are recorded too, so the record keeps the log's spacing.
    recordLine(s);
}

// Removes the log's last paragraph together with its separator, then appends s. For paragraphs "a"
// and "b 10%", the first delete removes "%", the selection removes "b 10", the second delete
// removes the separator, and "a" is left. The record is not rewritten: it keeps the old line and
// gets s as well.
void Updater::replaceLastLine(const QString &s)
{
    QTextCursor cursor = log->textCursor();
    cursor.movePosition(QTextCursor::End, QTextCursor::MoveAnchor);
    cursor.deletePreviousChar();
    cursor.select(QTextCursor::LineUnderCursor);
    cursor.removeSelectedText();
    cursor.deletePreviousChar();
    addLine(s);
}

bool Updater::mayClose() const
{
    // False only while waitForWorker is running.
    return !workerRunning;
}

void Updater::refuseClose()
{
    addLine(tr("Please wait: the software can be closed once the device has finished."));
}

// The flag spans the whole wait, so mayClose answers false for as long as a worker is running.
bool Updater::waitForWorker(QThread &worker)
{
    workerRunning = true;
    const bool quitting = ::waitForWorker(worker);
    workerRunning = false;
    return quitting;
}

void Updater::checkVersions()
{
    // Nothing in this panel enables the button again, so a run can make only one check.
    checkButton->setEnabled(false);
    // The release must be settled before any decision about the device.
    applyReleaseChoice();
    addHeading(tr("Checking Firmware Versions..."));

    TSProgressDialog progress(tr("Checking firmware version\nEstimated 30 seconds\nPlease Wait"));
    setWindowOwner(progress, window());
    progress.show();

    CheckVersionThread worker;
    connect(&worker, &CheckVersionThread::updateText, this, &Updater::addLine);
    const bool quitting = waitForWorker(worker);
    progress.hide();

    // Copied only after the wait, once the worker has finished filling it.
    deviceInfo = worker.deviceInfo;
    // The record names the device only when one answered.
    if (deviceInfo.state != NoDevice)
        recordLine(QStringLiteral("== Device: serial %1, FX3 %2, FPGA %3, %4")
                       .arg(deviceInfo.serialNumber)
                       .arg(deviceInfo.fx3Version)
                       .arg(deviceInfo.fpgaVersion)
                       .arg(stateName(deviceInfo.state)));
    // The application is on its way out: no question for an operator who
    // has gone, and no more calls to the device.
    if (quitting)
        return;
    if (deviceInfo.state == NoDevice) {
        // bootstrapDevice may change the state to NeedsRestore. If it leaves NoDevice, the
        // bootstrap did not succeed.
        if (!bootstrapDevice())
            return;
        if (deviceInfo.state == NoDevice) {
            addLine(tr("Failed to detect device."));
            addLine(tr("Cycle the power on the device, restart the firmware updater,  and try again."));
            addLine(tr("If you continue to receive this message, contact Tessaly."));
            return;
        }
    }

    // Restore is enabled here only when the release is intact.
    if (deviceInfo.state == NeedsRestore) {
        addLine(tr("Attempting to bootstrap firmware."));
        addLine(tr("Found serial %1").arg(deviceInfo.serialNumber));
        if (reportDamagedRelease())
            return;
        addLine(tr("Firmware can now be restored."));
        addLine(tr("Press Restore to continue."));
        restoreButton->setEnabled(true);
        restoreButton->setFocus();
    } else {
        reportVersions();
    }
}

bool Updater::bootstrapDevice()
{
    addLine(tr("Failed to open boot device."));
    addLine(tr("Looking to bootstrap device."));

    DeviceSelectorDialog selector;
    setWindowOwner(selector, window());
    selector.exec();
    // std::_Exit ends the process at once: no destructors run, so there are no waits and no "==
    // Closed" line.
    if (selector.cancelled)
        std::_Exit(0);
    // Still up, or the window closed under it: the application is quitting,
    // and nobody chose.
    if (selector.isVisible() || !window()->isVisible())
        return false;

    // These targets travel in deviceInfo to the worker of a later write.
    deviceInfo.targetFx3Version = Release::versions.fx3;
    deviceInfo.targetFpgaVersion = Release::versions.fpga;
    // A device started from its boot loader is there to be restored, which
    // a damaged release cannot do.
    if (reportDamagedRelease())
        return false;
    const std::string path = fx3ImagePath(Release::versions);
    // The device runs the image it is started from: only the release's own,
    // as it was checked.
    const PrivateImages image({path});
    if (!image.problem().isEmpty()) {
        addColouredLine(image.problem(), failureColour);
        // A damaged release gets the advice about the updater's files; any other problem is taken
        // to be on this PC.
        if (image.releaseDamaged())
            addDamagedReleaseAdvice();
        else
            addLine(tr("Free disk space on this PC, then restart the firmware updater and try again."));
        return false;
    }
    // The handle is closed whatever the bootstrap returned. The method returns true even when the
    // bootstrap failed, so that checkVersions reports the device as undetected.
    int32_t handle = -1;
    if (orvConfigNetBootstrapDevice(&handle, image.path(path)) == 0) {
        deviceInfo.serialNumber = Release::bootstrapSerialNumber;
        deviceInfo.state = NeedsRestore;
    }
    orvConfigNetCloseDevice(handle);
    return true;
}

void Updater::reportVersions()
{
    addLine(tr("Found ORV1600"));
    addLine(tr("Serial %1, with firmware %2")
                .arg(deviceInfo.serialNumber)
                .arg(deviceVersionText(deviceInfo.fx3Version, deviceInfo.fpgaVersion)));
    if (reportDamagedRelease())
        return;

    // The verdict is taken from the reported versions before reportUnfinishedWrite sets them to
    // zero. The zeroed versions matter only to the Update worker, which is given deviceInfo.
    const VersionVerdict verdict = compareVersions(deviceInfo);
    const bool unfinished = reportUnfinishedWrite();
    switch (verdict) {
    case VersionVerdict::DeviceNewer: {
        const QString question = tr("Your device appears to have a newer firmware version.\n"
                                    "Installing this will overwrite your firmware with an older version.\n"
                                    "Are you sure you wish to continue?");
        // The question's line breaks become spaces so the question fits on one record line. The
        // copy is needed because replace changes its string in place.
        recordLine(QStringLiteral("== Asked \"%1\": %2").arg(tr("Warning"), QString(question).replace('\n', ' ')));
        const bool yes = QMessageBox::question(this, tr("Warning"), question, QMessageBox::Yes | QMessageBox::No)
                         == QMessageBox::Yes;
        recordLine(yes ? QStringLiteral("== Answered: Yes") : QStringLiteral("== Answered: No"));
        if (!yes) {
            addLine(tr("Cancelling operation."));
        } else {
            updateButton->setEnabled(true);
            updateButton->setFocus();
            addLine(tr("Firmware can now be updated."));
            addLine(tr("Press Update to continue."));
        }
        break;
    }
    case VersionVerdict::UpdateNeeded:
        addLine(tr("Firmware requires update."));
        addLine(tr("Press Update to continue."));
        updateButton->setEnabled(true);
        updateButton->setFocus();
        break;
    case VersionVerdict::Current:
        // A device with current versions but an unfinished write is still offered Update.
        if (unfinished) {
            addLine(tr("Press Update to continue."));
            updateButton->setEnabled(true);
            updateButton->setFocus();
        } else {
            addLine(tr("Firmware does not require update."));
        }
        break;
    }
}

bool Updater::reportUnfinishedWrite()
{
    // Problems met while reading the note come back through the callback as red lines.
    const WriteNote::Entry note = WriteNote::read(
        deviceInfo.serialNumber, [this](const QString &line) { addColouredLine(line, failureColour); });
    // Only the Writing and Failed states use the start time.
    const QString begun = note.started.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    switch (note.state) {
    case WriteNote::State::None:
        return false;
    case WriteNote::State::Writing:
        addColouredLine(tr("The last update of this device, begun %1, did not finish: "
                           "its firmware may be incomplete.").arg(begun), failureColour);
        break;
    case WriteNote::State::Failed:
        addColouredLine(tr("The last update of this device, begun %1, failed: "
                           "its firmware may be incomplete.").arg(begun), failureColour);
        break;
    case WriteNote::State::CutShort:
        addColouredLine(tr("The last update of this device did not finish: its firmware may be incomplete."),
                        failureColour);
        break;
    case WriteNote::State::Unreadable:
        addColouredLine(tr("An earlier update of this device may not have finished (%1 cannot be read): "
                           "its firmware may be incomplete.").arg(QDir::toNativeSeparators(note.path)),
                        failureColour);
        break;
    }
    // The versions the device reports say nothing of the stores that write
    // left: Update writes both.
    deviceInfo.fx3Version = 0;
    deviceInfo.fpgaVersion = 0;
    return true;
}

void Updater::updateDevice()
{
    addHeading(tr("Updating Firmware"));

    TSProgressDialog progress(tr("Updating Device\nDO NOT UNPLUG THE DEVICE\n"
                                 "This process can take several minutes\nPlease Wait..."));
    setWindowOwner(progress, window());
    progress.show();

    UpdateDeviceThread worker;
    // The worker gets its own copy of deviceInfo, made before it starts.
    worker.deviceInfo = deviceInfo;
    connect(&worker, &UpdateDeviceThread::addLine, this, &Updater::addLine);
    connect(&worker, &UpdateDeviceThread::replaceLastLine, this, &Updater::replaceLastLine);
    connect(&worker, &UpdateDeviceThread::addStatusLine, this, &Updater::addStatusLine);
    waitForWrite(worker);
    // Delivers what the worker's signals still have queued, so its last lines come before the
    // result.
    QCoreApplication::processEvents();

    finishWrite(worker.succeeded, worker.result);
}

void Updater::restoreDevice()
{
    addHeading(tr("Restoring Device"));

    TSProgressDialog progress(tr("Performing Device Restore\nDO NOT UNPLUG DEVICE\n"
                                 "This process will take up to 10 minutes\nPlease Wait..."));
    setWindowOwner(progress, window());
    progress.show();

    RestoreDeviceThread worker;
    worker.deviceInfo = deviceInfo;
    connect(&worker, &RestoreDeviceThread::addLine, this, &Updater::addLine);
    connect(&worker, &RestoreDeviceThread::addStatusLine, this, &Updater::addStatusLine);
    waitForWrite(worker);

    finishWrite(worker.succeeded, worker.result);
}

void Updater::addHeading(const QString &title)
{
    addLine(QString());
    addLine(title);
    addLine(QString());
}

void Updater::waitForWrite(QThread &worker)
{
    // The KeepAwake lives exactly as long as the wait. A request to quit is not acted on here.
    const KeepAwake awake(window());
    waitForWorker(worker);
}

// The result of a write, after which the panel stays disabled.
void Updater::finishWrite(bool succeeded, const WriteResult &result)
{
    // Whatever the outcome, the panel ends disabled, which greys out the log and stops it from
    // being scrolled.
    if (succeeded) {
        addColouredLine(tr("Firmware updated successfully."), successColour);
    } else {
        addColouredLine(tr("Firmware updated unsuccessfully."), failureColour);
        switch (result.stop) {
        case WriteResult::Stop::ReleaseDamaged:
            addDamagedReleaseAdvice();
            break;
        // Nothing is added here, since the worker's red lines already said what to do.
        case WriteResult::Stop::ThisPc: // its red lines said what to do
            break;
        case WriteResult::Stop::None:
        case WriteResult::Stop::Device:
            addLine(tr("Check device connections and re-run the software."));
            addLine(tr("If problem persists, contact Tessaly."));
            break;
        }
    }
    addLine(tr("You may now close the software."));
    // One record line sums up the run: whether anything was written, plus the stores as result
    // describes them.
    recordLine(QStringLiteral("== Result: %1; %2")
                   .arg(succeeded ? QStringLiteral("written") : QStringLiteral("not written"), result.storesText()));
    setEnabled(false);
}
