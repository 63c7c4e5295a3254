// "reckon_new_savekvt802.php": top-up by prepaid card. Fields "UserID", "Upassword",
// "mycardid", "mycardpass". Answers "ok" when the card's days were added to the account, "1"
// for an unknown user, a wrong password or a blocked account, "2" for an unknown card, a wrong
// card password or a card that was used already, "3" for a card past its last valid day, and
// "error" for a form that cannot be read.

#include "script_forms.h"
#include "scripts.h"

#include <httplib.h>

namespace kvt::server {

void answerTopUp(const httplib::Request& request, httplib::Response& response,
                 const ServiceContext& context) {
    const std::optional<TopUpRequest> topUp = readTopUp(FormFields::ofRequest(request));
    if (!topUp) {
        sendText(response, std::string(MalformedAnswer));
        return;
    }
    switch (context.store->topUp(*topUp, QDate::currentDate()).result) {
    case TopUpResult::ToppedUp:
        sendText(response, "ok");
        return;
    case TopUpResult::WrongAccount:
        sendText(response, "1");
        return;
    case TopUpResult::WrongCard:
        sendText(response, "2");
        return;
    case TopUpResult::ExpiredCard:
        break;
    }
    sendText(response, "3");
}

} // namespace kvt::server
