#include "backend/update_download.h"

#include "backend/session_state.h"
#include "common/user_prompts.h"

namespace kvt {

void UpdatePromptDownload() {
    Prompts().openUrl(Session().UpdateUrl);
    Session().UpdateChoice = QStringLiteral("2");
}

} // namespace kvt
