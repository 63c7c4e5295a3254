#include "common/advanced_settings.h"

namespace kvt {

AdvancedSettings& Advanced() {
    static AdvancedSettings settings;
    return settings;
}

void ResetAdvancedSettings() {
    Advanced() = {};
}

std::optional<int> SettingSeconds(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return std::nullopt;
    // Large enough for any interval a person types, small enough for a timer's milliseconds.
    return qBound(-2000000, value, 2000000);
}

} // namespace kvt
