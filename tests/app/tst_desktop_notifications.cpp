// Balloons without a tray host: notices reach a recording notification service on a private
// session bus (a real dbus-daemon started by the test).
#include "app/desktop_notifications.h"
#include "app/linux/dbus_desktop_notifications.h"
#include "private_session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <memory>

using namespace kvt;
using kvt::test::PrivateSessionBus;

namespace {

constexpr int kWaitMs = 30000;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The notification service of a desktop, recording what it is asked to show.
class RecordingNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Notice {
        QString applicationName;
        quint32 replacesId;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 timeout;
    };

    QStringList capabilities{QStringLiteral("body")};
    QList<Notice> notices;
    int capabilityQuestions = 0;

public Q_SLOTS:
    QStringList GetCapabilities() {
        ++capabilityQuestions;
        return capabilities;
    }
    quint32 Notify(const QString& applicationName, quint32 replacesId, const QString& icon,
                   const QString& summary, const QString& body, const QStringList& actions,
                   const QVariantMap& hints, qint32 timeout) {
        notices.append({applicationName, replacesId, icon, summary, body, actions, hints, timeout});
        return quint32(100 + notices.size());
    }
};

} // namespace

class TestDesktopNotifications : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<RecordingNotificationService> service;

    QDBusConnection serviceConnection() const {
        return QDBusConnection(QStringLiteral("notification-service"));
    }

    bool offerService() {
        QDBusConnection connection = serviceConnection();
        return connection.registerObject(kPath, service.get(), QDBusConnection::ExportAllSlots) &&
               connection.registerService(kService);
    }
    void withdrawService() {
        QDBusConnection connection = serviceConnection();
        connection.unregisterService(kService);
        connection.unregisterObject(kPath);
    }

private Q_SLOTS:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("kvt-client"));
        bus = std::make_unique<PrivateSessionBus>();
        if (!bus->failure().isEmpty())
            QSKIP(qPrintable(bus->failure()));
        // Before anything asks for the session bus: the client's own way to it is used.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        QVERIFY(
            QDBusConnection::connectToBus(bus->address(), QStringLiteral("notification-service"))
                .isConnected());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }
    void init() {
        service = std::make_unique<RecordingNotificationService>();
        QVERIFY(offerService());
    }
    void cleanup() {
        withdrawService();
        service.reset();
    }
    void cleanupTestCase() {
        QDBusConnection::disconnectFromBus(QStringLiteral("notification-service"));
        bus.reset();
    }

    void noticeCarriesTheBalloon_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::newRow("expiry reminder") << QStringList{"body"} << "Varnok动态加速器 v8.0.2"
                                         << "您的帐户将于3天后到期，请及时充值"
                                         << "您的帐户将于3天后到期，请及时充值";
        QTest::newRow("English") << QStringList{"body", "body-markup"}
                                 << "KVT Network Client v8.0.2"
                                 << "Disconnected, redialling"
                                 << "Disconnected, redialling";
        // A service that reads markup would swallow these characters: they are escaped for it
        // and only for it.
        QTest::newRow("markup characters, service reads markup")
            << QStringList{"body", "body-markup"} << "A <b> & C"
            << "<b>5 < 6 & 7 > 2</b>"
            << "&lt;b&gt;5 &lt; 6 &amp; 7 &gt; 2&lt;/b&gt;";
        QTest::newRow("markup characters, plain service") << QStringList{"body"} << "A <b> & C"
                                                          << "<b>5 < 6 & 7 > 2</b>"
                                                          << "<b>5 < 6 & 7 > 2</b>";
        const QString longText = QString(600, QChar(0x7EBF)) + QStringLiteral("end");
        QTest::newRow("long text shown whole")
            << QStringList{"body"} << QString(80, QLatin1Char('T')) << longText << longText;
        QTest::newRow("empty text") << QStringList{"body"} << "title"
                                    << ""
                                    << "";
    }
    void noticeCarriesTheBalloon() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, body);
        service->capabilities = capabilities;
        const std::unique_ptr<DesktopNotifications> notifications = CreateDesktopNotifications();
        QSignalSpy shown(notifications.get(), &DesktopNotifications::shown);
        QSignalSpy failed(notifications.get(), &DesktopNotifications::failed);
        QVERIFY(notifications->notify(title, text));
        QVERIFY(shown.wait(kWaitMs));
        QCOMPARE(failed.size(), 0);
        QCOMPARE(shown.first().first().value<quint32>(), quint32(101));
        QCOMPARE(service->notices.size(), 1);
        const RecordingNotificationService::Notice& notice = service->notices.first();
        QCOMPARE(notice.applicationName, QStringLiteral("kvt-client"));
        QCOMPARE(notice.replacesId, quint32(0));
        QCOMPARE(notice.icon, QStringLiteral("dialog-information"));
        QCOMPARE(notice.summary, title);
        QCOMPARE(notice.body, body);
        QVERIFY(notice.actions.isEmpty());
        QCOMPARE(notice.timeout, 10000);
    }

    void severalNoticesInOrder() {
        DBusDesktopNotifications notifications;
        QSignalSpy shown(&notifications, &DesktopNotifications::shown);
        // The first notices wait for the capabilities; none is lost or reordered meanwhile.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(notifications.notify(QStringLiteral("title %1").arg(i),
                                         QStringLiteral("text %1").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 3, kWaitMs);
        QVERIFY(notifications.notify(QStringLiteral("title 4"), QStringLiteral("text 4")));
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 4, kWaitMs);
        QCOMPARE(service->capabilityQuestions, 1);
        QCOMPARE(service->notices.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(service->notices[i].summary, QStringLiteral("title %1").arg(i + 1));
            QCOMPARE(service->notices[i].body, QStringLiteral("text %1").arg(i + 1));
        }
    }

    void noServiceOnTheBus() {
        withdrawService();
        DBusDesktopNotifications notifications;
        QSignalSpy shown(&notifications, &DesktopNotifications::shown);
        QSignalSpy failed(&notifications, &DesktopNotifications::failed);
        QVERIFY(notifications.notify(QStringLiteral("title"), QStringLiteral("text")));
        QVERIFY(failed.wait(kWaitMs));
        QVERIFY2(failed.first().first().toString().contains(QStringLiteral("ServiceUnknown")),
                 qPrintable(failed.first().first().toString()));
        QCOMPARE(shown.size(), 0);

        // A service that comes later is found by the next notice.
        QVERIFY(offerService());
        QVERIFY(notifications.notify(QStringLiteral("later"), QStringLiteral("text")));
        QVERIFY(shown.wait(kWaitMs));
        QCOMPARE(service->notices.size(), 1);
        QCOMPARE(service->notices.first().summary, QStringLiteral("later"));
    }

    void noBus() {
        const QDBusConnection nowhere = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("nowhere"));
        {
            DBusDesktopNotifications notifications(nowhere);
            QVERIFY(!notifications.notify(QStringLiteral("title"), QStringLiteral("text")));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
        QCOMPARE(service->notices.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDesktopNotifications)
#include "tst_desktop_notifications.moc"
