#include "backend/login_texts.h"

#include "common/application_title.h"
#include "common/text_table.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"

namespace kvt {

namespace {

using LoginRow = TextRow<LoginWindowTexts>;

// In the order the language change sets them.
const LoginRow kLoginRows[] = {
    {&LoginWindowTexts::caption, "caption", "KVT Network Client v8.0.2", "Varnok动态加速器 v8.0.2"},
    {&LoginWindowTexts::sLabel1, "sLabel1", "UserName:", "用户名:"},
    {&LoginWindowTexts::sLabel2, "sLabel2", "Password:", "密  码:"},
    {&LoginWindowTexts::sLabel3, "sLabel3", "Language:", "语  言:"},
    {&LoginWindowTexts::chkpass, "chkpass", "save pass", "记住密码"},
    {&LoginWindowTexts::sButton1, "sButton1", "Register", "帐户注册"},
    {&LoginWindowTexts::sButton2, "sButton2", "Top Up", "帐户充值"},
    {&LoginWindowTexts::btn_login, "btn_login", "Login", "登  录", "登  陆"},
    {&LoginWindowTexts::btn_exit, "btn_exit", "Cancel", "关  闭"},
    {&LoginWindowTexts::Label3, "Label3", "Welcome to use KVT Network Client v8.0.2",
     "欢迎使用Varnok动态加速器 v8.0.2", ""},
    {&LoginWindowTexts::sGroupBox1, "sGroupBox1", "Login", "登录", "登陆"},
};
static_assert(CoversEveryMember(kLoginRows), "every member of LoginWindowTexts needs a row");

using MessageRow = TextRow<LoginMessages>;

const MessageRow kMessageRows[] = {
    {&LoginMessages::userEmpty, "userEmpty", "The user name cannot be empty", "账号不能为空"},
    {&LoginMessages::passwordEmpty, "passwordEmpty", "Password cannot be empty", "密码必须输入"},
    {&LoginMessages::connecting, "connecting", "Connecting to server, please wait......",
     "请稍候，正在向主节点获取连接信息......"},
    {&LoginMessages::networkPoor, "networkPoor",
     "network quality is poor, please try connecting again or try again later",
     "服务器繁忙或此时网络质量差，请重新尝试连接或稍后再试"},
    {&LoginMessages::updateAvailable, "updateAvailable",
     "There have been updated version, the old version may not be available, we strongly "
     "recommend that you download the latest version",
     "已经新版本，旧版本可能无法使用，建议您下载最新版本"},
    {&LoginMessages::wrongPassword, "wrongPassword", "The user name or password is incorrect",
     "用户名或密码错误"},
    {&LoginMessages::accountExpired, "accountExpired",
     "This account has expired, please recharge in time to use",
     "此帐户已过期，请及时充值后才能使用此功能"},
    {&LoginMessages::freeTimeUsedUp, "freeTimeUsedUp",
     "This account free test time has run out, please register normal account",
     "此帐户免费测试时间已经用完，请注册正式帐户"},
};
static_assert(CoversEveryMember(kMessageRows), "every member of LoginMessages needs a row");

} // namespace

LoginWindowTexts LoginTexts(int language) {
    LoginWindowTexts texts = TextsIn(kLoginRows, language);
    // The status line of the traditional window has always shown the bare title.
    if (language == 3)
        texts.Label3 = ToTraditional(ApplicationTitleSimplified());
    return texts;
}

LoginWindowTexts LoginTexts() {
    return LoginTexts(UiLanguage);
}

LoginWindowTexts LoginDesignTexts() {
    return DesignTextsOf(kLoginRows);
}

QList<NamedText> Entries(const LoginWindowTexts& texts) {
    return EntriesOf(kLoginRows, texts);
}

LoginMessages LoginMessageTexts(int language) {
    return TextsIn(kMessageRows, language);
}

LoginMessages LoginMessageTexts() {
    return LoginMessageTexts(UiLanguage);
}

QList<NamedText> Entries(const LoginMessages& texts) {
    return EntriesOf(kMessageRows, texts);
}

QString NoticeBoardCaption() {
    return QStringLiteral("公告栏");
}

} // namespace kvt
