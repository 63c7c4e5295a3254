#include "app/hot_key_names.h"

#include <array>

namespace kvt {

namespace {

struct NamedKey {
    const char* name;
    int code;
};

constexpr std::array<NamedKey, 9> kHotKeys{{{"F6", 117},
                                            {"F7", 118},
                                            {"F8", 119},
                                            {"F9", 120},
                                            {"F10", 121},
                                            {"F11", 122},
                                            {"F12", 123},
                                            {"HOME", 36},
                                            {"END", 35}}};

} // namespace

QStringList HotKeyNames() {
    QStringList names;
    for (const NamedKey& key : kHotKeys)
        names.append(QString::fromLatin1(key.name));
    return names;
}

int HotKeyCode(const QString& name) {
    for (const NamedKey& key : kHotKeys)
        if (name == QLatin1String(key.name))
            return key.code;
    return 0;
}

} // namespace kvt
