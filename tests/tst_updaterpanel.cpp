/*
 * Tests the updater panel on its own: the banner and its colours, the buttons and layout at start,
 * how lines and coloured status lines are added, the log's scrolling, what is told at start of a
 * damaged release, the record kept of each run, and how the last line is replaced. Each test
 * builds its own Updater or Window and reads the log back through the testsupport helpers, which
 * give the log's paragraphs as strings and the colour of each. Qt Test calls init before every
 * test function, so each starts from freshDevice().
 */
#include "flowsupport.h"
#include "testsupport.h"
#include "workersupport.h"

#include "firmwarerelease.h"
#include "releaseimages.h"
#include "runrecord.h"
#include "updater.h"

#include <orv_api.h>

#include <QBoxLayout>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <list>

using namespace testsupport;

// The build's bin folder, where CTest starts each test: the program's, with
// the simulated device library.
static const QString binFolder = QDir::currentPath();

// Qt Test runs each private slot as one test function; a slot ending in _data supplies the rows of
// the test of the same name, which reads them with QFETCH.
class TestUpdaterPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void bannerLines();
    void bannerColours();
    void buttonsAtStart();
    void layoutPutsLogLeftAndButtonsTopRight();
    void addLineAppendsOneParagraph();
    void statusLinesAreColouredAndDoNotLeak_data();
    void statusLinesAreColouredAndDoNotLeak();
    void logFollowsItsLastLine();
    void damagedReleaseIsToldAtStart_data();
    void damagedReleaseIsToldAtStart();
    void runIsRecorded_data();
    void runIsRecorded();
    void replaceLastLine_data();
    void replaceLastLine();
    void replaceLastLineOfAWrappedParagraph();
};

void TestUpdaterPanel::init()
{
    freshDevice();
}

void TestUpdaterPanel::bannerLines()
{
    Updater panel;
    const QStringList expected = {
        "ORV1600 firmware updater",
        QString("Using ORV API version ") + orvGetAPIVersion(),
        "",
        "Please read below before continuing.",
        "",
        "Updates ORV to firmware version " + releaseText(),
        "",
        "Ensure only one Tessaly device is connected to the PC.",
        "Please connect the ORV1600 to the PC using the provided USB 2.0 cable.",
        "Do not disconnect the device at any time during the update.",
        "Disconnecting the device during an update can leave your device in an unoperable state.",
    };
    QCOMPARE(logLines(panel), expected);
    // The library loaded from the build's bin folder is the simulated one, so its version text,
    // shown in the banner's second line, names the simulator.
    QVERIFY(logLines(panel)[1].contains("simulator"));
    QVERIFY(logOf(panel)->isReadOnly());
    // The banner asks the library only for its version text.
    QVERIFY(orvsim::Simulator::calls().isEmpty());
}

void TestUpdaterPanel::bannerColours()
{
    Updater panel;
    // Of the banner's lines, only bannerRedLine is in failureColour and has a colour of its own;
    // every other line is black from the palette.
    for (int line = 0; line < bannerLength; ++line) {
        QCOMPARE(lineColour(panel, line), line == bannerRedLine ? failureColour : QColor(Qt::black));
        QCOMPARE(hasOwnColour(panel, line), line == bannerRedLine);
    }
    // Once the banner is written, the log's current colour is black again, so text added later
    // does not take the red line's colour.
    QCOMPARE(logOf(panel)->textColor(), QColor(Qt::black));
}

void TestUpdaterPanel::buttonsAtStart()
{
    Updater panel;
    QPushButton *check = panel.findChild<QPushButton *>("checkButton");
    QPushButton *update = panel.findChild<QPushButton *>("updateButton");
    QPushButton *restore = panel.findChild<QPushButton *>("restoreButton");
    if (!check || !update || !restore)
        QFAIL("a button is missing");
    QCOMPARE(check->text(), QString("  Check Versions  "));
    QCOMPARE(update->text(), QString("  Update  "));
    QCOMPARE(restore->text(), QString("  Restore  "));
    // Only Check Versions is enabled at start.
    QVERIFY(check->isEnabled());
    QVERIFY(!update->isEnabled());
    QVERIFY(!restore->isEnabled());
    // Exactly three buttons: one added to the panel fails this test.
    QCOMPARE(panel.findChildren<QPushButton *>().size(), 3);
}

void TestUpdaterPanel::layoutPutsLogLeftAndButtonsTopRight()
{
    Updater panel;
    // A fixed size and a wait until the window is exposed, so the layout has placed every widget
    // before any geometry is compared.
    panel.resize(800, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QPushButton *check = panel.findChild<QPushButton *>("checkButton");
    QPushButton *update = panel.findChild<QPushButton *>("updateButton");
    QPushButton *restore = panel.findChild<QPushButton *>("restoreButton");
    QTextEdit *log = logOf(panel);
    if (!check || !update || !restore || !log)
        QFAIL("a widget is missing");
    // The log lies wholly left of the buttons, and the buttons are stacked Check, Update, Restore
    // from the top.
    QVERIFY(log->geometry().right() < check->geometry().left());
    QVERIFY(check->geometry().bottom() < update->geometry().top());
    QVERIFY(update->geometry().bottom() < restore->geometry().top());
    // The log takes more than half the height, while all three buttons fit in its upper half.
    QVERIFY(log->height() > panel.height() / 2);
    QVERIFY(restore->geometry().bottom() < panel.height() / 2);
    // Button texts are not clipped.
    QVERIFY(check->width() >= check->fontMetrics().horizontalAdvance(check->text()));
}

void TestUpdaterPanel::addLineAppendsOneParagraph()
{
    Updater panel;
    invoke(panel, "addLine", "Checking Firmware Versions...");
    invoke(panel, "addLine", "");
    const QStringList lines = logLines(panel);
    // Two calls add exactly two paragraphs after the banner, the empty text included.
    QCOMPARE(lines.size(), bannerLength + 2);
    QCOMPARE(lines.mid(bannerLength), QStringList({"Checking Firmware Versions...", ""}));
}

void TestUpdaterPanel::statusLinesAreColouredAndDoNotLeak_data()
{
    // In the "click" row the caret is put inside the red banner line, and in the "select" row a
    // selection runs from the line before it into the red line; an empty operatorDid does neither.
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("operatorDid");
    QTest::newRow("success") << true << successColour << "";
    QTest::newRow("failure") << false << failureColour << "";
    QTest::newRow("after a click in the red banner line") << true << successColour << "click";
    QTest::newRow("with a selection across the red line") << true << successColour << "select";
}

void TestUpdaterPanel::statusLinesAreColouredAndDoNotLeak()
{
    QFETCH(bool, succeeded);
    QFETCH(QColor, colour);
    QFETCH(QString, operatorDid);
    Updater panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTextEdit *log = logOf(panel);
    // A cursor one word into the red line, so that a click at its rectangle lands inside that
    // paragraph.
    QTextCursor redLine(log->document()->findBlockByNumber(bannerRedLine));
    redLine.movePosition(QTextCursor::NextWord);
    if (operatorDid == "click") {
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->cursorRect(redLine).center());
        QCOMPARE(log->textCursor().blockNumber(), bannerRedLine);
    } else if (operatorDid == "select") {
        // The anchor moves back to the start of the line before the red one while the position
        // stays in the red line, so the selection spans both.
        redLine.setPosition(log->document()->findBlockByNumber(bannerRedLine - 1).position(), QTextCursor::KeepAnchor);
        log->setTextCursor(redLine);
    }
    // Kept to check at the end that adding lines neither moves the operator's caret nor changes
    // the selection.
    const QTextCursor before = log->textCursor();

    invoke(panel, "addLine", checkHeader[1]);
    // addStatusLine takes the text and the outcome; a direct connection runs it at once, so the
    // log can be read just after.
    QVERIFY(QMetaObject::invokeMethod(&panel, "addStatusLine", Qt::DirectConnection,
                                      Q_ARG(QString, success[0]), Q_ARG(bool, succeeded)));
    invoke(panel, "addLine", success[1]);
    // The header line, the status line and the rest of the success block follow the banner, so the
    // status line is at bannerLength + 1.
    QCOMPARE(logLines(panel).mid(bannerLength), QStringList(checkHeader[1]) + success);
    QCOMPARE(lineColour(panel, bannerLength + 1), colour);
    // The lines around it follow the palette, so a disabled log greys them.
    for (int plain : {bannerLength, bannerLength + 2}) {
        QCOMPARE(lineColour(panel, plain), QColor(Qt::black));
        QVERIFY(!hasOwnColour(panel, plain));
    }
    // Whatever the operator selected stays selected, and as it was.
    QCOMPARE(lineColour(panel, bannerRedLine), failureColour);
    // The line before the red one still has no colour of its own, though the selection covered it.
    QVERIFY(!hasOwnColour(panel, bannerRedLine - 1));
    QCOMPARE(log->textCursor().anchor(), before.anchor());
    QCOMPARE(log->textCursor().position(), before.position());
}

void TestUpdaterPanel::logFollowsItsLastLine()
{
    Updater panel;
    panel.resize(800, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QScrollBar *bar = logOf(panel)->verticalScrollBar();
    // Forty lines overflow a 400-pixel-high log, so the scroll bar gets a range above zero.
    for (int n = 0; n < 40; ++n)
        invoke(panel, "addLine", QString("line %1").arg(n));
    QVERIFY(bar->maximum() > 0);
    // A log scrolled to its end stays at its end as lines are added.
    QCOMPARE(bar->value(), bar->maximum());
    // Scrolled up by the operator, the log stays where it was put.
    bar->setValue(0);
    invoke(panel, "addLine", "one more");
    QCOMPARE(bar->value(), 0);
}

void TestUpdaterPanel::damagedReleaseIsToldAtStart_data()
{
    QTest::addColumn<QString>("images");
    // images describes the working folder's release to ReleaseFolder; the lines hold %fx3 and
    // %fpga where ReleaseFolder::withPaths puts the image paths.
    QTest::addColumn<bool>("programFolder"); // the intact release beside the program
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("FX3 image corrupt") << "fx3=corrupt fpga" << false << QStringList(imageNotTheRelease + "%fx3");
    QTest::newRow("both missing") << "" << false << QStringList({imageNotFound + "%fx3", imageNotFound + "%fpga"});
    // Used instead, and named.
    QTest::newRow("FX3 image corrupt, the release beside the program")
        << "fx3=corrupt fpga" << true << QStringList("Using the firmware images in %bin");
}

void TestUpdaterPanel::damagedReleaseIsToldAtStart()
{
    QFETCH(QString, images);
    QFETCH(bool, programFolder);
    QFETCH(QStringList, lines);
    // The release folder beside the program, removed when the test ends, whether it passes or
    // fails.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QDir beside(bin.filePath(Release::folderName()));
    const auto removeBeside = qScopeGuard([&] { QDir(beside).removeRecursively(); });
    if (programFolder) {
        QVERIFY(bin.mkpath(Release::folderName()));
        // The intact images are copied to the same relative paths under the program's folder,
        // making a whole release there.
        for (const QString &image : {ReleaseFolder::fx3Path(), ReleaseFolder::fpgaPath()})
            QVERIFY(QFile::copy(image, bin.filePath(image)));
    }
    // The working folder's release is set up before the Window exists, so the panel finds it as it
    // starts.
    const ReleaseFolder folder(images);
    // With the program's release in use, only the "Using" line is told, with its folder; otherwise
    // each damaged image is named with its path, followed by damagedAdvice.
    const QStringList told = programFolder
        ? lines.replaceInStrings("%bin", QDir::toNativeSeparators(beside.path()))
        : ReleaseFolder::withPaths(lines) + damagedAdvice;
    Window w;
    // QTRY_COMPARE retries while events are processed, as the start-up lines may follow the
    // window's construction.
    QTRY_COMPARE(logLines(w.panel()).mid(bannerLength), told);
    // The told lines are red only when the release is damaged, and the line after them has no
    // colour of its own.
    for (int n = bannerLength; n < bannerLength + lines.size(); ++n)
        QCOMPARE(lineColour(w.panel(), n) == failureColour, !programFolder);
    QVERIFY(!hasOwnColour(w.panel(), bannerLength + lines.size()));
    // The current folder becomes the program's folder exactly when its release is the one used.
    QCOMPARE(QDir::current() == bin, programFolder);

    // What a check then says of a damaged release is tst_checkflow's; the
    // release beside the program is as good as the working folder's.
    QTest::mouseClick(w.check(), Qt::LeftButton);
    // After a check, Update is offered only with the intact release beside the program.
    QCOMPARE(w.update()->isEnabled(), programFolder);
}

void TestUpdaterPanel::runIsRecorded_data()
{
    // kept counts the record files left afterwards, this run's and those of alongside included.
    QTest::addColumn<int>("earlier"); // records of earlier runs; -1: a file where their folder belongs
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("alongside"); // records begun just before, in this process
    // The date in the earlier records' names; each was written a minute
    // before the one named before it, so that names and times disagree.
    QTest::addColumn<QString>("named");
    // With no earlier records, this run's is the only one: 1.
    QTest::newRow("first run") << 0 << 1 << 0 << "20200101";
    // Of 1004 earlier records, 999 stay; with this run's, 1000.
    QTest::newRow("the newest 1000 are kept") << 1004 << 1000 << 0 << "20200101";
    // A clock once set years ahead: this run's record is kept all the same.
    QTest::newRow("earlier records named years ahead") << 1004 << 1000 << 0 << "20991231";
    QTest::newRow("records folder cannot be made") << -1 << 0 << 0 << "20200101";
    // Forty records begun just before, plus this run's, give 41 files, so names made in the same
    // millisecond must not collide.
    QTest::newRow("records begun in the same millisecond") << 0 << 41 << 40 << "20200101";
}

void TestUpdaterPanel::runIsRecorded()
{
    QFETCH(int, earlier);
    QFETCH(int, kept);
    QFETCH(int, alongside);
    QFETCH(QString, named);
    QDir folder(RunRecord::folder());
    // Whatever an earlier row left at the records' place, folder or file, goes.
    folder.removeRecursively();
    QFile::remove(folder.path());
    // For -1 only the parent is made, and an empty file takes the folder's name, so the folder
    // cannot be made; otherwise notes.txt is a file that is not a record.
    QVERIFY(QDir().mkpath(earlier < 0 ? QFileInfo(folder.path()).path() : folder.path()));
    QFile(earlier < 0 ? folder.path() : folder.filePath("notes.txt")).open(QIODevice::WriteOnly);
    const auto earlierName = [&](int n) { return QString("run-%1-000000-000-%2.txt").arg(named).arg(n); };
    // Record n is written a day ago less n minutes: record 0 is newest, record 1003 oldest, while
    // name order puts run-…-1000 before run-…-2.
    const QDateTime firstWritten = QDateTime::currentDateTime().addDays(-1);
    for (int n = 0; n < earlier; ++n) {
        QFile file(folder.filePath(earlierName(n)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(firstWritten.addSecs(qint64(-60) * n), QFileDevice::FileModificationTime));
    }
    const QStringList ours = {"run-*-*-*-*.txt"};
    const QString notRecorded = QString("This run is not recorded: cannot make the folder %1.")
                                    .arg(QDir::toNativeSeparators(folder.path()));
    QStringList shown;
    {
        // These records stay open while the panel makes its own, and each must have started
        // without a problem.
        std::list<RunRecord> others(alongside);
        for (const RunRecord &other : others)
            QCOMPARE(other.problem(), QString());
        Updater panel;
        panel.show();
        invoke(panel, "addLine", "a line of this run");
        // Retried while events run, as the record is written and old ones removed after the panel
        // starts.
        QTRY_COMPARE(folder.entryList(ours, QDir::Files).size(), kept);
        // The log is taken while the panel lives; leaving this scope destroys it, which ends the
        // record with "== Closed".
        shown = logLines(panel);
    }
    if (earlier < 0) {
        // The blocking file is removed so later rows and runs can make the folder.
        QVERIFY(QFile::remove(folder.path()));
        // Said once, and the panel goes on.
        QCOMPARE(shown.mid(bannerLength), QStringList({notRecorded, "a line of this run"}));
        return;
    }
    QCOMPARE(shown.mid(bannerLength), QStringList("a line of this run"));
    // Other files in the folder are not the program's to remove; of the
    // earlier records, those written last are kept.
    QVERIFY(folder.exists("notes.txt"));
    for (int n = 0; n < earlier; ++n)
        QVERIFY2(folder.exists(earlierName(n)) == (n < kept - 1), qPrintable(earlierName(n)));
    // QDir::Time sorts the newest first, taken as this run's record.
    QFile record(folder.filePath(folder.entryList(ours, QDir::Files, QDir::Time).first()));
    QVERIFY(record.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    // Each line starts with a 23-character "yyyy-MM-dd HH:mm:ss.zzz" time and two spaces, so the
    // text begins at index 25.
    const QRegularExpression timed("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  ");
    QStringList texts;
    for (const QString &line : lines) {
        QVERIFY2(line.contains(timed), qPrintable(line));
        texts << line.mid(25);
    }
    QVERIFY(texts.contains(QString("== Device library: ") + orvGetAPIVersion()));
    // The file the run called, where a PC may hold several.
    const QFileInfo library(texts.filter(QRegularExpression("^== Device library file: ")).value(0).mid(24));
    QVERIFY2(library.isFile() && library.fileName().contains("orv_api") &&
                 library.dir() == QDir(binFolder),
             qPrintable(library.filePath()));
    // One line names the release's versions, then one "== SHA-256" line gives each built image's
    // digest and name.
    QVERIFY(texts.contains(QString("== Release: FX3 %1, FPGA %2 (%3)").arg(releaseFx3).arg(releaseFpga).arg(releaseText())));
    const Release::ImageDigests digests = Release::builtDigests();
    for (auto image = digests.begin(); image != digests.end(); ++image)
        QVERIFY(texts.contains("== SHA-256 " + image.value() + "  " + image.key()));
    // Every line the log showed, in its order, and how the run ended.
    QCOMPARE(texts.filter(QRegularExpression("^(?!== )")), shown);
    QCOMPARE(texts.last(), QString("== Closed"));
}

void TestUpdaterPanel::replaceLastLine_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("one-line last paragraph")
        << QStringList({"first", "second", "last"}) << QStringList({"first", "second", "new"});
    // Deleting before an empty paragraph merges it into the one before it.
    QTest::newRow("empty last paragraph")
        << QStringList({"first", "second", ""}) << QStringList({"first", "new"});
    // A one-character last paragraph is replaced whole.
    QTest::newRow("single character") << QStringList({"first", "x"}) << QStringList({"first", "new"});
}

void TestUpdaterPanel::replaceLastLine()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    Updater panel;
    panel.resize(800, 400);
    panel.show();
    for (const QString &line : before)
        invoke(panel, "addLine", line);
    invoke(panel, "replaceLastLine", "new");
    const QStringList lines = logLines(panel);
    QCOMPARE(lines.mid(bannerLength), after);
    // The banner is untouched by the replacement.
    QCOMPARE(lines.mid(0, bannerLength).size(), bannerLength);
    QCOMPARE(lines[0], QString("ORV1600 firmware updater"));
}

void TestUpdaterPanel::replaceLastLineOfAWrappedParagraph()
{
    Updater panel;
    panel.resize(800, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList words;
    // 120 words make a paragraph that wraps to more than two visual lines at this width.
    for (int i = 0; i < 120; ++i)
        words << QString("word%1").arg(i);
    const QString longLine = words.join(' ');
    invoke(panel, "addLine", "before");
    invoke(panel, "addLine", longLine);

    QTextBlock last = logOf(panel)->document()->lastBlock();
    QVERIFY(last.layout()->lineCount() > 2);
    const QTextLine lastVisual = last.layout()->lineAt(last.layout()->lineCount() - 1);
    // textStart() is the last visual line's first character; one less also drops the space the
    // wrap broke at, so with a start of 700 the first 699 characters stay.
    const QString kept = longLine.left(lastVisual.textStart() - 1);

    invoke(panel, "replaceLastLine", "new");
    const QStringList lines = logLines(panel);
    // Only the last visual line goes, with the character before it.
    QCOMPARE(lines.mid(bannerLength), QStringList({"before", kept, "new"}));
}

// QTEST_MAIN makes the application and runs the slots in order; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestUpdaterPanel)
#include "tst_updaterpanel.moc"
