#pragma once

// One handler per backend script or page group; router.cpp maps the paths to them. Every
// text answer is UTF-8 and says so in its Content-Type.

#include "answer_language.h"
#include "service_context.h"

#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace kvt::server {

void sendText(httplib::Response& response, std::string text);

// "netcheckkvt802.php": the main node answer (script_netcheck.cpp).
void answerNetcheck(const httplib::Request& request, httplib::Response& response,
                    const ServiceContext& context);

// "usercheckkvt802.php" and its variants (script_usercheck.cpp).
void answerUsercheck(const httplib::Request& request, httplib::Response& response,
                     const ServiceContext& context, AnswerLanguage language);

// "vpnlistkvt802.php", "flushvpnlistkvt802.php" and their variants (script_vpnlist.cpp).
void answerServerList(const httplib::Request& request, httplib::Response& response,
                      const ServiceContext& context);

// "ipcheckkvt802.php": the pre-dial query of the connect procedure (script_ipcheck.cpp).
void answerIpcheck(const httplib::Request& request, httplib::Response& response,
                   const ServiceContext& context);

// "datecheckkvt802.php" and its variants: the expiry check of a connection
// (script_datecheck.cpp).
void answerDatecheck(const httplib::Request& request, httplib::Response& response,
                     const ServiceContext& context, AnswerLanguage language);

// "statuscheckkvt802.php": the status report and the online limit (script_statuscheck.cpp).
void answerStatuscheck(const httplib::Request& request, httplib::Response& response,
                       const ServiceContext& context);

// "user_self_new_savekvt802.php": registration (script_registration.cpp).
void answerRegistration(const httplib::Request& request, httplib::Response& response,
                        const ServiceContext& context);

// "reckon_new_savekvt802.php": top-up by prepaid card (script_top_up.cpp).
void answerTopUp(const httplib::Request& request, httplib::Response& response,
                 const ServiceContext& context);

// "mypass_savekvt802.php": password change (script_password_change.cpp).
void answerPasswordChange(const httplib::Request& request, httplib::Response& response,
                          const ServiceContext& context);

// The answer of the account and report scripts to a request they cannot read (a field
// missing, over-long or not text, or a GET where a form post is due). The client takes it
// for a failure like any other answer that is not one of the script's tokens.
inline constexpr std::string_view MalformedAnswer = "error";

// The pages under "/kvtclient/" (pages.cpp). False for an unknown page name.
bool answerPage(std::string_view page, httplib::Response& response);

// "/admin/lines" (admin_lines.cpp).
void answerAdminLines(const httplib::Request& request, httplib::Response& response,
                      const ServiceContext& context);

} // namespace kvt::server
