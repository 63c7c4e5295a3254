#include "rotation/line_change.h"

#include "common/advanced_settings.h"
#include "common/page_loader.h"
#include "common/pump_wait.h"
#include "common/text_choice.h"
#include "common/user_prompts.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_engine.h"

#include <optional>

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

QString readyText() {
    return Tr("ready to connect next line...", "正在准备连接下一条线路");
}

QString cleaningText() {
    return Tr("cleaning IE cache and cookies", "正在清理缓存和cookies");
}

QString tooFrequentText() {
    return Tr("You replace the IP too much, do not tired, please wait a moment",
              "你更换IP太频繁了，别累坏了，请稍等一下即可");
}

} // namespace

// One change from its announcement to its end, however it ends.
class LineChange::Running {
public:
    explicit Running(LineChange& change) : change_(change) {
        change_.changing_ = true;
        change_.abandoned_ = false;
        Q_EMIT change_.changeStarted();
    }
    ~Running() {
        change_.changing_ = false;
        Q_EMIT change_.changeFinished();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    LineChange& change_;
};

LineChange::LineChange(VpnEngine& vpn, LineChooser& lines, StatusPanel& panel, QObject* parent)
    : QObject(parent), vpn_(vpn), lines_(lines), panel_(panel) {
    autochangeline.setObjectName(QStringLiteral("autochangeline"));
    autochangeline.setInterval(30000);
    onechangetime.setObjectName(QStringLiteral("onechangetime"));
    onechangetime.setInterval(15000);
    pumpWait = [](int ms) {
        PumpWait(ms);
    };
    cleanBrowser = [] {
        return ClearBrowserCookies() && ClearUrlCache();
    };
    connect(&autochangeline, &QTimer::timeout, this, &LineChange::autochangelineTimer);
    connect(&onechangetime, &QTimer::timeout, this, &LineChange::onechangetimeTimer);
}

void LineChange::autochangelineTimer() {
    // Switched off while the timer runs: the ticks do nothing until the user disconnects.
    if (Advanced().AutoChangeEnabled != u"2")
        return;
    // A tick that comes during the waits of a running change (this one's, a one-key change's)
    // would hang up the line that change is about to dial: it is skipped, and the next tick
    // comes a period later.
    if (changing_ || closed_)
        return;
    const Running running(*this);
    panel_.setStatuslabelRed(readyText());
    pumpWait(1000);
    if (!mayGoOn())
        return;
    vpn_.btn_disconn2Click();
    // A failed clean-up leaves the line hung up until the next tick.
    if (Advanced().AutoChangeCleanCache == u"2" && !cleaningStep())
        return;
    nextLineAndConnect();
}

void LineChange::onechangelineClick() {
    // A key pressed during the waits of a running change (or in the second before a failed
    // dial's change) is taken as part of it: that change is already moving to the next line,
    // and a box opened now would hold it in its wait.
    if (changing_ || immediateChangeDue_ || closed_)
        return;
    if (onechangetime.isActive()) {
        // Refused; the throttle is not extended.
        Prompts().message(tooFrequentText(), UserPrompts::Icon::Warning);
        return;
    }
    if (Advanced().HotKeyEnabled == u"2") {
        const Running running(*this);
        panel_.setStatuslabelRed(readyText());
        pumpWait(2000);
        if (!mayGoOn())
            return;
        // A failed clean-up ends the change before anything is hung up, without the throttle.
        if (Advanced().HotKeyCleanCache == u"2" && !cleaningStep())
            return;
        Prompts().focus(QStringLiteral("vt1"));
        LineListModel& list = lines_.lineList();
        const int focused = list.focusedRow();
        list.RotationCursor = focused >= 0 ? list.rowId(focused) : 0;
        vpn_.btn_disconn2Click();
        if (!nextLineAndConnect())
            return;
    }
    // With the hot key switched off the key only starts the throttle.
    onechangetime.start();
}

void LineChange::onechangetimeTimer() {
    // A one-key change stays refused 12 seconds more, 27 in all after the last one finished.
    pumpWait(12000);
    onechangetime.stop();
}

bool LineChange::cleaningStep() {
    panel_.setStatuslabelRed(cleaningText());
    pumpWait(1000);
    return mayGoOn() && cleanBrowser();
}

bool LineChange::nextLineAndConnect() {
    LineListModel& list = lines_.lineList();
    // With a single row (or none, when a search matched nothing) there is no other line to
    // move to: the line selected in the chooser is dialled again.
    if (list.rowCount() > 1) {
        int row = list.rowAfterRotationCursor();
        list.setFocusedRow(row);
        list.RotationCursor = list.rowId(row);
        if (!lines_.selectLineNamed(list.record(row).name)) {
            row = 0;
            list.setFocusedRow(row);
            list.RotationCursor = list.rowId(row);
            lines_.selectLineNamed(list.record(row).name);
        }
    }
    pumpWait(2000);
    if (!mayGoOn())
        return false;
    // The connect makes the focused row (the one chosen here) the cursor of the next change.
    vpn_.btn_conn2Click();
    return true;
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
    if (!period || !autochangeline.isActive() || closed_)
        return;
    const quint64 disconnectsBefore = disconnects_;
    autochangeline.stop();
    // The change has begun: its first second of waiting.
    immediateChangeDue_ = true;
    pumpWait(1000);
    immediateChangeDue_ = false;
    // A disconnect that stops the automatic change (the user's, a refused status report, a
    // connect that gave up before dialling) keeps it stopped: restarting it here would have
    // the idle client dial again by itself a period later.
    if (closed_ || disconnects_ != disconnectsBefore)
        return;
    autochangeline.setInterval(*period);
    autochangelineTimer();
    if (closed_ || disconnects_ != disconnectsBefore)
        return;
    autochangeline.start();
}

void LineChange::disconnected(bool rotation) {
    if (rotation)
        return;
    ++disconnects_;
    autochangeline.stop();
    if (changing_)
        abandoned_ = true;
}

void LineChange::closing() {
    closed_ = true;
    autochangeline.stop();
    onechangetime.stop();
}

} // namespace kvt
