#pragma once

#include "app/desktop_notifications.h"

#include <QDBusConnection>
#include <QList>
#include <QPair>

namespace kvt {

// Notices through the freedesktop.org notification service (org.freedesktop.Notifications)
// on a D-Bus connection, without blocking: each call's answer arrives in the event loop.
//
// Some services read the body as markup ("body-markup" among their capabilities), which
// would swallow a "<" or "&" of the text: the first notice asks the service for its
// capabilities, and the text is escaped where the service reads markup.
class DBusDesktopNotifications final : public DesktopNotifications {
    Q_OBJECT
public:
    explicit DBusDesktopNotifications(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                      QObject* parent = nullptr);

    bool notify(const QString& title, const QString& text) override;

private:
    enum class Markup { Unknown, Asking, Read, NotRead };

    void askCapabilities();
    void send(const QString& title, const QString& text);

    QDBusConnection bus_;
    Markup markup_ = Markup::Unknown;
    // Notices that wait for the capabilities.
    QList<QPair<QString, QString>> waiting_;
};

} // namespace kvt
