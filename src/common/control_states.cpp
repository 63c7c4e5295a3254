#include "common/control_states.h"

namespace kvt {

ControlStates::ControlStates(QObject* parent) : QObject(parent) {
    enabled_.insert(QStringLiteral("btn_disconn"), false);
}

void ControlStates::setEnabled(const QString& control, bool enabled) {
    enabled_.insert(control, enabled);
    Q_EMIT enabledChanged(control, enabled);
}

bool ControlStates::isEnabled(const QString& control) const {
    return enabled_.value(control, true);
}

void ControlStates::setText(const QString& control, const QString& text) {
    Q_EMIT textChanged(control, text);
}

} // namespace kvt
