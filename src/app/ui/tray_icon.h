#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace kvt {
class DesktopNotifications;
}

namespace kvt::ui {

// The main window's icon in the desktop's tray (`RzTrayIcon1`): present from the end of the
// main window's creation until its close, its hint the window's caption, a left click
// restores the window and a right click opens the tray menu.
//
// Not every desktop runs a tray host (GNOME without an extension, a bare window manager).
// Without one nothing shows the icon, so the tray's two promises are kept another way:
// balloons go to the desktop's notification service, and minimising to the tray only
// minimises the window, which the taskbar or the window manager can bring back. A window is
// never hidden where no icon can bring it back.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `window` is the window the icon stands for; `menu` its popup (neither is owned).
    TrayIcon(QWidget* window, QMenu* menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Shows the icon, with the window's caption as hint.
    void enable();
    // Removes the icon.
    void disable();
    bool isEnabled() const { return enabled_; }

    void setHint(const QString& hint);
    QString hint() const;
    // A line under the hint (what the traffic block holds back); empty for none. It stays
    // when the hint changes.
    void setNote(const QString& note);

    // A tray host shows the icon now.
    bool shownByHost() const;

    // Hides the window, leaving only the icon; without a tray host, minimises it instead.
    void minimizeToTray();
    // Shows the window again in its normal state, in front of the others.
    void restore();

    // Title and text with the information icon for 10 seconds: a tray balloon, or a notice of
    // the desktop's notification service where no tray host shows the icon.
    void balloon(const QString& title, const QString& text);

    QSystemTrayIcon* icon() const { return icon_; }

    // Where notices go without a tray host; the session bus's notification service until
    // set (tests give their own). Made when first needed.
    void setNotifications(std::unique_ptr<DesktopNotifications> notifications);
    DesktopNotifications* notifications();

Q_SIGNALS:
    // A balloon went to the tray (true) or to the notification service (false).
    void balloonShown(bool inTray);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QSystemTrayIcon* icon_;
    std::unique_ptr<DesktopNotifications> notifications_;
    bool enabled_ = false;
    QString hint_;
    QString note_;

    void showHint();
};

} // namespace kvt::ui
