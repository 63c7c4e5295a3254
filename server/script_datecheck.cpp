// "datecheckkvt802.php" (and "_en", "_tw"): the expiry check the client runs every 15 minutes
// while connected. Fields "UserID" and "Upassword" (plain). Answers "error", "expire" or
// "useup" as the user check does, which end the connection; otherwise the days left, as
// "remaind day:N" / "剩余天数:N" / "剩餘天數:N" by variant, which the client shows as a
// reminder at 3 days or fewer.

#include "account_check.h"
#include "form_fields.h"
#include "scripts.h"

#include <httplib.h>

namespace kvt::server {

void answerDatecheck(const httplib::Request& request, httplib::Response& response,
                     const ServiceContext& context, AnswerLanguage language) {
    const FormFields fields = FormFields::ofRequest(request);
    const QDate today = QDate::currentDate();
    const AccountCheck check =
        checkAccount(*context.store, fields.value("UserID"), fields.value("Upassword"), today);
    if (check.verdict != AccountVerdict::Valid) {
        sendText(response, std::string(verdictToken(check.verdict)));
        return;
    }
    sendText(response, remainingDaysAnswer(*check.account, language, today));
}

} // namespace kvt::server
