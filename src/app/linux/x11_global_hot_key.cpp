#include "app/linux/x11_global_hot_key.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QtGlobal>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace kvt {

namespace {

// X11 key symbols (keysymdef.h) of the keys the client offers, by virtual-key code.
xcb_keysym_t KeySymOf(int virtualKey) {
    switch (virtualKey) {
    case 117: // F6 … F12
    case 118:
    case 119:
    case 120:
    case 121:
    case 122:
    case 123:
        return 0xffc3 + xcb_keysym_t(virtualKey - 117);
    case 36: // HOME
        return 0xff50;
    case 35: // END
        return 0xff57;
    default:
        return 0;
    }
}

constexpr xcb_keysym_t kNumLockSym = 0xff7f;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbPtr = std::unique_ptr<T, FreeDeleter>;

} // namespace

X11GlobalHotKey::X11GlobalHotKey(const QByteArray& displayName, QObject* parent)
    : GlobalHotKey(parent) {
    if (displayName.isEmpty())
        return;
    int screenNumber = 0;
    connection_ = xcb_connect(displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    symbols_ = xcb_key_symbols_alloc(connection_);
    notifier_ =
        new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11GlobalHotKey::readEvents);
}

X11GlobalHotKey::~X11GlobalHotKey() {
    // Closing the connection releases its grabs.
    dropConnection();
}

bool X11GlobalHotKey::connected() const {
    return connection_ && !xcb_connection_has_error(connection_);
}

void X11GlobalHotKey::dropConnection() {
    if (notifier_) {
        // Also reached from the notifier's own signal: let it go once that has returned.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    symbols_ = nullptr;
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
    grabs_.clear();
    virtualKeys_.clear();
}

quint16 X11GlobalHotKey::numLockMask() const {
    // Num Lock is one of the modifiers Mod1 … Mod5, whichever the keyboard map puts it on.
    XcbPtr<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols_, kNumLockSym));
    XcbPtr<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
        connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!numLockCodes || !mapping)
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            if (code == 0)
                continue;
            for (const xcb_keycode_t* n = numLockCodes.get(); *n != XCB_NO_SYMBOL; ++n)
                if (*n == code)
                    return quint16(1u << modifier);
        }
    return 0;
}

bool X11GlobalHotKey::registerKey(int virtualKey) {
    const xcb_keysym_t keySym = KeySymOf(virtualKey);
    if (!connected() || keySym == 0)
        return false;
    XcbPtr<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(symbols_, keySym));
    if (!keycodes || *keycodes == XCB_NO_SYMBOL) {
        readQueuedEventsLater();
        return false;
    }
    const quint16 numLock = numLockMask();
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock != 0)
        variants << numLock << quint16(numLock | XCB_MOD_MASK_LOCK);

    QList<Grab> wanted;
    for (const xcb_keycode_t* code = keycodes.get(); *code != XCB_NO_SYMBOL; ++code) {
        if (virtualKeys_.contains(*code))
            continue; // ours already
        for (quint16 modifiers : variants)
            wanted.append({*code, modifiers});
    }
    QList<xcb_void_cookie_t> cookies;
    for (const Grab& grab : wanted)
        cookies.append(xcb_grab_key_checked(connection_, 1, root_, grab.modifiers, grab.keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    QList<Grab> taken;
    bool refused = false; // BadAccess: another client holds one of the combinations
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        XcbPtr<xcb_generic_error_t> error(xcb_request_check(connection_, cookies[i]));
        if (error)
            refused = true;
        else
            taken.append(wanted[i]);
    }
    readQueuedEventsLater();
    if (refused) {
        // All or nothing: a key that works only in some lock states would look broken.
        for (const Grab& grab : std::as_const(taken))
            xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers);
        xcb_flush(connection_);
        return false;
    }
    for (const Grab& grab : std::as_const(taken)) {
        grabs_.append(grab);
        virtualKeys_.insert(grab.keycode, virtualKey);
    }
    return virtualKeys_.key(virtualKey, 0) != 0;
}

void X11GlobalHotKey::unregisterAll() {
    if (!connected()) {
        grabs_.clear();
        virtualKeys_.clear();
        return;
    }
    for (const Grab& grab : std::as_const(grabs_))
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers);
    grabs_.clear();
    virtualKeys_.clear();
    // A round trip: once it returns the server has released the keys, so a press that
    // follows goes to whoever has the focus.
    XcbPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    readQueuedEventsLater();
}

void X11GlobalHotKey::readQueuedEventsLater() {
    QMetaObject::invokeMethod(this, &X11GlobalHotKey::readEvents, Qt::QueuedConnection);
}

void X11GlobalHotKey::readEvents() {
    if (!connection_)
        return;
    while (XcbPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            const int virtualKey = virtualKeys_.value(press->detail, 0);
            if (virtualKey != 0)
                Q_EMIT pressed(virtualKey);
            break;
        }
        case XCB_MAPPING_NOTIFY:
            xcb_refresh_keyboard_mapping(
                symbols_, reinterpret_cast<xcb_mapping_notify_event_t*>(event.get()));
            break;
        default:
            break; // key releases, errors of unchecked requests
        }
    }
    if (xcb_connection_has_error(connection_)) {
        // The display went away: the keys are gone with it, and so is the notifier's socket.
        dropConnection();
    }
}

std::unique_ptr<GlobalHotKey> CreateGlobalHotKey(const QString& platformName) {
    if (platformName == QLatin1String("xcb"))
        return std::make_unique<X11GlobalHotKey>(qgetenv("DISPLAY"));
    return std::make_unique<NoGlobalHotKey>();
}

} // namespace kvt
