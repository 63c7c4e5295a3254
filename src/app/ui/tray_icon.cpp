#include "app/ui/tray_icon.h"

#include "app/desktop_notifications.h"

#include <QEvent>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

namespace kvt::ui {

namespace {

constexpr int BalloonMs = 10000;

// The program has no icon file: a blue tile with a white "V", drawn at the tray's sizes.
QIcon programIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1E, 0x6F, 0xD9));
        painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        QFont font;
        font.setBold(true);
        font.setPixelSize(size * 3 / 4);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("V"));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(QWidget* window, QMenu* menu, QObject* parent)
    : QObject(parent), window_(window), icon_(new QSystemTrayIcon(this)) {
    icon_->setObjectName(QStringLiteral("RzTrayIcon1"));
    icon_->setIcon(window && !window->windowIcon().isNull() ? window->windowIcon() : programIcon());
    icon_->setContextMenu(menu);
    connect(icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    restore();
            });
    if (window)
        window->installEventFilter(this);
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::enable() {
    enabled_ = true;
    if (window_)
        hint_ = window_->windowTitle();
    showHint();
    icon_->show();
}

void TrayIcon::disable() {
    enabled_ = false;
    icon_->hide();
}

void TrayIcon::setHint(const QString& hint) {
    hint_ = hint;
    showHint();
}

QString TrayIcon::hint() const {
    return icon_->toolTip();
}

void TrayIcon::setNote(const QString& note) {
    note_ = note;
    showHint();
}

void TrayIcon::showHint() {
    icon_->setToolTip(note_.isEmpty() ? hint_ : hint_ + QLatin1Char('\n') + note_);
}

bool TrayIcon::shownByHost() const {
    return enabled_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::minimizeToTray() {
    if (!window_)
        return;
    if (shownByHost())
        window_->hide();
    else
        window_->showMinimized();
}

void TrayIcon::restore() {
    if (!window_)
        return;
    // Shows the window directly: this is no first show, so nothing of the window's show
    // initialisation runs again.
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
}

void TrayIcon::balloon(const QString& title, const QString& text) {
    if (shownByHost() && QSystemTrayIcon::supportsMessages()) {
        icon_->showMessage(title, text, QSystemTrayIcon::Information, BalloonMs);
        Q_EMIT balloonShown(true);
        return;
    }
    if (DesktopNotifications* service = notifications())
        service->notify(title, text);
    Q_EMIT balloonShown(false);
}

void TrayIcon::setNotifications(std::unique_ptr<DesktopNotifications> notifications) {
    notifications_ = std::move(notifications);
}

DesktopNotifications* TrayIcon::notifications() {
    if (!notifications_)
        notifications_ = CreateDesktopNotifications();
    return notifications_.get();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event) {
    // The hint is the window's caption, also after a language change.
    if (watched == window_ && event->type() == QEvent::WindowTitleChange && enabled_) {
        hint_ = window_->windowTitle();
        showHint();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kvt::ui
