#ifndef FLOWSUPPORT_H
#define FLOWSUPPORT_H

#include "testsupport.h"

#include "deviceselectordialog.h"
#include "dialoganswerer.h"
#include "mainwindow.h"
#include "tsprogressdialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QMessageBox>
#include <QWindow>
#include <QtTest>
#include <qpa/qwindowsysteminterface.h>

#include <functional>

namespace testsupport {

using Answer = DialogAnswerer::Answer;

// Answers the modal dialogs that a flow opens, as the operator would, and
// notes what the operator saw meanwhile.
class Operator : public DialogAnswerer
{
public:
    explicit Operator(Updater &panel)
        : panel(panel)
    {
        connect(this, &DialogAnswerer::shown, this, [this](QWidget *window) {
            if (auto *busy = qobject_cast<TSProgressDialog *>(window))
                sawBusy(*busy);
        });
        connect(this, &DialogAnswerer::waiting, this, [this](QWidget *window) { look(window); });
    }

    int selectorsSeen = 0;
    int questionsSeen = 0;
    int busyDialogsSeen = 0;
    bool busyVisibleWithSelector = false;
    bool checkEnabledWhileBusy = false;
    QString busyLabel;
    // Where the busy dialog and the selector stood once shown: their
    // window-system owner, their flags, and how far their centre lay from
    // the owner's.
    QWindow *busyOwner = nullptr;
    Qt::WindowFlags busyFlags;
    int busyOffCentre = -1;
    QWindow *selectorOwner = nullptr;
    QString questionTitle;
    QString questionText;
    QMessageBox::StandardButtons questionButtons;

private:
    static bool anyBusyVisible()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<TSProgressDialog *>(w) && w->isVisible())
                return true;
        }
        return false;
    }

    void sawBusy(TSProgressDialog &busy)
    {
        ++busyDialogsSeen;
        busyLabel = busy.labelText();
        checkEnabledWhileBusy = panel.findChild<QPushButton *>("checkButton")->isEnabled();
    }

    static int offCentre(QWidget *dialog)
    {
        const QWindow *owner = dialog->windowHandle()->transientParent();
        return owner ? (dialog->frameGeometry().center() - owner->frameGeometry().center()).manhattanLength() : -1;
    }

    // Before the answer, if the window is one that is answered.
    void look(QWidget *modal)
    {
        if (auto *busy = qobject_cast<TSProgressDialog *>(modal)) {
            busyOwner = busy->windowHandle()->transientParent();
            busyFlags = busy->windowFlags();
            busyOffCentre = offCentre(busy);
        } else if (auto *selector = qobject_cast<DeviceSelectorDialog *>(modal)) {
            ++selectorsSeen;
            busyVisibleWithSelector = anyBusyVisible();
            selectorOwner = selector->windowHandle()->transientParent();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            ++questionsSeen;
            questionTitle = box->windowTitle();
            questionText = box->text();
            questionButtons = box->standardButtons();
        }
    }

    Updater &panel;
};

// The real window with its panel, shown.
struct Window
{
    Window()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // As the operator sees it: the release checked and reported.
        auto *releaseCheck = panel().findChild<QFutureWatcherBase *>("releaseCheck");
        QVERIFY(releaseCheck);
        QTRY_VERIFY(releaseCheck->isFinished());
    }

    Updater &panel() { return *qobject_cast<Updater *>(window.centralWidget()); }
    QPushButton *check() { return panel().findChild<QPushButton *>("checkButton"); }
    QPushButton *update() { return panel().findChild<QPushButton *>("updateButton"); }
    QPushButton *restore() { return panel().findChild<QPushButton *>("restoreButton"); }
    // The log below the banner.
    QStringList lines() { return logLines(panel()).mid(bannerLength); }

    MainWindow window;
};

// A key held down on the operator's keyboard, as the window system delivers
// it: to the window that has the focus, repeating every 30 ms. X11 repeats a
// key as a release and a press of one same time, which Qt marks as repeated
// only when it finds both already queued: one repeat in three comes unmarked
// here, as it does there now and then. It is let go once the window titled
// `until` has had the focus for ten repeats (or after ten seconds), and with
// `thenPress` pressed once more, a press of its own.
class HeldKey : public QObject
{
public:
    HeldKey(Qt::Key key, const QString &until, bool thenPress)
        : key(key)
    {
        clock.start();
        send(QEvent::KeyPress, now(), false);
        auto *repeat = new QTimer(this);
        connect(repeat, &QTimer::timeout, this, [this, repeat, until, thenPress] {
            if (target() && target()->title() == until)
                ++repeatsThere;
            if (repeatsThere < 10 && clock.elapsed() < 10000) {
                const ulong time = now();
                const bool marked = ++repeats % 3 != 0;
                send(QEvent::KeyRelease, time, marked);
                send(QEvent::KeyPress, time, marked);
                return;
            }
            repeat->stop();
            send(QEvent::KeyRelease, now(), false);
            letGoIn = target() ? target()->title() : QString();
            QTimer::singleShot(100, this, [this, thenPress] {
                if (thenPress) {
                    send(QEvent::KeyPress, now(), false);
                    send(QEvent::KeyRelease, now(), false);
                }
                done = true;
            });
        });
        repeat->start(30);
    }

    // The title of the window that had the focus when the key was let go.
    QString letGoIn;
    // Let go, and pressed again if asked.
    bool done = false;

private:
    static QWindow *target()
    {
        if (QGuiApplication::focusWindow())
            return QGuiApplication::focusWindow();
        if (QGuiApplication::modalWindow())
            return QGuiApplication::modalWindow();
        // Offscreen gives the focus to no window when a dialog closes, where
        // X11 and Windows give it to the window below.
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible())
                return window;
        }
        return nullptr;
    }

    // The window system's clock, not Qt's: the presses of the answerer
    // never fall on the same time as this key's.
    ulong now() { return time = qMax(time + 1, 1000000000UL + ulong(clock.elapsed())); }

    void send(QEvent::Type type, ulong at, bool repeated)
    {
        const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QStringLiteral(" ");
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            target(), at, type, key, Qt::NoModifier, text, repeated);
    }

    Qt::Key key;
    QElapsedTimer clock;
    ulong time = 0;
    int repeats = 0;
    int repeatsThere = 0;
};

} // namespace testsupport

#endif

#ifndef FLOWSUPPORT_LOGWATCHER
#define FLOWSUPPORT_LOGWATCHER

#include <QElapsedTimer>

namespace testsupport {

// Notes each line as it reaches the log, with when it arrived, and lets a
// test act at the moment a given line appears.
class LogWatcher : public QObject
{
public:
    explicit LogWatcher(Updater &panel)
        : log(logOf(panel))
    {
        clock.start();
        seenBlocks = log->document()->blockCount();
        connect(log, &QTextEdit::textChanged, this, [this] { scan(); });
    }

    void on(const QString &line, const std::function<void()> &action) { actions.append({line, action}); }

    qint64 arrivalOf(const QString &line) const
    {
        for (const auto &seen : lines) {
            if (seen.first == line)
                return seen.second;
        }
        return -1;
    }

    QVector<QPair<QString, qint64>> lines;

private:
    void scan()
    {
        QTextDocument *doc = log->document();
        for (; seenBlocks < doc->blockCount(); ++seenBlocks) {
            const QString text = doc->findBlockByNumber(seenBlocks).text();
            lines.append({text, clock.elapsed()});
            for (const auto &action : actions) {
                if (action.first == text)
                    action.second();
            }
        }
    }

    QTextEdit *log;
    QElapsedTimer clock;
    int seenBlocks = 0;
    QVector<QPair<QString, std::function<void()>>> actions;
};

} // namespace testsupport

#endif
