#include "app/hot_key_registration.h"

namespace kvt {

HotKeyRegistration::HotKeyRegistration(std::unique_ptr<GlobalHotKey> keys, QObject* parent)
    : QObject(parent), keys_(keys ? std::move(keys) : std::make_unique<NoGlobalHotKey>()) {
    connect(keys_.get(), &GlobalHotKey::pressed, this, &HotKeyRegistration::HotKeyDown);
}

HotKeyRegistration::~HotKeyRegistration() {
    keys_->unregisterAll();
}

void HotKeyRegistration::SetHotKeyClick(int keyCode) {
    hotKeyId_ = RegisteredId;
    // The result is of no use to the caller: a key held elsewhere just stays silent.
    keys_->registerKey(keyCode);
}

void HotKeyRegistration::RemoveHotKey() {
    keys_->unregisterAll();
    hotKeyId_ = 0;
}

} // namespace kvt
