#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kvt {

// Notices on the desktop for when no tray host shows the tray icon's balloons: the title and
// text of a balloon, shown with the information icon for 10 seconds.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 10000;

    using QObject::QObject;

    // Sends a notice; the text is shown as it is, never read as markup. False when the
    // desktop's notification service cannot be reached at all (no session bus); what the
    // service makes of it arrives later as shown() or failed().
    virtual bool notify(const QString& title, const QString& text) = 0;

Q_SIGNALS:
    // The service took a notice and gave it this number.
    void shown(quint32 id);
    // The service refused a notice or is not there; `error` says why.
    void failed(const QString& error);
};

// The desktop's notification service (org.freedesktop.Notifications on the session bus).
std::unique_ptr<DesktopNotifications> CreateDesktopNotifications();

} // namespace kvt
