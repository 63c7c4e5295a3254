#pragma once

#include "app/global_hot_key.h"

#include <QObject>

#include <memory>

namespace kvt {

// The line-change hot key of the main window: SetHotKeyClick, RemoveHotKey and HotKeyDown on
// top of the desktop's hot keys.
class HotKeyRegistration : public QObject {
    Q_OBJECT
public:
    // The identifier every registration is made under; HotKeyId() while registered.
    static constexpr int RegisteredId = 1;

    explicit HotKeyRegistration(std::unique_ptr<GlobalHotKey> keys, QObject* parent = nullptr);
    ~HotKeyRegistration() override;

    // Registers `keyCode` (see HotKeyCode) under RegisteredId. A key registered earlier is
    // not released first, so after a change of key both work until RemoveHotKey. A key that
    // cannot be had (another program holds it, no X11 display) simply does nothing: no
    // message, as with a key taken by another program.
    void SetHotKeyClick(int keyCode);
    // Releases every key registered; harmless when none is.
    void RemoveHotKey();
    // 0 until SetHotKeyClick, RegisteredId from then on (whether or not the key could be
    // had), 0 again after RemoveHotKey.
    int HotKeyId() const { return hotKeyId_; }

    GlobalHotKey& keys() { return *keys_; }

Q_SIGNALS:
    // A registered key was pressed, whichever of them.
    void HotKeyDown();

private:
    std::unique_ptr<GlobalHotKey> keys_;
    int hotKeyId_ = 0;
};

} // namespace kvt
