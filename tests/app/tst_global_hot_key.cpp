// The line-change hot key on a real X server (a private Xvfb), pressed with xdotool.
//
// A key that must NOT arrive is never waited for by the clock: the test presses it, then a
// sentinel key that must arrive. The X server delivers one client's events in order, so once
// the sentinel is there, the first key would have been there before it.
#include "app/global_hot_key.h"
#include "app/hot_key_names.h"
#include "app/hot_key_registration.h"
#include "app/linux/x11_global_hot_key.h"
#include "private_x_display.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

using namespace kvt;
using kvt::test::PrivateXDisplay;

namespace {

constexpr int F6 = 117, F8 = 119, F9 = 120, F10 = 121;
constexpr int kWaitMs = 20000; // a loaded CI machine; the wait ends as soon as the key arrives

// The virtual keys a hot key reported, in order.
QList<int> Keys(const QSignalSpy& spy) {
    QList<int> keys;
    for (const QList<QVariant>& arguments : spy)
        keys.append(arguments.value(0).toInt());
    return keys;
}

// Another program's grab of one key in one modifier state, made with plain xcb.
class ForeignGrab {
public:
    ForeignGrab(const QByteArray& display, xcb_keysym_t keySym, quint16 modifiers) {
        int screen = 0;
        connection_ = xcb_connect(display.constData(), &screen);
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen && it.rem > 1; ++i)
            xcb_screen_next(&it);
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keySym);
        if (codes && *codes != XCB_NO_SYMBOL) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 1, it.data->root, modifiers, *codes,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            held_ = error == nullptr;
            std::free(error);
        }
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    ~ForeignGrab() { xcb_disconnect(connection_); }
    ForeignGrab(const ForeignGrab&) = delete;
    ForeignGrab& operator=(const ForeignGrab&) = delete;
    bool held() const { return held_; }

private:
    xcb_connection_t* connection_ = nullptr;
    bool held_ = false;
};

constexpr xcb_keysym_t kF10Sym = 0xffc7;

} // namespace

class TestGlobalHotKey : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateXDisplay> display;

    QByteArray displayName() const { return display->name().toLocal8Bit(); }

    // Presses `key` (an xdotool key name) on the display.
    bool press(const QString& key) { return display->xdotool({QStringLiteral("key"), key}) == 0; }

    // Waits until `spy` has recorded the sentinel key `sentinel`.
    static bool waitFor(QSignalSpy& spy, int sentinel) {
        for (QDeadlineTimer deadline(kWaitMs); !deadline.hasExpired();) {
            if (Keys(spy).contains(sentinel))
                return true;
            spy.wait(200);
        }
        return Keys(spy).contains(sentinel);
    }

    // Sets the lock keys of the display's keyboard.
    bool setLocks(bool numLock, bool capsLock) {
        const int state = display->modifierState();
        if (state < 0)
            return false;
        const int numMask = display->numLockMask();
        if (numMask == 0)
            return false;
        if (bool(state & numMask) != numLock && !press(QStringLiteral("Num_Lock")))
            return false;
        if (bool(state & XCB_MOD_MASK_LOCK) != capsLock && !press(QStringLiteral("Caps_Lock")))
            return false;
        const int after = display->modifierState();
        return bool(after & numMask) == numLock && bool(after & XCB_MOD_MASK_LOCK) == capsLock;
    }

private Q_SLOTS:
    void initTestCase() {
        display = std::make_unique<PrivateXDisplay>();
        if (!display->failure().isEmpty())
            QSKIP(qPrintable(display->failure()));
        if (!PrivateXDisplay::xdotoolMissing().isEmpty())
            QSKIP(qPrintable(PrivateXDisplay::xdotoolMissing()));
    }
    void cleanupTestCase() { display.reset(); }

    void everyOfferedKey_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("xdotoolKey");
        QTest::addColumn<int>("code");
        const QStringList xdotoolKeys{"F6", "F7", "F8", "F9", "F10", "F11", "F12", "Home", "End"};
        const QList<int> codes{117, 118, 119, 120, 121, 122, 123, 36, 35};
        QCOMPARE(HotKeyNames().size(), xdotoolKeys.size());
        for (qsizetype i = 0; i < xdotoolKeys.size(); ++i)
            QTest::newRow(qPrintable(HotKeyNames()[i]))
                << HotKeyNames()[i] << xdotoolKeys[i] << codes[i];
    }
    void everyOfferedKey() {
        QFETCH(QString, name);
        QFETCH(QString, xdotoolKey);
        QFETCH(int, code);
        QCOMPARE(HotKeyCode(name), code);
        X11GlobalHotKey keys(displayName());
        QVERIFY(keys.connected());
        QSignalSpy spy(&keys, &GlobalHotKey::pressed);
        QVERIFY(keys.registerKey(code));
        QVERIFY(press(xdotoolKey));
        QVERIFY(waitFor(spy, code));
        QCOMPARE(Keys(spy), QList<int>{code});
    }

    void namesOutsideTheListRegisterNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("lower case") << "f6";
        QTest::newRow("trailing space") << "F6 ";
        QTest::newRow("empty") << "";
        QTest::newRow("F5") << "F5";
        QTest::newRow("Home") << "Home";
    }
    void namesOutsideTheListRegisterNothing() {
        QFETCH(QString, name);
        QCOMPARE(HotKeyCode(name), 0);
    }

    void lockKeysDoNotMatter_data() {
        QTest::addColumn<bool>("numLock");
        QTest::addColumn<bool>("capsLock");
        QTest::newRow("Num Lock on") << true << false;
        QTest::newRow("Caps Lock on") << false << true;
        QTest::newRow("both on") << true << true;
        QTest::newRow("both off") << false << false;
    }
    void lockKeysDoNotMatter() {
        QFETCH(bool, numLock);
        QFETCH(bool, capsLock);
        X11GlobalHotKey keys(displayName());
        QSignalSpy spy(&keys, &GlobalHotKey::pressed);
        QVERIFY(keys.registerKey(F8));
        QVERIFY2(setLocks(numLock, capsLock), "could not set the lock keys on the display");
        QVERIFY(press(QStringLiteral("F8")));
        const bool arrived = waitFor(spy, F8);
        QVERIFY(setLocks(false, false));
        QVERIFY(arrived);
    }

    void keyHeldByAnotherClient() {
        X11GlobalHotKey first(displayName());
        X11GlobalHotKey second(displayName());
        QSignalSpy firstSpy(&first, &GlobalHotKey::pressed);
        QSignalSpy secondSpy(&second, &GlobalHotKey::pressed);
        QVERIFY(first.registerKey(F8));
        // The second client cannot have the key: it says so and keeps nothing of it.
        QVERIFY(!second.registerKey(F8));
        QVERIFY(second.registerKey(F9)); // its sentinel
        QVERIFY(press(QStringLiteral("F8")));
        QVERIFY(press(QStringLiteral("F9")));
        QVERIFY(waitFor(firstSpy, F8));
        QVERIFY(waitFor(secondSpy, F9));
        QCOMPARE(Keys(firstSpy), QList<int>{F8});
        QCOMPARE(Keys(secondSpy), QList<int>{F9});
    }

    void keyHeldInOneLockStateOnly() {
        // Another program holds F10 with Caps Lock only. The key is refused as a whole (it
        // would work in some lock states and not in others), and what this client got of it
        // is given back: a third program can then have F10 without locks.
        X11GlobalHotKey keys(displayName());
        {
            ForeignGrab capsOnly(displayName(), kF10Sym, XCB_MOD_MASK_LOCK);
            QVERIFY(capsOnly.held());
            QVERIFY(!keys.registerKey(F10));
            ForeignGrab plain(displayName(), kF10Sym, 0);
            QVERIFY(plain.held());
        }
        // Once the other program is gone the key is free again.
        QVERIFY(keys.registerKey(F10));
    }

    void secondKeyKeepsTheFirst() {
        HotKeyRegistration hotKey(std::make_unique<X11GlobalHotKey>(displayName()));
        QSignalSpy down(&hotKey, &HotKeyRegistration::HotKeyDown);
        QSignalSpy keys(&hotKey.keys(), &GlobalHotKey::pressed);
        QCOMPARE(hotKey.HotKeyId(), 0);
        hotKey.SetHotKeyClick(F8);
        QCOMPARE(hotKey.HotKeyId(), HotKeyRegistration::RegisteredId);
        QVERIFY(HotKeyRegistration::RegisteredId != 0);
        // The user picks another key: the first one is not released.
        hotKey.SetHotKeyClick(F9);
        QCOMPARE(hotKey.HotKeyId(), HotKeyRegistration::RegisteredId);
        QVERIFY(press(QStringLiteral("F8")));
        QVERIFY(press(QStringLiteral("F9")));
        QVERIFY(waitFor(keys, F9));
        QCOMPARE(Keys(keys), (QList<int>{F8, F9}));
        QCOMPARE(down.size(), 2);

        // RemoveHotKey releases both: another client can have them now, and this one hears
        // nothing of them (its sentinel F10 arrives alone).
        hotKey.RemoveHotKey();
        QCOMPARE(hotKey.HotKeyId(), 0);
        X11GlobalHotKey other(displayName());
        QVERIFY(other.registerKey(F8));
        other.unregisterAll();
        keys.clear();
        down.clear();
        hotKey.SetHotKeyClick(F10);
        QVERIFY(press(QStringLiteral("F8")));
        QVERIFY(press(QStringLiteral("F9")));
        QVERIFY(press(QStringLiteral("F10")));
        QVERIFY(waitFor(keys, F10));
        QCOMPARE(Keys(keys), QList<int>{F10});
        QCOMPARE(down.size(), 1);
    }

    void keyTakenElsewhereIsSilent() {
        X11GlobalHotKey other(displayName());
        QVERIFY(other.registerKey(F6));
        HotKeyRegistration hotKey(std::make_unique<X11GlobalHotKey>(displayName()));
        QSignalSpy down(&hotKey, &HotKeyRegistration::HotKeyDown);
        hotKey.SetHotKeyClick(F6); // no message, no exception: the key just does nothing
        QCOMPARE(hotKey.HotKeyId(), HotKeyRegistration::RegisteredId);
        QSignalSpy otherSpy(&other, &GlobalHotKey::pressed);
        QVERIFY(press(QStringLiteral("F6")));
        QVERIFY(waitFor(otherSpy, F6));
        QCOMPARE(down.size(), 0);
        hotKey.RemoveHotKey();
        QCOMPARE(hotKey.HotKeyId(), 0);
    }

    void noDisplay_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("no DISPLAY") << QByteArray();
        QTest::newRow("display that does not exist") << QByteArray(":65000");
        QTest::newRow("garbage") << QByteArray("not a display");
    }
    void noDisplay() {
        QFETCH(QByteArray, name);
        X11GlobalHotKey keys(name);
        QVERIFY(!keys.connected());
        QVERIFY(!keys.registerKey(F8));
        keys.unregisterAll();
        HotKeyRegistration hotKey(std::make_unique<X11GlobalHotKey>(name));
        hotKey.SetHotKeyClick(F8);
        QCOMPARE(hotKey.HotKeyId(), HotKeyRegistration::RegisteredId);
        hotKey.RemoveHotKey();
        QCOMPARE(hotKey.HotKeyId(), 0);
    }

    void unknownKeyCode() {
        X11GlobalHotKey keys(displayName());
        QVERIFY(keys.connected());
        QVERIFY(!keys.registerKey(0));
        QVERIFY(!keys.registerKey(65));  // 'A': not a key the client offers
        QVERIFY(!keys.registerKey(116)); // F5
    }

    void platforms_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("grabs");
        QTest::newRow("xcb") << "xcb" << true;
        QTest::newRow("offscreen") << "offscreen" << false;
        QTest::newRow("wayland") << "wayland" << false;
        QTest::newRow("minimal") << "minimal" << false;
    }
    void platforms() {
        QFETCH(QString, platform);
        QFETCH(bool, grabs);
        const QByteArray savedDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", displayName());
        const std::unique_ptr<GlobalHotKey> keys = CreateGlobalHotKey(platform);
        if (savedDisplay.isNull())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", savedDisplay);
        QCOMPARE(keys->registerKey(F8), grabs);
        keys->unregisterAll();
    }

    void displayGoesAway() {
        PrivateXDisplay shortLived;
        QVERIFY2(shortLived.failure().isEmpty(), qPrintable(shortLived.failure()));
        X11GlobalHotKey keys(shortLived.name().toLocal8Bit());
        QVERIFY(keys.registerKey(F8));
        shortLived.stop();
        // The connection's end is noticed in the event loop; then nothing registers, and
        // nothing crashes.
        QTRY_VERIFY_WITH_TIMEOUT(!keys.connected(), kWaitMs);
        QVERIFY(!keys.registerKey(F9));
        keys.unregisterAll();
    }
};

QTEST_GUILESS_MAIN(TestGlobalHotKey)
#include "tst_global_hot_key.moc"
