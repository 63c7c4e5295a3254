#pragma once

// The forms of the status report and the three account scripts, read from the request's
// fields and checked. Each reader returns nothing when the form is malformed: a field
// missing, not plain text (field_rules.h), over-long, or breaking the script's own rules.

#include "form_fields.h"
#include "service_store.h"

#include <optional>
#include <string>

namespace kvt::server {

// "serverip", "userpeerip", "clientip", "uniqueid", "username", "xmitdata", "recvdata",
// "onlinetime". The user name and unique id must not be empty, the last three must be
// decimal counts; the addresses may be empty (the client sends an empty "clientip" when it
// cannot read the tunnel's address).
std::optional<StatusReport> readStatusReport(const FormFields& fields);

// "UserID", "Upassword", "Upassword2", "User_True", "User_Mobile", "Email_Address", "User_QQ",
// "User_Address". The name must be registrable, the password acceptable and equal to its
// repetition, and at least one of the four contact fields filled in.
std::optional<Registration> readRegistration(const FormFields& fields);

// "UserID", "Upassword", "mycardid", "mycardpass", none of them empty.
std::optional<TopUpRequest> readTopUp(const FormFields& fields);

struct PasswordChange {
    std::string userName;
    std::string oldPassword;
    std::string newPassword;
};

// "UserID", "Upassword" (old), "Upassword1" (new), "Upassword2" (new again). The new password
// must be acceptable and equal to its repetition.
std::optional<PasswordChange> readPasswordChange(const FormFields& fields);

} // namespace kvt::server
