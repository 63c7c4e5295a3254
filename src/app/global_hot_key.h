#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kvt {

// A key that reaches this program whatever window has the focus, pressed without modifier
// keys. Keys are named by their Windows virtual-key codes (F6 117 … F12 123, HOME 36, END 35),
// the codes the settings store.
class GlobalHotKey : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the key for this program; keys taken earlier stay taken. False when the key cannot
    // be had: another program holds it, the code is not one of the keys above, or the desktop
    // offers no such keys (no X11 display). Taking a key this program holds already succeeds.
    virtual bool registerKey(int virtualKey) = 0;
    // Gives back every key taken.
    virtual void unregisterAll() = 0;

Q_SIGNALS:
    // A key taken by registerKey went down (also each repeat while it is held).
    void pressed(int virtualKey);
};

// Hot keys that never register: where the desktop offers no way to take a key.
class NoGlobalHotKey final : public GlobalHotKey {
    Q_OBJECT
public:
    using GlobalHotKey::GlobalHotKey;
    bool registerKey(int) override { return false; }
    void unregisterAll() override {}
};

// The desktop's hot keys for a program whose windows run on the Qt platform `platformName`
// (QGuiApplication::platformName()): an X11 key grab on "xcb" (the display named by DISPLAY),
// none elsewhere (Wayland sessions, offscreen, minimal), where the desktop's own shortcut
// settings run `kvt-client --change-line` instead.
std::unique_ptr<GlobalHotKey> CreateGlobalHotKey(const QString& platformName);

} // namespace kvt
