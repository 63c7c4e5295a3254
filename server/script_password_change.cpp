// "mypass_savekvt802.php": password change. Fields "UserID", "Upassword" (old), "Upassword1"
// (new), "Upassword2" (new again). Answers "ok" once the account's digests follow the new
// password (the old one stops working at once: the user check, the server-list token and
// the pre-dial checkcode are all derived from them), "1" when the old password does not
// prove the account, and "error" for a form that breaks the dialog's rules or cannot be read.

#include "script_forms.h"
#include "scripts.h"

#include <httplib.h>

namespace kvt::server {

void answerPasswordChange(const httplib::Request& request, httplib::Response& response,
                          const ServiceContext& context) {
    const std::optional<PasswordChange> change = readPasswordChange(FormFields::ofRequest(request));
    if (!change) {
        sendText(response, std::string(MalformedAnswer));
        return;
    }
    const PasswordChangeResult result =
        context.store->changePassword(change->userName, change->oldPassword, change->newPassword);
    sendText(response, result == PasswordChangeResult::Changed ? "ok" : "1");
}

} // namespace kvt::server
