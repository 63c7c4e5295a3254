#include "vpn/status_panel.h"

#include "common/text_choice.h"

namespace kvt {

StatusPanel::StatusPanel(QObject* parent) : QObject(parent) {}

template <class T>
void StatusPanel::set(T& field, const T& value) {
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

void StatusPanel::setStatuslabel(const QString& text) {
    if (statuslabel_ == text && statusDetail_.isEmpty())
        return;
    statuslabel_ = text;
    statusDetail_.clear();
    Q_EMIT changed();
}

void StatusPanel::setStatusDetail(const QString& text) {
    set(statusDetail_, text);
}

void StatusPanel::setTrafficNote(const QString& text) {
    set(trafficNote_, text);
}

void StatusPanel::setStatuslabelRed(const QString& text) {
    setStatuslabelColor(Red);
    setStatuslabel(text);
}

void StatusPanel::setStatuslabelColor(quint32 rgb) {
    set(statuslabelColor_, rgb);
}

void StatusPanel::setLinelabel(const QString& text) {
    set(linelabel_, text);
}

void StatusPanel::setLinelabelColor(quint32 rgb) {
    set(linelabelColor_, rgb);
}

void StatusPanel::setProtocollabel(const QString& text) {
    set(protocollabel_, text);
}

void StatusPanel::setLocaliplabel(const QString& text) {
    set(localiplabel_, text);
}

void StatusPanel::setDatalabel(const QString& text) {
    set(datalabel_, text);
}

void StatusPanel::setDatalabelColor(quint32 rgb) {
    set(datalabelColor_, rgb);
}

void StatusPanel::setUserlabel(const QString& text) {
    set(userlabel_, text);
}

QString LineLabelText(const QString& lineName) {
    return Tr("Line:", "当前节点：") + lineName;
}

QString UserLabelText(const QString& user, const QString& loginAnswer) {
    return Tr("UserName：", "用户名：") + user + QStringLiteral("  ") + loginAnswer;
}

QString LocalIpLabelText(const QString& clientAddress) {
    return Tr("Local IP：", "本地IP为：") + clientAddress;
}

} // namespace kvt
