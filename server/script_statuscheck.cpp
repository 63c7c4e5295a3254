// "statuscheckkvt802.php": the status report the client posts every 218 s while connected
// with an account the backend supplied. Fields "serverip", "userpeerip", "clientip",
// "uniqueid", "username", "xmitdata", "recvdata", "onlinetime".
//
// Every readable report is recorded as the latest state of its session (the account and
// "uniqueid": one dial). The answer is the acknowledgement token while the session holds one
// of the account's places (`online_limit`); a session holds a place from an accepted report
// until it has not reported for the online window (--online-window), or until a new session
// from the same public address ("userpeerip") takes it over: a line change or a redial of the
// same computer dials with a new "uniqueid". There is no report of a disconnect: the place of
// a session that ended otherwise frees itself when the session ages out.
// Anything but the token makes the client hang up and tell the user that too many computers
// are online: "overlimit" when every place is taken, "error" for an unknown or blocked
// account or a report that cannot be read.

#include "form_fields.h"
#include "script_forms.h"
#include "scripts.h"

#include <QDateTime>
#include <httplib.h>

namespace kvt::server {

namespace {
constexpr std::string_view Acknowledged = "9f1e7c04ab36d25e8c17f0b94e6a3d21";
constexpr std::string_view OverLimit = "overlimit";
constexpr std::string_view UnknownAccount = "error";
} // namespace

void answerStatuscheck(const httplib::Request& request, httplib::Response& response,
                       const ServiceContext& context) {
    const std::optional<StatusReport> report = readStatusReport(FormFields::ofRequest(request));
    if (!report) {
        sendText(response, std::string(MalformedAnswer));
        return;
    }
    const std::int64_t windowMs = std::int64_t(context.config.onlineWindowSeconds) * 1000;
    switch (context.store->reportStatus(*report, QDateTime::currentMSecsSinceEpoch(), windowMs)) {
    case ReportVerdict::Accepted:
        sendText(response, std::string(Acknowledged));
        return;
    case ReportVerdict::OverLimit:
        sendText(response, std::string(OverLimit));
        return;
    case ReportVerdict::UnknownAccount:
        break;
    }
    sendText(response, std::string(UnknownAccount));
}

} // namespace kvt::server
