#pragma once

#include <QString>
#include <QStringList>

namespace kvt {

// The keys the settings dialog offers for the one-key line change, in its drop-down's order:
// F6 … F12, HOME, END.
QStringList HotKeyNames();

// The Windows virtual-key code the client has always stored and registered for a key name
// (F6 117 … F12 123, HOME 36, END 35), or 0 for a text that is none of the nine names exactly
// (case and spaces count).
int HotKeyCode(const QString& name);

} // namespace kvt
