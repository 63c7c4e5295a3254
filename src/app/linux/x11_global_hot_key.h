#pragma once

#include "app/global_hot_key.h"

#include <QByteArray>
#include <QHash>
#include <QList>

struct xcb_connection_t;
struct _XCBKeySymbols; // xcb_key_symbols_t
class QSocketNotifier;

namespace kvt {

// Hot keys as passive key grabs on the root window of an X11 display, through a connection
// of their own.
//
// A connection of our own rather than Qt's: Qt's xcb connection is reachable only through
// QtGui's native interface (this class belongs to the engine, QtCore only), a grab made on it
// would hand our key presses to Qt's own event dispatch, where only a native event filter
// could catch them before Qt drops them as events for a window it does not know, and a
// connection of our own works the same whatever platform Qt's windows run on. Its events are
// read when its socket becomes readable (QSocketNotifier), never by polling.
//
// Each key is grabbed with no modifier and with Num Lock, Caps Lock and both on, so it works
// whatever the state of the lock keys. X11 lets one client at a time grab a key: when another
// program holds the key (or any of its lock variants), registerKey gives back what it took
// of it and fails.
class X11GlobalHotKey final : public GlobalHotKey {
    Q_OBJECT
public:
    // Connects to the display `displayName` (":0"); with an empty name, or a display that
    // cannot be reached, every registration fails.
    explicit X11GlobalHotKey(const QByteArray& displayName, QObject* parent = nullptr);
    ~X11GlobalHotKey() override;
    X11GlobalHotKey(const X11GlobalHotKey&) = delete;
    X11GlobalHotKey& operator=(const X11GlobalHotKey&) = delete;

    bool registerKey(int virtualKey) override;
    void unregisterAll() override;

    // The display was reached and the connection still stands.
    bool connected() const;

private:
    struct Grab {
        quint8 keycode;
        quint16 modifiers;
    };

    quint16 numLockMask() const;
    void readEvents();
    // Events that arrived with a reply sit in xcb's queue, where the socket notifier cannot
    // see them: read them once the caller has returned to the event loop.
    void readQueuedEventsLater();
    void dropConnection();

    xcb_connection_t* connection_ = nullptr;
    _XCBKeySymbols* symbols_ = nullptr;
    quint32 root_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    QList<Grab> grabs_;
    // The key code (virtual key) of each grabbed X11 key code.
    QHash<quint8, int> virtualKeys_;
};

} // namespace kvt
