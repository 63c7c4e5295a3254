// Mode two dials L2TP without IPsec. Before every mode-two dial the machine value
// "ProhibitIpSec" tells whether this machine has been prepared; the first time it is set and
// the kernel's L2TP modules are loaded.

#include "common/registry_store.h"
#include "common/text_choice.h"
#include "common/to_traditional.h"
#include "common/ui_language.h"
#include "common/user_prompts.h"
#include "netcfg/machine_network_configuration.h"

namespace kvt {

namespace {

QString parametersKey() {
    return QString::fromLatin1(RasManParametersKey);
}

QString valueName() {
    return QString::fromLatin1(ProhibitIpSecValue);
}

QString firstUseText() {
    if (UiLanguage == 2)
        return QStringLiteral("1、Setting L2TP parameters, please wait for 10 seconds\r\n\r\n"
                              "2、If there is a special problem, please restart your computer");
    const QString first = QStringLiteral(
        "1、此台电脑是第一次使用L2TP模式，点击确定后将自动进行必要的参数设置，请稍等10秒左右");
    const QString second =
        QStringLiteral("2、如果导致您的网络断线或无法成功连接，请重新启动电脑再试");
    if (UiLanguage == 3)
        return ToTraditional(first) + QStringLiteral("\r\n\r\n") + ToTraditional(second);
    return first + QStringLiteral("\r\n\r\n") + second;
}

} // namespace

bool MachineNetworkConfiguration::prepareModeTwo(
    const std::function<void(const QString&)>& setStatusRed) {
    RegistryStore& store = registryStore();
    // The key exists on a machine that has the remote-access manager; here a missing key means
    // only that this machine was never prepared, so it is created. What cannot be opened or
    // created (a store that cannot be written) ends the connect.
    if (store.createKey(RegistryRoot::LocalMachine, parametersKey()) != RegistryStatus::Ok) {
        Prompts().message(Tr("System error, does not support L2TP, will be linked with PPTP",
                             "系统出错，不支持L2TP，将以PPTP模式连接"),
                          UserPrompts::Icon::Warning);
        return false;
    }
    const RegistryRead<quint32> value =
        store.readDword(RegistryRoot::LocalMachine, parametersKey(), valueName());
    if (value.ok() && value.value == 1)
        return true;
    store.writeDword(RegistryRoot::LocalMachine, parametersKey(), valueName(), 1);
    Prompts().message(firstUseText(), UserPrompts::Icon::Information);
    if (setStatusRed)
        setStatusRed(Tr("Setting L2TP parameters, please wait for 10 seconds...",
                        "正在进行L2TP设置，请稍等10秒左右......"));
    forcel2tp();
    return true;
}

void MachineNetworkConfiguration::forcel2tp() {
    RegistryStore& store = registryStore();
    if (store.createKey(RegistryRoot::LocalMachine, parametersKey()) == RegistryStatus::Ok)
        store.writeDword(RegistryRoot::LocalMachine, parametersKey(), valueName(), 1);
    // The kernel's L2TP support; the dials run an xl2tpd of their own (own configuration,
    // control file and pid file, a free port when a system xl2tpd holds 1701), so a system
    // xl2tpd is left running.
    privileged_.prepareL2tp();
}

} // namespace kvt
