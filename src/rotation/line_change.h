#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace kvt {

class LineChooser;
class StatusPanel;
class VpnEngine;

// The change of line that gives the user a new public address: automatically every
// (AutoChangeSeconds + 10) seconds while connected (`autochangeline`), or on one key
// (`onechangeline`, throttled by `onechangetime`). A change announces itself in the status
// label, hangs up with the rotation's disconnect, may clean the client's browser, moves the
// line list's focus to the row after RotationCursor and dials that line with the rotation's
// connect. The connection tells it when a dial starts, fails or is hung up; it owns its two
// timers and reads the advanced settings at each step.
class LineChange : public QObject {
    Q_OBJECT
public:
    LineChange(VpnEngine& vpn, LineChooser& lines, StatusPanel& panel, QObject* parent = nullptr);

    QTimer autochangeline; // 30000 ms until a connection sets the period
    QTimer onechangetime;  // 15000 ms: while it runs, a one-key change is refused

    // Tick of `autochangeline`: the automatic change.
    void autochangelineTimer();
    // The hidden menu item `onechangeline` ("一键换IP"), which the hot key and
    // `kvt-client --change-line` trigger: the one-key change.
    void onechangelineClick();
    // Tick of `onechangetime`: the throttle ends 12 seconds later.
    void onechangetimeTimer();

    // True from the announcement of a change until the next line's dial has been started or
    // the change ended early. Its waits run the event loop, so timers and the hot key can
    // ask for another change meanwhile: such a request is refused.
    bool changing() const { return changing_; }

    // What the connection reports.
    // A dial started; `userConnect` when the user (not the rotation) connected.
    void dialStarted(bool userConnect);
    // A dial failed or stayed undecided: while the automatic change runs, the next line is
    // dialled at once.
    void dialFailed();
    // The connection was hung up; the rotation's own hang-up leaves the change running. Any
    // other disconnect (the user's, a refused status report) also ends a change that is
    // waiting, so that it does not dial again behind the user's back.
    void disconnected(bool rotation);
    // The program is closing: the timers stop and a change that is waiting ends there.
    void closing();

    // Waits while the event loop runs; PumpWait unless a test replaces it.
    std::function<void(int ms)> pumpWait;
    // The browser clean-up of a change: ClearBrowserCookies, then ClearUrlCache. False (a
    // failure) ends the change at once. Tests replace it.
    std::function<bool()> cleanBrowser;

Q_SIGNALS:
    // A change of line begins: the current line is about to be hung up.
    void changeStarted();
    // The change is over: the next line's dial has been started, or the change ended early.
    void changeFinished();

private:
    class Running;

    // The cleaning step: its status text, a second's wait, then the clean-up. False when the
    // change is to end here.
    bool cleaningStep();
    // Moves to the next row and dials its line. False when the change ended before dialling.
    bool nextLineAndConnect();
    // Whether the change may go on after a wait.
    bool mayGoOn() const { return !abandoned_ && !closed_; }

    VpnEngine& vpn_;
    LineChooser& lines_;
    StatusPanel& panel_;
    bool changing_ = false;
    bool abandoned_ = false;
    bool closed_ = false;
    bool immediateChangeDue_ = false; // a failed dial's change waits to begin
    quint64 disconnects_ = 0;         // disconnects that stopped the automatic change
};

} // namespace kvt
