#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace kvt {

// The change of line that gives the user a new public address: automatically every
// (AutoChangeSeconds + 10) seconds while connected (`autochangeline`), or on one key
// (`onechangeline`, throttled by `onechangetime`). The connection tells it when a dial
// starts, fails or is hung up; it owns its two timers.
class LineChange : public QObject {
    Q_OBJECT
public:
    explicit LineChange(QObject* parent = nullptr);

    QTimer autochangeline; // 30000 ms until a connection sets the period
    QTimer onechangetime;  // 15000 ms

    // Tick of `autochangeline`: the automatic change.
    void autochangelineTimer();

    // What the connection reports.
    // A dial started; `userConnect` when the user (not the rotation) connected.
    void dialStarted(bool userConnect);
    // A dial failed or stayed undecided: while the automatic change runs, the next line is
    // dialled at once.
    void dialFailed();
    // The connection was hung up; the rotation's own hang-up leaves the change running.
    void disconnected(bool rotation);

    // Waits while the event loop runs; PumpWait unless a test replaces it.
    std::function<void(int ms)> pumpWait;

Q_SIGNALS:
    // A change of line begins.
    void changeStarted();
};

} // namespace kvt
