#include "app/main_window_texts.h"

#include "common/text_table.h"
#include "common/ui_language.h"

namespace kvt {

namespace {

using MainRow = TextRow<MainWindowTexts>;

// In the order the language change sets them.
const MainRow kMainRows[] = {
    {&MainWindowTexts::caption, "caption", "KVT Network Client v8.0.2", "Varnok动态加速器 v8.0.2"},
    {&MainWindowTexts::sLabel3, "sLabel3", "Line:", "线路:", "线路："},
    {&MainWindowTexts::sLabel4, "sLabel4", "Protocol:", "模式:", "模式："},
    {&MainWindowTexts::rb_pptp, "rb_pptp", "Mode one", "模式一"},
    {&MainWindowTexts::rb_lp2p, "rb_lp2p", "Mode two", "模式二"},
    {&MainWindowTexts::sCheckBox1, "sCheckBox1", "128bit Encryption", "增强加密"},
    {&MainWindowTexts::btn_speed, "btn_speed", "Bat Speed", "批量测速"},
    {&MainWindowTexts::cesu, "cesu", "Speed test", "单个测速"},
    {&MainWindowTexts::statuslabel, "statuslabel", "Disconnected", "未连接"},
    {&MainWindowTexts::protocollabel, "protocollabel", "Protocol: Mode one", "模式: 模式一",
     "协议：PPTP"},
    {&MainWindowTexts::vt1_column1, "vt1_column1", "Line name", "线路名称"},
    {&MainWindowTexts::vt1_column2, "vt1_column2", "Delay(ms)", "延时(ms)"},
    {&MainWindowTexts::vt1_column3, "vt1_column3", "Online rate", "在线率"},
    {&MainWindowTexts::N2, "N2", "User Management", "用户管理", "帐户管理"},
    {&MainWindowTexts::N11, "N11", "Register", "用户注册", "帐户注册"},
    {&MainWindowTexts::N3, "N3", "Top Up", "用户充值", "帐户充值"},
    {&MainWindowTexts::N4, "N4", "Update Password", "修改密码"},
    {&MainWindowTexts::O1, "O1", "Refresh line", "刷新线路"},
    {&MainWindowTexts::N14, "N14", "Refresh line", "刷新线路"},
    {&MainWindowTexts::N15, "N15", "Advanced settings", "高级设置"},
    {&MainWindowTexts::N16, "N16", "Advanced settings", "高级设置"},
    {&MainWindowTexts::N17, "N17", "Speed test", "单个测速"},
    {&MainWindowTexts::N18, "N18", "Connect", "启动连接", "启用连接"},
    {&MainWindowTexts::N19, "N19", "copy line name", "复制线路名称"},
    {&MainWindowTexts::N9, "N9", "Show Main Window", "显示主界面"},
    {&MainWindowTexts::N7, "N7", "Exit", "退出"},
    {&MainWindowTexts::N8, "N8", "About", "关于"},
    {&MainWindowTexts::btn_conn, "btn_conn", "Connect", "启动连接"},
    {&MainWindowTexts::btn_disconn, "btn_disconn", "Disconnect", "断开连接"},
    {&MainWindowTexts::linenamesearch, "linenamesearch", "Search", "搜索"},
};
static_assert(CoversEveryMember(kMainRows), "every member of MainWindowTexts needs a row");

} // namespace

MainWindowTexts MainTexts(int language) {
    return TextsIn(kMainRows, language);
}

MainWindowTexts MainTexts() {
    return MainTexts(UiLanguage);
}

MainWindowTexts MainDesignTexts() {
    return DesignTextsOf(kMainRows);
}

QList<NamedText> Entries(const MainWindowTexts& texts) {
    return EntriesOf(kMainRows, texts);
}

QString AreaBarHint() {
    return QStringLiteral("选择你需要连接的国家或地区");
}

QString CloseQuestionText() {
    return Tr("Network is connected, are you sure you want to close it?",
              "VPN正在连接,关闭将断开VPN连接,您确定要关闭吗");
}

} // namespace kvt
