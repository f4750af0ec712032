/*
 * Answers each new top-level window once its own event loop runs, as the setting for its kind
 * says. The application-wide filter notes a window's first show, emits shown, and starts a
 * single-shot timer of delay milliseconds whose timeout emits waiting and then calls answer.
 * answer chooses by the window's type, emits answering, and then clicks a button, sends a key, or
 * closes the window through the window system.
 */
#include "dialoganswerer.h"

#include "deviceselectordialog.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

DialogAnswerer::DialogAnswerer(QObject *parent)
    : QObject(parent)
{
    // Application-wide, so dialogs opened anywhere in a flow are seen; it is undone in the
    // destructor.
    qApp->installEventFilter(this);
}

DialogAnswerer::~DialogAnswerer()
{
    qApp->removeEventFilter(this);
}

QPushButton *DialogAnswerer::button(QWidget *window, const QString &text)
{
    for (QPushButton *candidate : window->findChildren<QPushButton *>()) {
        // Ampersands and outer spaces are dropped, so "&Yes" matches "Yes". The first match is
        // returned, and null if none matches.
        if (candidate->text().remove(QLatin1Char('&')).trimmed() == text)
            return candidate;
    }
    return nullptr;
}

bool DialogAnswerer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    // QPointer entries turn null when their window is destroyed, so a later window at the same
    // address is still answered; a window that is shown again is not.
    if (!window->isWindow() || seen.contains(window))
        return false;
    seen << window;
    emit shown(window);
    // A modal dialog's own loop begins once its show is over. The timer
    // goes with this answerer, its call with the window.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    // If the window is destroyed first, neither waiting nor the answer comes.
    connect(timer, &QTimer::timeout, window, [this, window] {
        emit waiting(window);
        answer(window);
    });
    connect(timer, &QTimer::timeout, timer, &QObject::deleteLater);
    timer->start(delay);
    return false;
}

void DialogAnswerer::answer(QWidget *window)
{
    // A window of neither type keeps None: it is seen and waited on, but not answered.
    Answer how = Answer::None;
    QString accept;
    QString cancel;
    if (qobject_cast<DeviceSelectorDialog *>(window)) {
        how = selectorAnswer;
        accept = QStringLiteral("ORV1600");
        cancel = QStringLiteral("Cancel");
    } else if (qobject_cast<QMessageBox *>(window)) {
        how = questionAnswer;
        accept = QStringLiteral("Yes");
        cancel = QStringLiteral("No");
    }
    switch (how) {
    case Answer::Accept:
    case Answer::Cancel: {
        QPushButton *pressed = button(window, how == Answer::Accept ? accept : cancel);
        emit answering(window, pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        break;
    }
    case Answer::Escape:
        emit answering(window, nullptr);
        QTest::keyClick(window, Qt::Key_Escape);
        break;
    case Answer::Enter:
    case Answer::Space:
        // Through the window system, as a keyboard's press comes: to the
        // active window.
        window->activateWindow();
        // A window that does not become active in time is left unanswered, with no answering
        // signal.
        if (!QTest::qWaitForWindowActive(window))
            break;
        emit answering(window, qobject_cast<QPushButton *>(window->focusWidget()));
        QTest::keyClick(window->windowHandle(), how == Answer::Enter ? Qt::Key_Return : Qt::Key_Space);
        break;
    case Answer::WindowControl:
        // The window system's way, as the window manager's close button goes.
        emit answering(window, nullptr);
        window->windowHandle()->close();
        break;
    case Answer::None:
        break;
    }
}
