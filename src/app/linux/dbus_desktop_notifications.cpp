#include "app/linux/dbus_desktop_notifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace kvt {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The information icon by freedesktop.org's icon names, which every desktop's theme has.
const QString kInformationIcon = QStringLiteral("dialog-information");

} // namespace

DBusDesktopNotifications::DBusDesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : DesktopNotifications(parent), bus_(bus) {}

bool DBusDesktopNotifications::notify(const QString& title, const QString& text) {
    if (!bus_.isConnected())
        return false;
    switch (markup_) {
    case Markup::Unknown:
        waiting_.append({title, text});
        askCapabilities();
        break;
    case Markup::Asking:
        waiting_.append({title, text});
        break;
    case Markup::Read:
    case Markup::NotRead:
        send(title, text);
        break;
    }
    return true;
}

void DBusDesktopNotifications::askCapabilities() {
    markup_ = Markup::Asking;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                if (reply.isError()) {
                    // No service (yet): send plain text now, and ask again next time.
                    markup_ = Markup::Unknown;
                } else {
                    markup_ = reply.value().contains(QStringLiteral("body-markup"))
                                  ? Markup::Read
                                  : Markup::NotRead;
                }
                const QList<QPair<QString, QString>> waiting = std::exchange(waiting_, {});
                for (const auto& [title, text] : waiting)
                    send(title, text);
            });
}

void DBusDesktopNotifications::send(const QString& title, const QString& text) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QString applicationName = QCoreApplication::applicationName();
    if (applicationName.isEmpty())
        applicationName = QStringLiteral("kvt-client");
    call << applicationName                                         // app_name
         << quint32(0)                                              // replaces_id: a new one
         << kInformationIcon                                        // app_icon
         << title                                                   // summary (plain text)
         << (markup_ == Markup::Read ? text.toHtmlEscaped() : text) // body
         << QStringList()                                           // actions: none
         << QVariantMap()                                           // hints: none
         << qint32(TimeoutMs);                                      // expire_timeout
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<quint32> reply = *finished;
                if (reply.isError())
                    Q_EMIT failed(reply.error().name() + QStringLiteral(": ") +
                                  reply.error().message());
                else
                    Q_EMIT shown(reply.value());
            });
}

std::unique_ptr<DesktopNotifications> CreateDesktopNotifications() {
    return std::make_unique<DBusDesktopNotifications>();
}

} // namespace kvt
