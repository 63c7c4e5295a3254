#include "app/leak_protection_texts.h"

#include "common/text_choice.h"

namespace kvt {

QString KillSwitchNoteText(bool ipv6Too) {
    if (ipv6Too)
        return Tr("Traffic outside the VPN is blocked, IPv6 entirely (kill switch); Disconnect "
                  "lifts the block",
                  "已阻止VPN以外的网络，IPv6全部阻止（换IP或断线时阻止网络）；断开连接即可解除");
    return Tr("Traffic outside the VPN is blocked (kill switch); Disconnect lifts the block",
              "已阻止VPN以外的网络（换IP或断线时阻止网络）；断开连接即可解除");
}

QString Ipv6BlockNoteText() {
    return Tr("IPv6 is blocked while connected; Disconnect lifts the block",
              "连接期间已阻止IPv6；断开连接即可解除");
}

QString BlockFailedText() {
    return Tr("The network could not be blocked: ", "无法阻止网络：");
}

QString LiftFailedText() {
    return Tr("The network block could not be lifted (as root: nft delete table inet kvt): ",
              "无法解除网络阻止（请以root运行：nft delete table inet kvt）：");
}

QString LeftBlockQuestionText() {
    return Tr("The network of this computer is still blocked: the client was ended while "
              "\"Block the network while the line changes or drops\" held the block. Lift the "
              "block now?",
              "本机网络仍被阻止：客户端在“换IP或断线时阻止网络”生效时被中止。现在解除阻止吗？");
}

} // namespace kvt
