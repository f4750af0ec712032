#ifndef FRESHKEYPRESSES_H
#define FRESHKEYPRESSES_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class QKeyEvent;
class QWindow;

// The keys that press a command or answer a dialog (Enter, Return, Space,
// Escape, and the letters of the question's answers) act on a fresh press
// only. A held key's auto-repeat does nothing,
// nor does a key that was already down when a window opened or became
// active: one long press of Enter cannot check, then answer the question
// that the check asks, then press the command that has taken the focus.
// It watches what the window system delivers to each window, before any
// widget sees it; the mouse is not touched.
class FreshKeyPresses : public QObject
{
    Q_OBJECT

public:
    // Guards every window of the application, once however often called.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FreshKeyPresses(QObject *parent);
    void activated(QWindow *window);
    bool isFresh(QWindow *window, const QKeyEvent &key);
    // Whether the key is down now, where the window system tells.
    static bool isDown(int key);

    // Each guarded key that is down, by the window that saw it pressed.
    QHash<int, QPointer<QWindow>> pressedIn;
    // Already down when a window became active: no window saw it pressed.
    QSet<int> heldBefore;
    // When each guarded key was last let go, by the window system's clock.
    QHash<int, ulong> releasedAt;
};

#endif // FRESHKEYPRESSES_H
