#pragma once

#include <QString>

namespace kvt {

// The folder of this user's runtime files of the program: $XDG_RUNTIME_DIR/kvt, else
// $XDG_STATE_HOME/kvt (~/.local/state/kvt). The dial entries and the per-user command socket
// live under it. Not created here.
QString UserRuntimeFolder();

} // namespace kvt
