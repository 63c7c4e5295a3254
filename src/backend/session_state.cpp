#include "backend/session_state.h"

namespace kvt {

void ResetSession() {
    Session() = {};
}

SessionState& Session() {
    static SessionState session;
    return session;
}

} // namespace kvt
