#include "app/advanced_settings_texts.h"

#include "common/text_table.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"

namespace kvt {

namespace {

using SettingsRow = TextRow<AdvancedSettingsWindowTexts>;
using T = AdvancedSettingsWindowTexts;

const SettingsRow kSettingsRows[] = {
    {&T::caption, "caption", "Advanced settings", "高级设置"},
    {&T::sGroupBox1, "sGroupBox1", "Auto Change IP setting", "自动换IP"},
    {&T::aclcheck, "aclcheck", "Enable Auto Change IP", "启用自动换IP"},
    {&T::sLabel1, "sLabel1", "Interval:", "时间间隔为："},
    {&T::sLabel2, "sLabel2", "seconds", "秒"},
    {&T::acldelcheck, "acldelcheck", "Auto clean  IE cache and Cookies when change ip",
     "换IP时自动清理IE缓存和Cookies"},
    {&T::sGroupBox2, "sGroupBox2", "Change Line Hotkey setting", "手工换IP热键设置"},
    {&T::shortcutkeycheck, "shortcutkeycheck", "Enable Hotkey", "启用手工换IP热键"},
    {&T::shortcutdelcheck, "shortcutdelcheck", "Auto clean  IE cache and Cookies when change ip",
     "换IP时自动清理IE缓存和Cookies"},
    {&T::sButton1, "sButton1", "OK", "确认"},
    {&T::sButton2, "sButton2", "Cancel", "取消"},
    {&T::sGroupBox3, "sGroupBox3", "Auto Redial", "自动断线重拨"},
    {&T::redialcheck, "redialcheck", "Enable auto redial", "启用断线自动重拨"},
    {&T::sLabel3, "sLabel3", "redial interval:", "重拨间隔时间："},
    {&T::sLabel4, "sLabel4", "seconds", "秒"},
    {&T::sGroupBox4, "sGroupBox4", "Other", "其它"},
    {&T::taskmincheck, "taskmincheck", "Minimized to the tray After successful",
     "连接成功后最小化到任务栏"},
    {&T::killswitchcheck, "killswitchcheck", "Block the network while the line changes or drops",
     "换IP或断线时阻止网络"},
    {&T::killswitchlancheck, "killswitchlancheck", "Allow the local network while blocked",
     "阻止网络时允许访问局域网"},
    {&T::sGroupBox5, "sGroupBox5", "DNS Settings", "DNS设置"},
    {&T::sRadioButton1, "sRadioButton1", "Maintain the current DNS settings", "保持当前DNS设置"},
    {&T::sRadioButton2, "sRadioButton2", "Recover the local default DNS settings",
     "恢复默认本地DNS设置"},
    {&T::sRadioButton3, "sRadioButton3", "Set to GoogleDNS(8.8.8.8,8.8.4.4)",
     "设置为GoogleDNS(8.8.8.8,8.8.4.4)"},
    {&T::sRadioButton4, "sRadioButton4", "Set to OpenDNS(208.67.222.222,208.67.220.220)",
     "设置为OpenDNS(208.67.222.222,208.67.220.220)"},
    {&T::sRadioButton5, "sRadioButton5", "Set to security DNS(114.114.114.119,114.114.115.119)",
     "设置为安全DNS(114.114.114.119,114.114.115.119)"},
    {&T::sRadioButton6, "sRadioButton6", "Custom setting:", "手工设置为:"},
};
static_assert(CoversEveryMember(kSettingsRows),
              "every member of AdvancedSettingsWindowTexts needs a row");

} // namespace

AdvancedSettingsWindowTexts AdvancedSettingsTexts(int language) {
    AdvancedSettingsWindowTexts texts = TextsIn(kSettingsRows, language);
    // Traditional Chinese takes these two from their forms with a half-width colon.
    if (language == 3) {
        texts.sLabel1 = ToTraditional(QStringLiteral("时间间隔为:"));
        texts.sLabel3 = ToTraditional(QStringLiteral("重拨间隔时间:"));
    }
    return texts;
}

AdvancedSettingsWindowTexts AdvancedSettingsTexts() {
    return AdvancedSettingsTexts(UiLanguage);
}

QList<NamedText> Entries(const AdvancedSettingsWindowTexts& texts) {
    return EntriesOf(kSettingsRows, texts);
}

QString SecurityDnsHint() {
    return QStringLiteral(
        "此DNS拦截钓鱼、病毒、木马等网站  增强网银、证券、购物、游戏、隐私信息安全");
}

QString CustomDnsHint() {
    return QStringLiteral("输入你想设置的DNS服务器IP地址，2个地址之间用逗号分开");
}

QString DnsListEmptyText() {
    return Tr("DNS IP can not be empty", "DNS IP不能为空");
}

QString BothAutomaticText() {
    return Tr("Auto redial and Auto Change IP cannot simultaneously enabled",
              "自动换IP和自动重拨不能同时启用");
}

QString IntervalEmptyText() {
    return Tr("Interval can not be empty", "间隔时间不能为空");
}

QString IntervalTooShortText() {
    return Tr("Interval Time cannot be less than 30 seconds", "间隔时间不能小于30秒");
}

QString IntervalNotNumberText() {
    return Tr("Interval must be a whole number of seconds, for example 180",
              "间隔时间必须是整数秒数，例如180");
}

QString RedialIntervalEmptyText() {
    return Tr("auto redial Interval can not be empty", "自动重拨间隔时间不能为空");
}

QString RedialIntervalTooShortText() {
    return Tr("auto redial Interval Time cannot be less than 15 seconds",
              "自动重拨间隔时间不能小于15秒");
}

QString RedialIntervalNotNumberText() {
    return Tr("auto redial Interval must be a whole number of seconds, for example 30",
              "自动重拨间隔时间必须是整数秒数，例如30");
}

} // namespace kvt
