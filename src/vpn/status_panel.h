#pragma once

#include <QObject>
#include <QString>

namespace kvt {

// The status panel at the bottom of the main window: six texts and the colours of the status,
// line and traffic labels. Login, the line choice, the connection and the monitor write it
// through the setters; the window paints it, in one place, whenever `changed` is emitted.
class StatusPanel : public QObject {
    Q_OBJECT
public:
    static constexpr quint32 Black = 0x000000;
    static constexpr quint32 Red = 0xFF0000;
    static constexpr quint32 Blue = 0x0000FF;

    explicit StatusPanel(QObject* parent = nullptr);

    const QString& statuslabel() const { return statuslabel_; }
    const QString& linelabel() const { return linelabel_; }
    const QString& protocollabel() const { return protocollabel_; }
    const QString& localiplabel() const { return localiplabel_; }
    const QString& datalabel() const { return datalabel_; }
    const QString& userlabel() const { return userlabel_; }
    // More about the status text from whoever caused it (after a failed dial, what the dial
    // program itself said); empty when there is no more. A new status text clears it.
    const QString& statusDetail() const { return statusDetail_; }
    // What the traffic block holds back now ("IPv6 is blocked while connected"); empty when
    // nothing is blocked. Shown with the status text's tooltip whatever the status text is.
    const QString& trafficNote() const { return trafficNote_; }
    // Colours as 0xRRGGBB; black at start.
    quint32 statuslabelColor() const { return statuslabelColor_; }
    quint32 linelabelColor() const { return linelabelColor_; }
    quint32 datalabelColor() const { return datalabelColor_; }

    void setStatuslabel(const QString& text);
    // The status text in red, as every warning and every connection state shows it.
    void setStatuslabelRed(const QString& text);
    void setStatuslabelColor(quint32 rgb);
    // Set after the status text it belongs to.
    void setStatusDetail(const QString& text);
    void setTrafficNote(const QString& text);
    void setLinelabel(const QString& text);
    void setLinelabelColor(quint32 rgb);
    void setProtocollabel(const QString& text);
    void setLocaliplabel(const QString& text);
    void setDatalabel(const QString& text);
    void setDatalabelColor(quint32 rgb);
    void setUserlabel(const QString& text);

Q_SIGNALS:
    void changed();

private:
    template <class T>
    void set(T& field, const T& value);

    QString statuslabel_;
    QString linelabel_;
    QString protocollabel_;
    QString localiplabel_;
    QString datalabel_;
    QString userlabel_;
    QString statusDetail_;
    QString trafficNote_;
    quint32 statuslabelColor_ = Black;
    quint32 linelabelColor_ = Black;
    quint32 datalabelColor_ = Black;
};

// Composed texts of the panel. Only the literal prefix follows the language; the run-time
// values are appended unconverted.
// `linelabel`: "Line:" / "当前节点：" + the line name.
QString LineLabelText(const QString& lineName);
// `userlabel`: "UserName：" / "用户名：" + user + two spaces + the login answer.
QString UserLabelText(const QString& user, const QString& loginAnswer);
// `localiplabel`: "Local IP：" / "本地IP为：" + the client's public address.
QString LocalIpLabelText(const QString& clientAddress);

} // namespace kvt
