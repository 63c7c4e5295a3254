#include "app/ui/advanced_settings_dialog.h"

#include "app/advanced_settings_texts.h"
#include "app/hot_key_names.h"
#include "app/ui/wrapping_check_box.h"
#include "common/ui/named_widget.h"
#include "common/ui/window_geometry.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

namespace kvt::ui {

namespace {

// The design's font size: the longer English texts fit their groups at it.
constexpr int DialogPointSize = 8;
constexpr int GroupWidthLeft = 306;
constexpr int GroupWidthRight = 228;
constexpr int RowHeight = 22;
constexpr int EditWidth = 36;
constexpr int Gap = 3;
constexpr int Indent = 18;

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    QLabel* l = namedWidget<QLabel>(parent, name);
    l->setText(text);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

WrappingCheckBox* checkBox(QWidget* parent, const char* name, const QString& text) {
    WrappingCheckBox* box = namedWidget<WrappingCheckBox>(parent, name);
    box->setText(text);
    return box;
}

// The width a label needs for its text.
int textWidth(const QLabel* l) {
    return l->fontMetrics().horizontalAdvance(l->text()) + 2;
}

} // namespace

TForm7::TForm7(HotKeyRegistration& hotKey, DnsActions& dns, QWidget* parent)
    : QDialog(parent), engine_(hotKey, dns) {
    setObjectName(QStringLiteral("TForm7"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("高级设置"));
    setFixedSize(ClientWidth, ClientHeight);
    QFont small = font();
    small.setPointSize(DialogPointSize);
    setFont(small);

    // Hot key.
    sGroupBox2_ =
        namedWidget<QGroupBox>(this, "sGroupBox2", QRect(HotKeyGroupAt, QSize(GroupWidthLeft, 72)));
    sGroupBox2_->setTitle(QStringLiteral("手工换IP热键设置"));
    shortcutkeycheck_ =
        checkBox(sGroupBox2_, "shortcutkeycheck", QStringLiteral("启用手工换IP热键"));
    shortcutname_ = namedWidget<QComboBox>(sGroupBox2_, "shortcutname");
    shortcutname_->setEditable(true);
    shortcutname_->addItems(HotKeyNames());
    shortcutdelcheck_ =
        checkBox(sGroupBox2_, "shortcutdelcheck", QStringLiteral("换IP时自动清理IE缓存和Cookies"));

    // Automatic change.
    sGroupBox1_ = namedWidget<QGroupBox>(this, "sGroupBox1",
                                         QRect(AutoChangeGroupAt, QSize(GroupWidthLeft, 73)));
    sGroupBox1_->setTitle(QStringLiteral("自动换IP"));
    aclcheck_ = checkBox(sGroupBox1_, "aclcheck", QStringLiteral("启用自动换IP"));
    sLabel1_ = label(sGroupBox1_, "sLabel1", QStringLiteral("时间间隔为："));
    acltime_ = namedWidget<QLineEdit>(sGroupBox1_, "acltime");
    sLabel2_ = label(sGroupBox1_, "sLabel2", QStringLiteral("秒"));
    acldelcheck_ =
        checkBox(sGroupBox1_, "acldelcheck", QStringLiteral("换IP时自动清理IE缓存和Cookies"));

    // Redial.
    sGroupBox3_ = namedWidget<QGroupBox>(this, "sGroupBox3",
                                         QRect(RedialGroupAt, QSize(GroupWidthRight, 72)));
    sGroupBox3_->setTitle(QStringLiteral("自动断线重拨"));
    redialcheck_ = checkBox(sGroupBox3_, "redialcheck", QStringLiteral("启用断线自动重拨"));
    sLabel3_ = label(sGroupBox3_, "sLabel3", QStringLiteral("重拨间隔时间："));
    redialtime_ = namedWidget<QLineEdit>(sGroupBox3_, "redialtime");
    sLabel4_ = label(sGroupBox3_, "sLabel4", QStringLiteral("秒"));

    // Other.
    sGroupBox4_ = namedWidget<QGroupBox>(
        this, "sGroupBox4", QRect(OtherGroupAt, QSize(GroupWidthRight, OtherGroupHeight)));
    sGroupBox4_->setTitle(QStringLiteral("其它"));
    taskmincheck_ =
        checkBox(sGroupBox4_, "taskmincheck", QStringLiteral("连接成功后最小化到任务栏"));
    killswitchcheck_ =
        checkBox(sGroupBox4_, "killswitchcheck", QStringLiteral("换IP或断线时阻止网络"));
    killswitchlancheck_ =
        checkBox(sGroupBox4_, "killswitchlancheck", QStringLiteral("阻止网络时允许访问局域网"));
    // The local network's exception belongs to the kill switch.
    connect(killswitchcheck_, &QCheckBox::toggled, killswitchlancheck_, &QWidget::setEnabled);

    // DNS.
    sGroupBox5_ = namedWidget<QGroupBox>(this, "sGroupBox5", QRect(DnsGroupAt, QSize(542, 172)));
    sGroupBox5_->setTitle(QStringLiteral("DNS设置"));
    const char* radioNames[6] = {"sRadioButton1", "sRadioButton2", "sRadioButton3",
                                 "sRadioButton4", "sRadioButton5", "sRadioButton6"};
    for (int i = 0; i < 6; ++i)
        sRadioButtons_[i] = namedWidget<QRadioButton>(sGroupBox5_, radioNames[i]);
    sRadioButtons_[4]->setToolTip(SecurityDnsHint());
    dnsiptxt_ = namedWidget<QLineEdit>(sGroupBox5_, "dnsiptxt");
    dnsiptxt_->setToolTip(CustomDnsHint());

    const int buttonsTop = DnsGroupAt.y() + 172 + 18;
    sButton1_ = namedWidget<QPushButton>(this, "sButton1", QRect(186, buttonsTop, 80, 28));
    sButton2_ = namedWidget<QPushButton>(this, "sButton2", QRect(296, buttonsTop, 80, 28));
    sButton1_->setDefault(true);

    // The texts of language 0 until a show sets the current language's.
    const AdvancedSettingsWindowTexts design = AdvancedSettingsTexts(0);
    for (const NamedText& entry : Entries(design)) {
        const QString name = QLatin1String(entry.control);
        setControlText(name == QLatin1String("caption") ? objectName() : name, entry.text);
    }

    connect(sButton1_, &QPushButton::clicked, this, &TForm7::sButton1Click);
    connect(sButton2_, &QPushButton::clicked, this, &TForm7::sButton2Click);

    engine_.FormCreate();
    showControls();
    arrangeRows();
}

TForm7::~TForm7() = default;

QRadioButton* TForm7::sRadioButton(int number) const {
    return number >= 1 && number <= 6 ? sRadioButtons_[number - 1] : nullptr;
}

bool TForm7::setControlText(const QString& name, const QString& text) {
    return ui::setControlText(this, name, text);
}

QString TForm7::controlText(const QString& name) const {
    return ui::controlText(this, name);
}

int TForm7::applyTexts(const ControlTexts& texts) {
    return applyControlTexts(this, texts);
}

void TForm7::showControls() {
    const AdvancedSettingsControls& c = engine_.controls;
    shortcutdelcheck_->setChecked(c.shortcutdelcheck);
    shortcutkeycheck_->setChecked(c.shortcutkeycheck);
    shortcutname_->setCurrentText(c.shortcutname);
    taskmincheck_->setChecked(c.taskmincheck);
    killswitchcheck_->setChecked(c.killswitchcheck);
    killswitchlancheck_->setChecked(c.killswitchlancheck);
    killswitchlancheck_->setEnabled(c.killswitchcheck);
    acldelcheck_->setChecked(c.acldelcheck);
    aclcheck_->setChecked(c.aclcheck);
    acltime_->setText(c.acltime);
    redialcheck_->setChecked(c.redialcheck);
    redialtime_->setText(c.redialtime);
    if (QRadioButton* choice = sRadioButton(c.dnsChoice))
        choice->setChecked(true);
    dnsiptxt_->setText(c.dnsiptxt);
}

void TForm7::readControls() {
    AdvancedSettingsControls& c = engine_.controls;
    c.shortcutdelcheck = shortcutdelcheck_->isChecked();
    c.shortcutkeycheck = shortcutkeycheck_->isChecked();
    c.shortcutname = shortcutname_->currentText();
    c.taskmincheck = taskmincheck_->isChecked();
    c.killswitchcheck = killswitchcheck_->isChecked();
    c.killswitchlancheck = killswitchlancheck_->isChecked();
    c.acldelcheck = acldelcheck_->isChecked();
    c.aclcheck = aclcheck_->isChecked();
    c.acltime = acltime_->text();
    c.redialcheck = redialcheck_->isChecked();
    c.redialtime = redialtime_->text();
    for (int number = 1; number <= 6; ++number)
        if (sRadioButton(number)->isChecked())
            c.dnsChoice = number;
    c.dnsiptxt = dnsiptxt_->text();
}

void TForm7::applyLanguageTexts() {
    for (const NamedText& entry : Entries(AdvancedSettingsTexts())) {
        const QString name = QLatin1String(entry.control);
        setControlText(name == QLatin1String("caption") ? objectName() : name, entry.text);
    }
    arrangeRows();
}

void TForm7::arrangeRows() {
    // Rows start below each group's title, wherever the style puts it.
    const auto inside = [](const QGroupBox* group) {
        return group->contentsRect().adjusted(4, 0, -4, 0);
    };

    // Hot key: the check box and the key; the cleaning box below.
    QRect area = inside(sGroupBox2_);
    shortcutkeycheck_->setGeometry(area.left(), area.top(), 168, RowHeight);
    shortcutname_->setGeometry(area.left() + 172, area.top(), 80, RowHeight);
    shortcutdelcheck_->setGeometry(area.left(), area.top() + RowHeight, area.width(),
                                   area.height() - RowHeight);

    // Automatic change: "Interval: [180] seconds" at the right of the first row, the check
    // box in the room left of it; the cleaning box below.
    area = inside(sGroupBox1_);
    const int unitWidth = textWidth(sLabel2_);
    const int labelWidth = textWidth(sLabel1_);
    const int unitLeft = area.right() + 1 - unitWidth;
    const int editLeft = unitLeft - Gap - EditWidth;
    const int labelLeft = editLeft - Gap - labelWidth;
    sLabel2_->setGeometry(unitLeft, area.top(), unitWidth, RowHeight);
    acltime_->setGeometry(editLeft, area.top(), EditWidth, RowHeight);
    sLabel1_->setGeometry(labelLeft, area.top(), labelWidth, RowHeight);
    aclcheck_->setGeometry(area.left(), area.top(), labelLeft - Gap - area.left(), RowHeight);
    acldelcheck_->setGeometry(area.left(), area.top() + RowHeight, area.width(),
                              area.height() - RowHeight);

    // Redial: the check box; "redial interval: [30] seconds" below.
    area = inside(sGroupBox3_);
    redialcheck_->setGeometry(area.left(), area.top(), area.width(), RowHeight);
    const int second = area.top() + RowHeight + 2;
    int left = area.left();
    sLabel3_->setGeometry(left, second, textWidth(sLabel3_), RowHeight);
    left += sLabel3_->width() + Gap;
    redialtime_->setGeometry(left, second, EditWidth, RowHeight);
    left += EditWidth + Gap;
    sLabel4_->setGeometry(left, second, textWidth(sLabel4_), RowHeight);

    // Other: three rows of up to two lines each; the local network's box under the kill
    // switch's, indented as its part.
    area = inside(sGroupBox4_);
    const int otherRow = area.height() / 3;
    taskmincheck_->setGeometry(area.left(), area.top(), area.width(), otherRow);
    killswitchcheck_->setGeometry(area.left(), area.top() + otherRow, area.width(), otherRow);
    killswitchlancheck_->setGeometry(area.left() + Indent, area.top() + 2 * otherRow,
                                     area.width() - Indent, otherRow);

    // DNS: one choice a row; the custom list's edit follows its radio button.
    area = inside(sGroupBox5_);
    for (int i = 0; i < 6; ++i)
        sRadioButtons_[i]->setGeometry(area.left(), area.top() + 24 * i,
                                       i < 5 ? area.width() : sRadioButtons_[i]->sizeHint().width(),
                                       RowHeight);
    QRadioButton* custom = sRadioButtons_[5];
    dnsiptxt_->setGeometry(custom->geometry().right() + 1 + Gap, custom->y(), 300, RowHeight);
}

void TForm7::applyShowRules() {
    const bool offered = engine_.ipChangeOffered();
    sGroupBox1_->setVisible(offered);
    sGroupBox2_->setVisible(offered);
    sGroupBox3_->move(offered ? RedialGroupAt : QPoint(AutoChangeGroupAt.x(), RedialGroupAt.y()));
    sGroupBox4_->move(offered ? OtherGroupAt : QPoint(OtherGroupAt.x(), RedialGroupAt.y()));
    sGroupBox5_->move(offered ? DnsGroupAt
                              : QPoint(DnsGroupAt.x(), sGroupBox4_->y() + OtherGroupHeight + 2));

    // While connected only the DNS choice can change; the groups and everything in them,
    // labels included, are shown disabled.
    const bool editable = engine_.settingsEditable();
    for (QGroupBox* group : {sGroupBox1_, sGroupBox2_, sGroupBox3_, sGroupBox4_})
        group->setEnabled(editable);
}

void TForm7::FormShow() {
    applyLanguageTexts();
    applyShowRules();
}

void TForm7::sButton1Click() {
    emit handlerCalled(QStringLiteral("sButton1Click"));
    readControls();
    if (engine_.sButton1Click())
        accept();
}

void TForm7::sButton2Click() {
    emit handlerCalled(QStringLiteral("sButton2Click"));
    reject();
}

void TForm7::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        emit handlerCalled(QStringLiteral("FormShow"));
        FormShow();
    }
    if (!centred_) {
        centred_ = true;
        centerOnScreen(this);
    }
    QDialog::showEvent(event);
}

} // namespace kvt::ui
