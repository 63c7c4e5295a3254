#include "backend/account_dialog_texts.h"

#include "common/text_table.h"
#include "common/ui_language.h"

namespace kvt {

namespace {

using RegistrationRow = TextRow<RegistrationWindowTexts>;
const RegistrationRow kRegistrationRows[] = {
    {&RegistrationWindowTexts::caption, "caption", "Register", "帐户注册"},
    {&RegistrationWindowTexts::sLabel1, "sLabel1", "UserName:", "用户名:"},
    {&RegistrationWindowTexts::sLabel2, "sLabel2", "Password:", "密码:"},
    {&RegistrationWindowTexts::sLabel3, "sLabel3", "Confirm Password:", "确认密码:"},
    {&RegistrationWindowTexts::sLabel5, "sLabel5", "Phone:", "电话:"},
    {&RegistrationWindowTexts::sLabel6, "sLabel6", "E-Mail:", "邮箱:"},
    {&RegistrationWindowTexts::sLabel8, "sLabel8", "QQ/MSN:", "QQ/MSN:"},
    {&RegistrationWindowTexts::sLabel7, "sLabel7", "Address:", "地址:"},
    {&RegistrationWindowTexts::sLabel9, "sLabel9", "The above 4 at least need to fill in 1",
     "这四项联系信息至少要填写一项"},
    {&RegistrationWindowTexts::sButton1, "sButton1", "Submit", "注册"},
    {&RegistrationWindowTexts::sButton2, "sButton2", "Cancel", "取消"},
};
static_assert(CoversEveryMember(kRegistrationRows),
              "every member of RegistrationWindowTexts needs a row");

using TopUpRow = TextRow<TopUpWindowTexts>;
const TopUpRow kTopUpRows[] = {
    {&TopUpWindowTexts::caption, "caption", "Top Up by Pre-paid cards", "帐户充值"},
    {&TopUpWindowTexts::sLabel1, "sLabel1", "UserID:", "用户名:"},
    {&TopUpWindowTexts::sLabel2, "sLabel2", "Password:", "密码:"},
    {&TopUpWindowTexts::sLabel3, "sLabel3", "Card ID:", "充值卡号:"},
    {&TopUpWindowTexts::sLabel4, "sLabel4", "Card Password:", "充值密码:"},
    {&TopUpWindowTexts::sButton1, "sButton1", "Submit", "充值"},
    {&TopUpWindowTexts::sButton2, "sButton2", "Cancel", "取消"},
};
static_assert(CoversEveryMember(kTopUpRows), "every member of TopUpWindowTexts needs a row");

using PasswordRow = TextRow<PasswordWindowTexts>;
const PasswordRow kPasswordRows[] = {
    {&PasswordWindowTexts::caption, "caption", "Update Password", "修改密码"},
    {&PasswordWindowTexts::sLabel1, "sLabel1", "UserID:", "用户名:"},
    {&PasswordWindowTexts::sLabel2, "sLabel2", "Password:", "旧密码:"},
    {&PasswordWindowTexts::sLabel3, "sLabel3", "New Password:", "新密码:"},
    {&PasswordWindowTexts::sLabel4, "sLabel4", "Confirm Password:", "确认密码:"},
    {&PasswordWindowTexts::sButton1, "sButton1", "Submit", "修改"},
    {&PasswordWindowTexts::sButton2, "sButton2", "Cancel", "取消"},
};
static_assert(CoversEveryMember(kPasswordRows), "every member of PasswordWindowTexts needs a row");

using UserNameRow = TextRow<UserNameMessages>;
const UserNameRow kUserNameRows[] = {
    {&UserNameMessages::empty, "empty", "The user name cannot be empty", "用户名不能为空"},
    {&UserNameMessages::notLettersDigits, "notLettersDigits",
     "User name can only be letters and numbers or a combination of the two",
     "用户名只能为字母和数字或两者的组合"},
};
static_assert(CoversEveryMember(kUserNameRows), "every member of UserNameMessages needs a row");

using RegistrationMessageRow = TextRow<RegistrationMessages>;
const RegistrationMessageRow kRegistrationMessageRows[] = {
    {&RegistrationMessages::passwordTooShort, "passwordTooShort", "Need at least 6", "密码至少6位"},
    {&RegistrationMessages::confirmEmpty, "confirmEmpty", "Confirm Password can not be empty",
     "确认密码不能为空"},
    {&RegistrationMessages::passwordsDiffer, "passwordsDiffer",
     "The two input password do not match", "输入的二次密码不一致"},
    {&RegistrationMessages::noContact, "noContact", "The above 4 at least need to fill in 1",
     "联系信息至少要填写一项"},
    {&RegistrationMessages::stopped, "stopped",
     "Has stopped registration function, please contact customer service",
     "已经停止注册功能，请联系客服"},
    {&RegistrationMessages::nameTaken, "nameTaken",
     "User name already exists, please re-enter a new name", "用户名已经存在，请重新输入用户名"},
    {&RegistrationMessages::registered, "registered", "Successfully registered", "注册成功"},
    {&RegistrationMessages::failed, "failed", "Registration failed, please try again",
     "注册失败，请再试"},
};
static_assert(CoversEveryMember(kRegistrationMessageRows),
              "every member of RegistrationMessages needs a row");

using TopUpMessageRow = TextRow<TopUpMessages>;
const TopUpMessageRow kTopUpMessageRows[] = {
    {&TopUpMessages::passwordEmpty, "passwordEmpty", "Password can not be empty", "密码不能为空"},
    {&TopUpMessages::cardEmpty, "cardEmpty", "Card number can not be empty", "充值卡号不能为空"},
    {&TopUpMessages::cardFormat, "cardFormat", "Card number format is wrong", "充值卡号格式不对"},
    {&TopUpMessages::cardPasswordEmpty, "cardPasswordEmpty", "Card password can not be empty",
     "充值卡密码不能为空"},
    {&TopUpMessages::cardPasswordFormat, "cardPasswordFormat", "Card password format is wrong",
     "充值卡密码格式不对"},
    {&TopUpMessages::wrongAccount, "wrongAccount",
     "The user name or password is incorrect, please check and try again",
     "用户名或密码不对，请核对后再试"},
    {&TopUpMessages::wrongCard, "wrongCard",
     "The card number or password is incorrect, please check and try again",
     "充值卡号或密码不对，请核对后再试"},
    {&TopUpMessages::cardExpired, "cardExpired",
     "This card has expired, please check and try again", "此充值卡已过期，请核对后再试"},
    {&TopUpMessages::toppedUp, "toppedUp", "Successfully recharged", "充值成功"},
    {&TopUpMessages::failed, "failed", "Recharge failed, please try again later",
     "充值失败，请稍后再试"},
};
static_assert(CoversEveryMember(kTopUpMessageRows), "every member of TopUpMessages needs a row");

using PasswordMessageRow = TextRow<PasswordChangeMessages>;
const PasswordMessageRow kPasswordMessageRows[] = {
    {&PasswordChangeMessages::oldPasswordEmpty, "oldPasswordEmpty", "Password cannot be empty",
     "旧密码不能为空"},
    {&PasswordChangeMessages::newPasswordTooShort, "newPasswordTooShort", "Need at least 6",
     "新密码至少6位"},
    {&PasswordChangeMessages::confirmEmpty, "confirmEmpty", "Confirm Password can not be empty",
     "确认密码不能为空"},
    {&PasswordChangeMessages::passwordsDiffer, "passwordsDiffer",
     "The two input password do not match", "输入的二次密码不一致"},
    {&PasswordChangeMessages::wrongAccount, "wrongAccount",
     "The user name or password is incorrect, please check and try again",
     "用户名或密码不对，请核对后再试"},
    {&PasswordChangeMessages::changed, "changed", "Successfully updated", "修改成功"},
    {&PasswordChangeMessages::failed, "failed", "update failed, please try again later",
     "修改失败，请稍后再试"},
};
static_assert(CoversEveryMember(kPasswordMessageRows),
              "every member of PasswordChangeMessages needs a row");

} // namespace

RegistrationWindowTexts RegistrationTexts(int language) {
    return TextsIn(kRegistrationRows, language);
}
RegistrationWindowTexts RegistrationTexts() {
    return RegistrationTexts(UiLanguage);
}
TopUpWindowTexts TopUpTexts(int language) {
    return TextsIn(kTopUpRows, language);
}
TopUpWindowTexts TopUpTexts() {
    return TopUpTexts(UiLanguage);
}
PasswordWindowTexts PasswordTexts(int language) {
    return TextsIn(kPasswordRows, language);
}
PasswordWindowTexts PasswordTexts() {
    return PasswordTexts(UiLanguage);
}

QList<NamedText> Entries(const RegistrationWindowTexts& texts) {
    return EntriesOf(kRegistrationRows, texts);
}
QList<NamedText> Entries(const TopUpWindowTexts& texts) {
    return EntriesOf(kTopUpRows, texts);
}
QList<NamedText> Entries(const PasswordWindowTexts& texts) {
    return EntriesOf(kPasswordRows, texts);
}

UserNameMessages UserNameMessageTexts(int language) {
    return TextsIn(kUserNameRows, language);
}
UserNameMessages UserNameMessageTexts() {
    return UserNameMessageTexts(UiLanguage);
}
RegistrationMessages RegistrationMessageTexts(int language) {
    return TextsIn(kRegistrationMessageRows, language);
}
RegistrationMessages RegistrationMessageTexts() {
    return RegistrationMessageTexts(UiLanguage);
}
TopUpMessages TopUpMessageTexts(int language) {
    return TextsIn(kTopUpMessageRows, language);
}
TopUpMessages TopUpMessageTexts() {
    return TopUpMessageTexts(UiLanguage);
}
PasswordChangeMessages PasswordChangeMessageTexts(int language) {
    return TextsIn(kPasswordMessageRows, language);
}
PasswordChangeMessages PasswordChangeMessageTexts() {
    return PasswordChangeMessageTexts(UiLanguage);
}

} // namespace kvt
