#include "rotation/line_change.h"

#include "common/advanced_settings.h"
#include "common/pump_wait.h"

namespace kvt {

namespace {

// The period of the automatic change, when it is switched on with a usable interval.
std::optional<int> automaticChangePeriodMs() {
    const AdvancedSettings& settings = Advanced();
    if (settings.AutoChangeEnabled != u"2" || settings.AutoChangeSeconds.isEmpty())
        return std::nullopt;
    const std::optional<int> seconds = SettingSeconds(settings.AutoChangeSeconds);
    if (!seconds || *seconds < 30)
        return std::nullopt;
    return (*seconds + 10) * 1000;
}

} // namespace

LineChange::LineChange(QObject* parent) : QObject(parent) {
    autochangeline.setObjectName(QStringLiteral("autochangeline"));
    autochangeline.setInterval(30000);
    onechangetime.setObjectName(QStringLiteral("onechangetime"));
    onechangetime.setInterval(15000);
    pumpWait = [](int ms) {
        PumpWait(ms);
    };
    connect(&autochangeline, &QTimer::timeout, this, &LineChange::autochangelineTimer);
}

void LineChange::autochangelineTimer() {
    Q_EMIT changeStarted();
}

void LineChange::dialStarted(bool userConnect) {
    if (!userConnect)
        return;
    if (const std::optional<int> period = automaticChangePeriodMs()) {
        autochangeline.setInterval(*period);
        autochangeline.start();
    }
}

void LineChange::dialFailed() {
    const std::optional<int> period = automaticChangePeriodMs();
    if (!period || !autochangeline.isActive())
        return;
    autochangeline.stop();
    pumpWait(1000);
    autochangeline.setInterval(*period);
    autochangelineTimer();
    autochangeline.start();
}

void LineChange::disconnected(bool rotation) {
    if (!rotation)
        autochangeline.stop();
}

} // namespace kvt
