// The backend's readers of untrusted text: form bodies, the forms of the report and account
// scripts, the server-list query and the administrator's list of lines. Beyond not failing,
// every value a form reader accepts must be plain text within its bounds (it is stored and
// sent back), a list that is accepted must come back unchanged from its text form, and every
// entry of the document made from it must keep five non-empty fields, so that the client
// reads the fields in their places.
#include "catalogue.h"
#include "field_rules.h"
#include "form_fields.h"
#include "script_forms.h"
#include "server_list.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kvt::server;

namespace {

// Whatever a form reader accepts is plain text within its bounds.
void checkForms(const FormFields& form) {
    const auto plain = [](const std::string& value) {
        if (!isPlainText(value))
            std::abort();
    };
    if (const auto report = readStatusReport(form)) {
        for (const std::string* value : {&report->serverIp, &report->userPeerIp, &report->clientIp,
                                         &report->uniqueId, &report->userName})
            plain(*value);
        if (report->uniqueId.empty() || report->userName.empty() || report->xmitBytes < 0 ||
            report->recvBytes < 0 || report->onlineMs < 0)
            std::abort();
    }
    if (const auto registration = readRegistration(form)) {
        for (const std::string* value :
             {&registration->trueName, &registration->mobile, &registration->email,
              &registration->qq, &registration->address})
            plain(*value);
        if (!isRegistrableName(registration->userName) ||
            !isAcceptablePassword(registration->password))
            std::abort();
    }
    if (const auto topUp = readTopUp(form)) {
        for (const std::string* value :
             {&topUp->userName, &topUp->password, &topUp->cardId, &topUp->cardPassword})
            plain(*value);
    }
    if (const auto change = readPasswordChange(form)) {
        plain(change->userName);
        plain(change->oldPassword);
        if (!isAcceptablePassword(change->newPassword))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)FormFields::parse(text, true).value("UserID");
    (void)FormFields::parse(text, false).value("viewstr");
    (void)parseServerListQuery(text);

    // The forms as the client sends them, with the input standing in for one value or for
    // the whole body, so that the readers' accepting paths are reached too.
    const std::string value = percentDecode(text, false).substr(0, 300);
    std::string escaped;
    for (const unsigned char c : value) {
        static const char hex[] = "0123456789ABCDEF";
        escaped += '%';
        escaped += hex[c >> 4];
        escaped += hex[c & 15];
    }
    const std::string forms[] = {
        std::string(text),
        "serverip=1.2.3.4&userpeerip=5.6.7.8&clientip=&uniqueid=" + escaped +
            "&username=demo&xmitdata=1&recvdata=2&onlinetime=" + escaped.substr(0, 60),
        "UserID=" + escaped + "&Upassword=" + escaped + "&Upassword2=" + escaped +
            "&User_True=&User_Mobile=" + escaped + "&Email_Address=&User_QQ=&User_Address=",
        "UserID=demo&Upassword=demo123&mycardid=" + escaped + "&mycardpass=" + escaped,
        "UserID=" + escaped + "&Upassword=x&Upassword1=" + escaped + "&Upassword2=" + escaped,
    };
    for (const std::string& formText : forms)
        checkForms(FormFields::parse(formText, true));
    for (const std::string_view piece : {text.substr(0, 20), text}) {
        if (const auto count = parseCount(piece); count && *count < 0)
            std::abort();
    }

    const CatalogueText parsed = parseCatalogueText(text);
    if (!parsed.error.empty())
        return 0;
    const CatalogueText again = parseCatalogueText(formatCatalogueText(parsed.areas));
    if (!again.error.empty() || !(again.areas == parsed.areas))
        std::abort();
    const std::string document = serverListDocument(parsed.areas);
    std::size_t start = 0;
    while (start < document.size()) {
        const std::size_t end = document.find("\r\n", start);
        const std::string_view row(document.data() + start, end - start);
        start = end + 2;
        if (row.starts_with('['))
            continue;
        const std::size_t equals = row.find('=');
        if (equals == std::string_view::npos)
            std::abort();
        std::string_view value = row.substr(equals + 1);
        int fields = 0;
        while (true) {
            const std::size_t comma = value.find(',');
            if (value.substr(0, comma).empty())
                std::abort();
            ++fields;
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
        if (fields != 5)
            std::abort();
    }
    return 0;
}
