// "user_self_new_savekvt802.php": registration from the client's dialog. Fields "UserID",
// "Upassword", "Upassword2", "User_True", "User_Mobile", "Email_Address", "User_QQ",
// "User_Address". Answers "ok" when the account was created (a trial account: --trial-days
// and --trial-limit), "2" when the name is taken (also in another letter case), "1" when
// registration is switched off (--no-registration), and "error" for a form that breaks the
// dialog's rules or cannot be read.

#include "script_forms.h"
#include "scripts.h"

#include <httplib.h>

namespace kvt::server {

void answerRegistration(const httplib::Request& request, httplib::Response& response,
                        const ServiceContext& context) {
    const ServerConfig& config = context.config;
    if (!config.registrationOpen) {
        sendText(response, "1");
        return;
    }
    const std::optional<Registration> registration =
        readRegistration(FormFields::ofRequest(request));
    if (!registration) {
        sendText(response, std::string(MalformedAnswer));
        return;
    }
    const QDate expiresOn = QDate::currentDate().addDays(config.trialDays);
    switch (context.store->registerAccount(*registration, expiresOn, config.trialOnlineLimit)) {
    case RegistrationResult::Created:
        sendText(response, "ok");
        return;
    case RegistrationResult::NameTaken:
        break;
    }
    sendText(response, "2");
}

} // namespace kvt::server
