#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace kvt {

// Which of the main window's controls are enabled, and the captions set at run time (the
// speed-test button's while the test runs), kept by control name. The subsystems that change
// them (connect, disconnect, the speed tests) write here; the window applies what the signals
// announce. A control that was never set is enabled, except `btn_disconn`, which starts
// disabled as the window is designed.
class ControlStates : public QObject {
    Q_OBJECT
public:
    explicit ControlStates(QObject* parent = nullptr);

    void setEnabled(const QString& control, bool enabled);
    bool isEnabled(const QString& control) const;
    // A caption set at run time; the window shows it until the next language change.
    void setText(const QString& control, const QString& text);

Q_SIGNALS:
    void enabledChanged(const QString& control, bool enabled);
    void textChanged(const QString& control, const QString& text);

private:
    QHash<QString, bool> enabled_;
};

} // namespace kvt
