#include "freshkeypresses.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<int, 4> guardedKeys = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape};

// The letters too: the Warning question answers to Y and N as well.
bool isGuarded(int key)
{
    return std::find(guardedKeys.begin(), guardedKeys.end(), key) != guardedKeys.end()
           || (key >= Qt::Key_A && key <= Qt::Key_Z);
}

} // namespace

FreshKeyPresses::FreshKeyPresses(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("freshKeyPresses"));
    QCoreApplication::instance()->installEventFilter(this);
}

void FreshKeyPresses::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app->findChild<FreshKeyPresses *>(QString(), Qt::FindDirectChildrenOnly))
        new FreshKeyPresses(app);
}

bool FreshKeyPresses::eventFilter(QObject *watched, QEvent *event)
{
    // Key events reach a window first, from the window system, and its
    // widgets through it.
    if (!watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    switch (event->type()) {
    case QEvent::FocusIn:
        activated(window);
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return !isFresh(window, *static_cast<QKeyEvent *>(event));
    default:
        return false;
    }
}

// A window that becomes active has seen no key pressed yet. A key already
// down goes on sending it repeats, and at last its release.
void FreshKeyPresses::activated(QWindow *window)
{
    for (int key : guardedKeys) {
        if (pressedIn.value(key) == window)
            pressedIn.remove(key);
        if (isDown(key))
            heldBefore.insert(key);
        else
            heldBefore.remove(key);
    }
}

bool FreshKeyPresses::isFresh(QWindow *window, const QKeyEvent &key)
{
    if (!isGuarded(key.key()))
        return true;
    if (key.isAutoRepeat())
        return false;
    if (key.type() == QEvent::KeyPress) {
        // X11 repeats a held key as a release and a press of the same time,
        // which Qt marks as repeated only when it finds both queued. Windows
        // passes a key held since before the window became active on as a
        // press.
        const auto released = releasedAt.constFind(key.key());
        if ((released != releasedAt.constEnd() && *released == key.timestamp()) || heldBefore.contains(key.key()))
            return false;
        pressedIn.insert(key.key(), window);
        return true;
    }
    releasedAt.insert(key.key(), key.timestamp());
    heldBefore.remove(key.key());
    return pressedIn.take(key.key()) == window;
}
