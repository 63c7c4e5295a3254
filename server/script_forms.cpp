#include "script_forms.h"

#include "field_rules.h"

namespace kvt::server {

namespace {

// The field when it is there and plain text; an empty one only when allowed.
std::optional<std::string> plainField(const FormFields& fields, std::string_view name,
                                      bool mayBeEmpty = false) {
    std::optional<std::string> value = fields.value(name);
    if (!value || !isPlainText(*value) || (value->empty() && !mayBeEmpty))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> countField(const FormFields& fields, std::string_view name) {
    const std::optional<std::string> value = fields.value(name);
    return value ? parseCount(*value) : std::nullopt;
}

} // namespace

std::optional<StatusReport> readStatusReport(const FormFields& fields) {
    const auto serverIp = plainField(fields, "serverip", true);
    const auto userPeerIp = plainField(fields, "userpeerip", true);
    const auto clientIp = plainField(fields, "clientip", true);
    const auto uniqueId = plainField(fields, "uniqueid");
    const auto userName = plainField(fields, "username");
    const auto xmit = countField(fields, "xmitdata");
    const auto recv = countField(fields, "recvdata");
    const auto online = countField(fields, "onlinetime");
    if (!serverIp || !userPeerIp || !clientIp || !uniqueId || !userName || !xmit || !recv ||
        !online)
        return std::nullopt;
    return StatusReport{*serverIp, *userPeerIp, *clientIp, *uniqueId,
                        *userName, *xmit,       *recv,     *online};
}

std::optional<Registration> readRegistration(const FormFields& fields) {
    const auto userName = plainField(fields, "UserID");
    const auto password = plainField(fields, "Upassword");
    const auto repeated = plainField(fields, "Upassword2");
    const auto trueName = plainField(fields, "User_True", true);
    const auto mobile = plainField(fields, "User_Mobile", true);
    const auto email = plainField(fields, "Email_Address", true);
    const auto qq = plainField(fields, "User_QQ", true);
    const auto address = plainField(fields, "User_Address", true);
    if (!userName || !password || !repeated || !trueName || !mobile || !email || !qq || !address)
        return std::nullopt;
    if (!isRegistrableName(*userName) || !isAcceptablePassword(*password) || *password != *repeated)
        return std::nullopt;
    if (mobile->empty() && email->empty() && qq->empty() && address->empty())
        return std::nullopt;
    return Registration{*userName, *password, *trueName, *mobile, *email, *qq, *address};
}

std::optional<TopUpRequest> readTopUp(const FormFields& fields) {
    const auto userName = plainField(fields, "UserID");
    const auto password = plainField(fields, "Upassword");
    const auto cardId = plainField(fields, "mycardid");
    const auto cardPassword = plainField(fields, "mycardpass");
    if (!userName || !password || !cardId || !cardPassword)
        return std::nullopt;
    return TopUpRequest{*userName, *password, *cardId, *cardPassword};
}

std::optional<PasswordChange> readPasswordChange(const FormFields& fields) {
    const auto userName = plainField(fields, "UserID");
    const auto oldPassword = plainField(fields, "Upassword");
    const auto newPassword = plainField(fields, "Upassword1");
    const auto repeated = plainField(fields, "Upassword2");
    if (!userName || !oldPassword || !newPassword || !repeated)
        return std::nullopt;
    if (!isAcceptablePassword(*newPassword) || *newPassword != *repeated)
        return std::nullopt;
    return PasswordChange{*userName, *oldPassword, *newPassword};
}

} // namespace kvt::server
