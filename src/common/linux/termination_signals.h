#pragma once

#include <QObject>

class QSocketNotifier;

namespace kvt {

// Turns SIGTERM, SIGINT and SIGHUP into a signal of the event loop, so that a program ended by
// its session (logout sends SIGTERM), by Ctrl-C or by a closed terminal runs its own close
// sequence instead of dying with its work half done. The handler only writes the signal's
// number to a pipe (a self-pipe, read by a QSocketNotifier); each signal is caught once, and the
// same signal again ends the process the default way, should the close sequence hang.
//
// One object per process: it installs the handlers when made and puts the old ones back when
// destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kvt
