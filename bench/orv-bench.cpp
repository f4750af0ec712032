// Measures what the updater promises, each against a baseline in the same run:
//   wait-cpu       GUI-thread CPU while a worker writes for a few seconds:
//                  the program's wait against a spin on processEvents
//   message-delay  worst time from a worker's emit to the appended paragraph
//   startup        process start to the window shown with its banner,
//                  against a bare QMainWindow with one QTextEdit
//   peak-rss       peak resident memory through a full simulated update,
//                  against the bare window
//   release-decide time to decide which release a run uses, with a sparse
//                  2,000 MB file as the FPGA image, against the intact release
//   release-rss    peak resident memory of the same, against the same
// Every figure is the median of several runs.

#include "firmwarerelease.h"
#include "mainwindow.h"
#include "processusage.h"
#include "releaseimages.h"
#include "simulator.h"
#include "updatedevicethread.h"
#include "workerwait.h"
#include "writenote.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

using namespace orvsim;

namespace {

// Run counts for each measurement, and how long the simulated FPGA write takes in each wait
// measurement.
constexpr int waitRuns = 5;
constexpr int startupRuns = 9;
constexpr int memoryRuns = 3;
constexpr int fpgaWriteMs = 3000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count averages the two middle values: for 4, 1, 3, 2 it gives (2 + 3) / 2 = 2.5. An
    // empty vector is never passed here.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

qint64 nowNs()
{
    // A steady clock, read from both the worker thread and the GUI thread, so their times can be
    // subtracted.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void report(const char *name, double ours, double baseline, const char *unit)
{
    // A zero baseline prints a ratio of 0 instead of dividing by zero.
    std::printf("%s: %.2f %s vs %.2f %s, ratio %.4f\n", name, ours, unit, baseline, unit,
                baseline > 0 ? ours / baseline : 0.0);
    std::fflush(stdout);
}

struct WaitFigures
{
    double cpuMs;
    double worstDelayMs;
};

// One simulated update (FX3 instant, FPGA a few seconds) waited for either
// way, with its lines appended to a log.
WaitFigures measureWait(bool spin)
{
    Device device;
    device.fpgaWriteMs = fpgaWriteMs;
    Simulator::reset(device);

    QTextEdit log;
    UpdateDeviceThread worker;
    worker.deviceInfo.serialNumber = device.serialNumber;
    worker.deviceInfo.fx3Version = Release::typicalDevice.fx3;
    worker.deviceInfo.fpgaVersion = Release::typicalDevice.fpga;
    worker.deviceInfo.targetFx3Version = Release::versions.fx3;
    worker.deviceInfo.targetFpgaVersion = Release::versions.fpga;

    std::map<QString, qint64> emitted;
    std::map<QString, qint64> appended;
    // DirectConnection runs this lambda in the worker thread at the moment of the emit; the next
    // connection crosses threads and reaches the log only through the GUI thread's event loop, so
    // the gap between the two times is the delivery delay.
    QObject::connect(&worker, &UpdateDeviceThread::addLine, &worker,
                     [&](const QString &s) { emitted[s] = nowNs(); }, Qt::DirectConnection);
    QObject::connect(&worker, &UpdateDeviceThread::addLine, &log, &QTextEdit::append);
    QObject::connect(&log, &QTextEdit::textChanged, &log, [&] {
        const QString last = log.document()->lastBlock().text();
        // Only the first time a block's text appears is kept, so later textChanged signals for the
        // same line do not move its time.
        if (!appended.count(last))
            appended[last] = nowNs();
    });

    // The figure is the difference between two threadCpuMs readings, taken around the whole wait
    // either way.
    const double before = threadCpuMs();
    if (spin) {
        worker.start();
        while (!worker.isFinished())
            QCoreApplication::processEvents();
        worker.wait();
    } else {
        waitForWorker(worker);
    }
    const double cpu = threadCpuMs() - before;
    // Appends still queued when the worker finished are delivered here, so their times are
    // recorded before the worst delay is computed.
    QCoreApplication::processEvents();

    double worst = 0;
    for (const auto &line : emitted) {
        const auto found = appended.find(line.first);
        // A line never appended has no time and is left out of the worst delay.
        if (found != appended.end())
            worst = std::max(worst, static_cast<double>(found->second - line.second) / 1e6);
    }
    if (!worker.succeeded)
        std::fprintf(stderr, "orv-bench: the simulated update failed\n");
    return {cpu, worst};
}

// The children: each prints one figure and ends.
int child(const QString &what)
{
    // The start children print one line once their window is on screen; the parent times how long
    // that line takes to arrive.
    if (what == QLatin1String("updater-start") || what == QLatin1String("bare-start")) {
        QMainWindow *bare = nullptr;
        MainWindow *updater = nullptr;
        QWidget *shown;
        if (what == QLatin1String("bare-start")) {
            bare = new QMainWindow;
            bare->setCentralWidget(new QTextEdit);
            bare->resize(800, 400);
            shown = bare;
        } else {
            Simulator::reset();
            updater = new MainWindow;
            shown = updater;
        }
        shown->show();
        // Showing a window is asynchronous; the loop blocks until the platform window exists and
        // is exposed.
        while (!shown->windowHandle() || !shown->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("shown\n");
        std::fflush(stdout);
        // One of the two pointers is always null, and deleting null does nothing.
        delete bare;
        delete updater;
        return 0;
    }

    // The notes of its simulated writes stay in a folder of its own, not
    // the one every user of the PC shares.
    const QTemporaryDir notes;
    WriteNote::useSharedFolder(notes.path());
    if (what == QLatin1String("updater-rss")) {
        Device device;
        device.fx3WriteMs = 200;
        device.fpgaWriteMs = 500;
        Simulator::reset(device);
        MainWindow window;
        window.show();
        QCoreApplication::processEvents();
        // Clicks the check button, then the update button; the version stored in the simulated
        // device afterwards tells whether the update completed.
        for (const char *name : {"checkButton", "updateButton"})
            window.findChild<QPushButton *>(QLatin1String(name))->click();
        if (Simulator::device().fpgaStore != Release::versions.fpga)
            std::fprintf(stderr, "orv-bench: the simulated update did not complete\n");
    } else if (what == QLatin1String("release-oversize") || what == QLatin1String("release-intact")) {
        // The release beside the bench, or with a file of 2,000 MB, taking
        // no room on the disk, in the FPGA image's place.
        QTemporaryDir dir;
        const QDir release(Release::folderName());
        const QDir copy(QDir(dir.path()).filePath(Release::folderName()));
        QDir(dir.path()).mkdir(Release::folderName());
        const QString fx3 = QFileInfo(QString::fromStdString(fx3ImagePath(Release::versions))).fileName();
        const QString fpga = QFileInfo(QString::fromStdString(fpgaImagePath(Release::versions))).fileName();
        QFile::copy(release.filePath(fx3), copy.filePath(fx3));
        if (what == QLatin1String("release-intact")) {
            QFile::copy(release.filePath(fpga), copy.filePath(fpga));
        } else {
            QFile oversize(copy.filePath(fpga));
            // Resizing a new, empty file sets its size without writing any data. If it fails, the
            // child exits with 1 and prints nothing, so the parent reads 0 for both figures.
            if (!oversize.open(QIODevice::WriteOnly) || !oversize.resize(2000LL * 1024 * 1024))
                return 1;
        }
        QElapsedTimer timer;
        timer.start();
        const Release::FolderChoice choice = Release::chooseFolder(dir.path(), QString());
        // The intact release must have no problems and the oversized one must have some; a
        // mismatch is reported on stderr, and the figures are still printed.
        if (choice.problems.isEmpty() != (what == QLatin1String("release-intact")))
            std::fprintf(stderr, "orv-bench: the release was not decided as it should be\n");
        // Milliseconds and peak KiB on one line, separated by a space, as the parent splits them.
        std::printf("%.3f %ld\n", static_cast<double>(timer.nsecsElapsed()) / 1e6, peakRssKiB());
        return 0;
    } else if (what == QLatin1String("bare-rss")) {
        QMainWindow window;
        window.setCentralWidget(new QTextEdit);
        window.resize(800, 400);
        window.show();
        QElapsedTimer t;
        t.start();
        // Events are processed for 200 ms so that the bare window is drawn and settles before its
        // peak memory is read.
        while (t.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    } else {
        // An unknown name prints nothing, which the parent reads as 0.
        return 2;
    }
    // Peak resident memory in KiB; the parent divides it by 1024 to get MiB.
    std::printf("%ld\n", peakRssKiB());
    return 0;
}

QByteArray childOutput(const QString &what)
{
    QProcess process;
    // Waits at most 60 s and returns whatever the child printed by then; the child sets the
    // offscreen platform itself.
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what});
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}

double runChild(const QString &what, bool timeToOutput)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child runs with the offscreen platform, the same as the parent.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), what});
    // A child that fails to start counts as -1 in the median.
    if (!process.waitForStarted(10000))
        return -1;
    QByteArray out;
    double elapsed = -1;
    // Reads until the child has exited and its output is drained, noting the time at which the
    // first full line arrives.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
        if (process.waitForReadyRead(100) || process.bytesAvailable()) {
            out += process.readAllStandardOutput();
            if (timeToOutput && elapsed < 0 && out.contains('\n'))
                elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        }
        // Stops after 60 s even if the child is still running.
        if (timer.elapsed() > 60000)
            break;
    }
    process.waitForFinished(10000);
    // For a timed child, the time to its first line, or -1 if none came; otherwise the number it
    // printed, or 0 if it printed none.
    return timeToOutput ? elapsed : out.trimmed().toDouble();
}

} // namespace

int main(int argc, char *argv[])
{
    // The program's own scaling, for it and for the bare window it is
    // measured against.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // Both attributes are set before any application object exists, as Qt requires; a child is the
    // same executable started with exactly "--child" and one name.
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]));
    }
    // The wait measurements run simulated updates in this process, so its notes also go to a
    // temporary folder.
    const QTemporaryDir notes;
    WriteNote::useSharedFolder(notes.path());
    // Set before QApplication is built, which is when Qt picks the platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    std::printf("Waiting for a simulated %d ms FPGA write, %d runs each way...\n", fpgaWriteMs, waitRuns);
    std::fflush(stdout);
    std::vector<double> oursCpu, spinCpu, oursDelay, spinDelay;
    // Each run measures both ways back to back, so each pair sees similar conditions.
    for (int run = 0; run < waitRuns; ++run) {
        const WaitFigures ours = measureWait(false);
        const WaitFigures spin = measureWait(true);
        oursCpu.push_back(ours.cpuMs);
        spinCpu.push_back(spin.cpuMs);
        oursDelay.push_back(ours.worstDelayMs);
        spinDelay.push_back(spin.worstDelayMs);
        std::printf("  run %d: CPU %.1f ms vs %.1f ms; worst message delay %.3f ms vs %.3f ms\n", run + 1,
                    ours.cpuMs, spin.cpuMs, ours.worstDelayMs, spin.worstDelayMs);
        std::fflush(stdout);
    }

    std::printf("Starting the updater and a bare window, %d times each...\n", startupRuns);
    std::fflush(stdout);
    std::vector<double> oursStart, bareStart;
    for (int run = 0; run < startupRuns; ++run) {
        oursStart.push_back(runChild(QStringLiteral("updater-start"), true));
        bareStart.push_back(runChild(QStringLiteral("bare-start"), true));
    }

    std::printf("Peak memory through a full simulated update, %d times each...\n", memoryRuns);
    std::fflush(stdout);
    std::vector<double> oursRss, bareRss;
    for (int run = 0; run < memoryRuns; ++run) {
        // Children print KiB; these figures are kept in MiB.
        oursRss.push_back(runChild(QStringLiteral("updater-rss"), false) / 1024.0);
        bareRss.push_back(runChild(QStringLiteral("bare-rss"), false) / 1024.0);
    }

    std::printf("Deciding the release, with a 2,000 MB file as its FPGA image and intact, %d times each...\n",
                memoryRuns);
    std::fflush(stdout);
    std::vector<double> oversizeMs, intactMs, oversizeRss, intactRss;
    for (int run = 0; run < memoryRuns; ++run) {
        // Whitespace is collapsed before splitting; a missing field reads as 0.
        const QList<QByteArray> oversize = childOutput(QStringLiteral("release-oversize")).simplified().split(' ');
        const QList<QByteArray> intact = childOutput(QStringLiteral("release-intact")).simplified().split(' ');
        oversizeMs.push_back(oversize.value(0).toDouble());
        oversizeRss.push_back(oversize.value(1).toDouble() / 1024.0);
        intactMs.push_back(intact.value(0).toDouble());
        intactRss.push_back(intact.value(1).toDouble() / 1024.0);
    }

    std::printf("\n");
    report("wait-cpu", median(oursCpu), median(spinCpu), "ms");
    report("message-delay", median(oursDelay), median(spinDelay), "ms");
    report("startup", median(oursStart), median(bareStart), "ms");
    report("peak-rss", median(oursRss), median(bareRss), "MiB");
    report("release-decide", median(oversizeMs), median(intactMs), "ms");
    report("release-rss", median(oversizeRss), median(intactRss), "MiB");
    return 0;
}
