// The refresh of the server list while the client runs (menu "Refresh line").

#include "backend/http_exchange.h"
#include "backend/script_url.h"
#include "common/pump_wait.h"
#include "common/text_choice.h"
#include "common/user_prompts.h"
#include "lines/line_catalogue.h"
#include "lines/line_chooser.h"

namespace kvt {

void LineChooser::N14Click() {
    const QString answer = FetchText(ServerListUrl(QStringLiteral("flushvpnlistkvt802")));
    PumpMessages();
    if (answer.isEmpty()) {
        Prompts().message(Tr("Unable to update the server list, please try again later",
                             "无法更新服务器列表，请稍后再试"),
                          UserPrompts::Icon::None);
        return;
    }
    ReplaceLineCatalogue(answer);
    RestoreChoices();
    AreaTxt2Change();
}

} // namespace kvt
