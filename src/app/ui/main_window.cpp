#include "app/ui/main_window.h"

#include "app/about_text.h"
#include "app/client_engines.h"
#include "app/main_window_texts.h"
#include "app/ui/advanced_settings_dialog.h"
#include "app/ui/tray_icon.h"
#include "backend/login_engine.h"
#include "backend/login_texts.h"
#include "backend/session_state.h"
#include "backend/ui/login_window.h"
#include "backend/ui/password_dialog.h"
#include "backend/ui/registration_dialog.h"
#include "backend/ui/top_up_dialog.h"
#include "common/shared_flags.h"
#include "common/ui/named_widget.h"
#include "common/ui/page_view.h"
#include "common/ui/qt_prompts.h"
#include "common/ui/window_geometry.h"
#include "lines/line_list_model.h"
#include "lines/ui/area_bar.h"
#include "lines/ui/line_list_view.h"
#include "rotation/line_change.h"
#include "speedtest/batch_speed_tester.h"
#include "speedtest/single_speed_tester.h"
#include "vpn/vpn_engine.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStringList>
#include <QStringListModel>
#include <QUrl>

namespace kvt::ui {

namespace {

QAction* menuItem(QWidget* menu, const char* name, const QString& text) {
    auto* action = new QAction(text, menu);
    action->setObjectName(QLatin1String(name));
    menu->addAction(action);
    return action;
}

QMenu* submenu(QWidget* owner, const char* name, const QString& title) {
    auto* menu = new QMenu(title, owner);
    menu->setObjectName(QLatin1String(name));
    return menu;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    QPushButton* b = namedWidget<QPushButton>(parent, name, geometry);
    b->setText(text);
    b->setAutoDefault(false);
    return b;
}

template <typename Label = QLabel>
Label* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    Label* l = namedWidget<Label>(parent, name, geometry);
    l->setText(text);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
}

} // namespace

Tfrmmain::Tfrmmain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("Tfrmmain"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Varnok动态加速器 v8.0.2"));

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client_);

    web1_ = new PageView(client_);
    web1_->setObjectName(QStringLiteral("web1"));
    web1_->setGeometry(0, 0, 790, 75);
    web1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    web1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A banner: its picture starts at the pane's corner.
    web1_->document()->setDocumentMargin(0);

    sb_ = new AreaBar(client_);
    sb_->setGeometry(2, 78, 102, 390);

    buildLineBox();

    linenametxt_ = namedWidget<QLineEdit>(client_, "linenametxt", QRect(107, 154, 302, 24));
    linenamesearch_ =
        button(client_, "linenamesearch", QStringLiteral("搜索"), QRect(413, 153, 74, 26));

    vt1_ = new LineListView(client_);
    vt1_->setGeometry(107, 182, 380, 286);

    web2_ = new PageView(client_);
    web2_->setObjectName(QStringLiteral("web2"));
    web2_->setGeometry(490, 78, 300, 316);
    web2_->setFrameShape(QFrame::StyledPanel);

    btn_conn_ = button(client_, "btn_conn", QStringLiteral("启动连接"), QRect(502, 408, 130, 45));
    btn_disconn_ =
        button(client_, "btn_disconn", QStringLiteral("断开连接"), QRect(648, 408, 130, 45));
    btn_disconn_->setEnabled(false);
    QFont big = btn_conn_->font();
    big.setBold(true);
    btn_conn_->setFont(big);
    btn_disconn_->setFont(big);

    buildStatusPanel();
    buildMenus();
    RzTrayIcon1_ = new TrayIcon(this, taskmenu1_, this);

    // Fixed size: the client area as designed plus the menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_conn_, &QPushButton::clicked, this, &Tfrmmain::btn_connClick);
    connect(btn_disconn_, &QPushButton::clicked, this, &Tfrmmain::btn_disconnClick);
    connect(cesu_, &QPushButton::clicked, this, &Tfrmmain::cesuClick);
    connect(btn_speed_, &QPushButton::clicked, this, &Tfrmmain::btn_speedClick);
    connect(rb_pptp_, &QRadioButton::clicked, this, &Tfrmmain::rb_pptpClick);
    connect(rb_lp2p_, &QRadioButton::clicked, this, &Tfrmmain::rb_lp2pClick);
    connect(linenamesearch_, &QPushButton::clicked, this, &Tfrmmain::linenamesearchClick);
    connect(linenametxt_, &QLineEdit::returnPressed, this, &Tfrmmain::linenamesearchClick);
    connect(linenametxt_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (engines_)
            engines_->lines.linenametxt = text;
    });
    // The chooser's selection is engine state: the user's choice goes there at once.
    connect(IPAddrTxt_, &QComboBox::activated, this, [this](int index) {
        if (engines_)
            engines_->lines.IPAddrTxtIndex = index;
    });
    connect(vt1_, &QTreeView::clicked, this, &Tfrmmain::vt1Click);
    connect(vt1_, &QTreeView::doubleClicked, this, &Tfrmmain::vt1DblClick);
    connect(vt1_, &LineListView::currentMovedByKey, this, [this](const QModelIndex& current) {
        if (engines_)
            engines_->lines.lineList().setFocusedRow(current.row());
    });
    connect(vt1_->header(), &QHeaderView::sectionClicked, this, &Tfrmmain::vt1HeaderClick);
    connect(vt1_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { linemenu_->popup(vt1_->viewport()->mapToGlobal(pos)); });
    connect(sb_, &AreaBar::areaClicked, this, &Tfrmmain::SelectArea);
}

Tfrmmain::~Tfrmmain() = default;

void Tfrmmain::setEngines(ClientEngines* engines) {
    if (engines_) {
        disconnect(&engines_->mainWindow, nullptr, this, nullptr);
        disconnect(&engines_->panel, nullptr, this, nullptr);
        disconnect(&engines_->lines, nullptr, this, nullptr);
        disconnect(&engines_->controls, nullptr, this, nullptr);
        disconnect(&engines_->mainWindow, nullptr, RzTrayIcon1_, nullptr);
        disconnect(&engines_->hotKey, nullptr, onechangeline_, nullptr);
    }
    engines_ = engines;
    if (!engines) {
        vt1_->setLineModel(nullptr);
        return;
    }
    MainWindowEngine* main = &engines->mainWindow;
    connect(main, &MainWindowEngine::textsChanged, this, &Tfrmmain::showTexts);
    connect(main, &MainWindowEngine::pagesRequested, this, &Tfrmmain::showPages);
    connect(main, &MainWindowEngine::minimizeRequested, this, &QWidget::showMinimized);
    connect(main, &MainWindowEngine::trayRemovalRequested, RzTrayIcon1_, &TrayIcon::disable);
    // The hot key runs the hidden menu item's click, wherever the focus is.
    connect(&engines->hotKey, &HotKeyRegistration::HotKeyDown, onechangeline_, &QAction::trigger);
    connect(&engines->panel, &StatusPanel::changed, this, &Tfrmmain::showStatusPanel);
    connect(&engines->lines, &LineChooser::choosersChanged, this, &Tfrmmain::showChoosers);
    connect(&engines->lines, &LineChooser::areaBarChanged, this, &Tfrmmain::showAreaBar);
    connect(&engines->controls, &ControlStates::enabledChanged, this,
            &Tfrmmain::showControlEnabled);
    connect(&engines->controls, &ControlStates::textChanged, this,
            [this](const QString& control, const QString& text) { setControlText(control, text); });

    LineListModel& lines = engines->lines.lineList();
    vt1_->setLineModel(&lines);
    vt1_->header()->setSortIndicator(lines.sortColumn(), lines.sortDirection());
    // The batch speed test switches the list to delay, ascending: the glyph follows.
    connect(&lines, &LineListModel::sortChanged, this, [this](int column, Qt::SortOrder order) {
        vt1_->header()->setSortIndicator(column, order);
    });

    showStatusPanel();
    showChoosers();
    showAreaBar();
    applyAllControlStates();
}

void Tfrmmain::FormCreate() {
    setWindowTitle(ApplicationTitle());
    if (engines_) {
        const std::unique_ptr<LoginEngine> loginEngine = engines_->makeLoginEngine();
        Tfrmlogin login;
        frmlogin_ = &login;
        login.setPrompts(prompts_);
        login.setEngine(loginEngine.get());
        if (prompts_)
            prompts_->setWindow(&login);
        login.FormCreate();
        emit loginWindowOpened(&login);
        login.exec();
        frmlogin_ = nullptr;
        if (prompts_)
            prompts_->setWindow(this);
    }
    if (Session().LoginSucceeded == 0) {
        close();
        return;
    }
    // The caption is in the language of the login by now.
    RzTrayIcon1_->enable();
}

void Tfrmmain::showTexts() {
    static const QString columnPrefix = QStringLiteral("vt1_column");
    for (const NamedText& entry : Entries(MainTexts())) {
        const QString name = QLatin1String(entry.control);
        // The status panel's texts are the engines' (the panel's change follows).
        if (name == QLatin1String("statuslabel") || name == QLatin1String("protocollabel"))
            continue;
        if (name == QLatin1String("caption"))
            setWindowTitle(entry.text);
        else if (name.startsWith(columnPrefix))
            setControlText(QStringLiteral("vt1.%1").arg(name.mid(columnPrefix.size()).toInt() - 1),
                           entry.text);
        else
            setControlText(name, entry.text);
    }
}

void Tfrmmain::showStatusPanel() {
    if (!engines_)
        return;
    const StatusPanel& panel = engines_->panel;
    const QPair<FittedLabel*, const QString*> texts[] = {
        {statuslabel_, &panel.statuslabel()},     {linelabel_, &panel.linelabel()},
        {protocollabel_, &panel.protocollabel()}, {localiplabel_, &panel.localiplabel()},
        {datalabel_, &panel.datalabel()},         {userlabel_, &panel.userlabel()}};
    // The status text's tooltip also says what the traffic block holds back.
    QStringList statusDetails{panel.statusDetail(), panel.trafficNote()};
    statusDetails.removeAll(QString());
    for (const auto& [label, text] : texts)
        label->setFittedText(*text, label == statuslabel_ ? statusDetails.join(QLatin1Char('\n'))
                                                          : QString());
    const QPair<QLabel*, quint32> colours[] = {{statuslabel_, panel.statuslabelColor()},
                                               {linelabel_, panel.linelabelColor()},
                                               {datalabel_, panel.datalabelColor()}};
    for (const auto& [label, rgb] : colours) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(QRgb(rgb)));
        label->setPalette(palette);
    }
}

void Tfrmmain::showChoosers() {
    if (!engines_)
        return;
    const LineChooser& lines = engines_->lines;
    // The chooser's model takes the engine's list whole (shared, not copied name by name);
    // an unchanged list, the usual case, is recognised without comparing the names.
    auto* names = static_cast<QStringListModel*>(IPAddrTxt_->model());
    if (names->stringList() != lines.IPAddrTxt)
        names->setStringList(lines.IPAddrTxt);
    const int index = lines.IPAddrTxtIndex;
    IPAddrTxt_->setCurrentIndex(index >= 0 && index < IPAddrTxt_->count() ? index : -1);
    if (linenametxt_->text() != lines.linenametxt)
        linenametxt_->setText(lines.linenametxt);
}

void Tfrmmain::showAreaBar() {
    if (!engines_)
        return;
    const LineChooser& lines = engines_->lines;
    if (sb_->areas() != lines.areaBarItems)
        sb_->setAreas(lines.areaBarItems);
    for (int item = 0; item < lines.areaBarStyles.size(); ++item) {
        AreaBar::CaptionStyle style = AreaBar::CaptionStyle::Normal;
        switch (lines.areaBarStyles.at(item)) {
        case LineChooser::AreaItemStyle::Normal:
            break;
        case LineChooser::AreaItemStyle::Bold:
            style = AreaBar::CaptionStyle::Bold;
            break;
        case LineChooser::AreaItemStyle::GreenBold:
            style = AreaBar::CaptionStyle::Selected;
            break;
        }
        sb_->setCaptionStyle(item, style);
    }
}

void Tfrmmain::showPages(const QString& web1Url, const QString& web2Url) {
    web1_->showUrl(QUrl(web1Url));
    web2_->showUrl(QUrl(web2Url));
}

void Tfrmmain::showControlEnabled(const QString& control, bool enabled) {
    if (control.isEmpty())
        return;
    if (QWidget* widget = findChild<QWidget*>(control))
        widget->setEnabled(enabled);
    else if (QAction* action = findChild<QAction*>(control))
        action->setEnabled(enabled);
}

void Tfrmmain::applyAllControlStates() {
    // A control the engines do not list is enabled; only explicit states are changed here.
    const ControlStates& controls = engines_->controls;
    for (QWidget* widget : findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty())
            continue;
        const bool enabled = controls.isEnabled(name);
        if (!enabled || widget->testAttribute(Qt::WA_Disabled))
            widget->setEnabled(enabled);
    }
    for (QAction* action : findChildren<QAction*>()) {
        const QString name = action->objectName();
        if (!name.isEmpty())
            action->setEnabled(controls.isEnabled(name));
    }
}

void Tfrmmain::buildLineBox() {
    sGroupBox1_ = namedWidget<QGroupBox>(client_, "sGroupBox1", QRect(107, 76, 380, 74));

    // Row one: the line and the encryption box; row two: the mode and the speed tests. The
    // rows are laid out for the longer English captions too.
    sLabel3_ = label(sGroupBox1_, "sLabel3", QStringLiteral("线路："), QRect(6, 10, 54, 24));
    IPAddrTxt_ = namedWidget<QComboBox>(sGroupBox1_, "IPAddrTxt", QRect(60, 10, 172, 24));
    IPAddrTxt_->setMaxVisibleItems(20);
    // An area may hold a hundred thousand lines: the names sit in a list model that takes them
    // whole, the drop-down list measures one name for all rows, and the box keeps its designed
    // size instead of measuring every name.
    IPAddrTxt_->setModel(new QStringListModel(IPAddrTxt_));
    if (auto* list = qobject_cast<QListView*>(IPAddrTxt_->view()))
        list->setUniformItemSizes(true);
    IPAddrTxt_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    sLabel3_->setBuddy(IPAddrTxt_);
    sCheckBox1_ = namedWidget<QCheckBox>(sGroupBox1_, "sCheckBox1", QRect(238, 10, 136, 24));
    sCheckBox1_->setText(QStringLiteral("增强加密"));
    sCheckBox1_->setToolTip(QStringLiteral("采用128位强加密；用于增强web访问的稳定性和安全性"));
    sCheckBox1_->setChecked(true);

    sLabel4_ = label(sGroupBox1_, "sLabel4", QStringLiteral("模式："), QRect(6, 42, 54, 24));
    const QString modeHint =
        QStringLiteral("模式一连接：最常用的连接方式，连接速度快而稳定，适合大部分网络\n"
                       "模式二连接：适合少数网吧网/教育网/铁通网/公司局域网等多样化网络");
    // Wide enough for "Mode one" / "Mode two".
    rb_pptp_ = namedWidget<QRadioButton>(sGroupBox1_, "rb_pptp", QRect(62, 42, 84, 24));
    rb_pptp_->setText(QStringLiteral("模式一"));
    rb_pptp_->setToolTip(modeHint);
    rb_pptp_->setChecked(true);
    rb_lp2p_ = namedWidget<QRadioButton>(sGroupBox1_, "rb_lp2p", QRect(148, 42, 80, 24));
    rb_lp2p_->setText(QStringLiteral("模式二"));
    rb_lp2p_->setToolTip(modeHint);
    cesu_ = button(sGroupBox1_, "cesu", QStringLiteral("单个测速"), QRect(228, 41, 72, 26));
    btn_speed_ =
        button(sGroupBox1_, "btn_speed", QStringLiteral("批量测速"), QRect(302, 41, 72, 26));
}

void Tfrmmain::buildStatusPanel() {
    sPanel1_ = namedWidget<QFrame>(client_, "sPanel1", QRect(0, 471, ClientWidth, 42));
    sPanel1_->setFrameShape(QFrame::StyledPanel);
    sPanel1_->setFrameShadow(QFrame::Sunken);

    // Texts longer than their label end with an ellipsis and show whole in the tooltip.
    statuslabel_ =
        label<FittedLabel>(sPanel1_, "statuslabel", QStringLiteral("未连接"), QRect(8, 2, 150, 19));
    linelabel_ = label<FittedLabel>(sPanel1_, "linelabel", QString(), QRect(162, 2, 240, 19));
    protocollabel_ = label<FittedLabel>(sPanel1_, "protocollabel", QStringLiteral("协议：PPTP"),
                                        QRect(410, 2, 150, 19));
    localiplabel_ = label<FittedLabel>(sPanel1_, "localiplabel", QString(), QRect(566, 2, 219, 19));
    datalabel_ = label<FittedLabel>(sPanel1_, "datalabel", QString(), QRect(8, 21, 394, 19));
    userlabel_ = label<FittedLabel>(sPanel1_, "userlabel", QString(), QRect(410, 21, 375, 19));
}

void Tfrmmain::buildMenus() {
    QMenuBar* mm1 = menuBar();
    mm1->setObjectName(QStringLiteral("mm1"));

    N2_ = submenu(this, "N2", QStringLiteral("帐户管理"));
    N11_ = menuItem(N2_, "N11", QStringLiteral("帐户注册"));
    N3_ = menuItem(N2_, "N3", QStringLiteral("帐户充值"));
    N4_ = menuItem(N2_, "N4", QStringLiteral("修改密码"));
    mm1->addMenu(N2_);

    O1_ = submenu(this, "O1", QStringLiteral("刷新线路"));
    N14_ = menuItem(O1_, "N14", QStringLiteral("刷新线路"));
    mm1->addMenu(O1_);

    N15_ = menuItem(mm1, "N15", QStringLiteral("高级设置"));

    onechangeline_ = new QAction(QStringLiteral("一键换IP"), this);
    onechangeline_->setObjectName(QStringLiteral("onechangeline"));
    onechangeline_->setVisible(false);
    addAction(onechangeline_);

    taskmenu1_ = submenu(this, "taskmenu1", QString());
    N9_ = menuItem(taskmenu1_, "N9", QStringLiteral("显示主界面"));
    N7_ = menuItem(taskmenu1_, "N7", QStringLiteral("退出"));
    N16_ = menuItem(taskmenu1_, "N16", QStringLiteral("高级设置"));
    N8_ = menuItem(taskmenu1_, "N8", QStringLiteral("关于"));

    linemenu_ = submenu(this, "linemenu", QString());
    N17_ = menuItem(linemenu_, "N17", QStringLiteral("单个测速"));
    N18_ = menuItem(linemenu_, "N18", QStringLiteral("启用连接"));
    N19_ = menuItem(linemenu_, "N19", QStringLiteral("复制线路名称"));

    connect(N11_, &QAction::triggered, this, &Tfrmmain::N11Click);
    connect(N3_, &QAction::triggered, this, &Tfrmmain::N3Click);
    connect(N4_, &QAction::triggered, this, &Tfrmmain::N4Click);
    connect(N14_, &QAction::triggered, this, &Tfrmmain::N14Click);
    connect(N15_, &QAction::triggered, this, &Tfrmmain::N15Click);
    connect(onechangeline_, &QAction::triggered, this, &Tfrmmain::onechangelineClick);
    connect(N9_, &QAction::triggered, this, &Tfrmmain::N9Click);
    connect(N16_, &QAction::triggered, this, &Tfrmmain::N16Click);
    connect(N8_, &QAction::triggered, this, &Tfrmmain::N8Click);
    connect(N7_, &QAction::triggered, this, &Tfrmmain::N7Click);
    connect(N17_, &QAction::triggered, this, &Tfrmmain::N17Click);
    connect(N18_, &QAction::triggered, this, &Tfrmmain::N18Click);
    connect(N19_, &QAction::triggered, this, &Tfrmmain::N19Click);
}

bool Tfrmmain::setControlText(const QString& name, const QString& text) {
    static const QString columnPrefix = QStringLiteral("vt1.");
    if (name.startsWith(columnPrefix)) {
        bool isNumber = false;
        const int column = name.mid(columnPrefix.size()).toInt(&isNumber);
        return isNumber && vt1_->setColumnTitle(column, text);
    }
    return ui::setControlText(this, name, text);
}

QString Tfrmmain::controlText(const QString& name) const {
    static const QString columnPrefix = QStringLiteral("vt1.");
    if (name.startsWith(columnPrefix)) {
        bool isNumber = false;
        const int column = name.mid(columnPrefix.size()).toInt(&isNumber);
        return isNumber ? vt1_->columnTitle(column) : QString();
    }
    return ui::controlText(this, name);
}

int Tfrmmain::applyTexts(const ControlTexts& texts) {
    int applied = 0;
    for (const auto& [name, text] : texts)
        applied += setControlText(name, text) ? 1 : 0;
    return applied;
}

void Tfrmmain::announce(const char* handler, int argument) {
    emit handlerCalled(QLatin1String(handler), argument);
}

VpnEngine* Tfrmmain::vpn() const {
    return engines_ ? engines_->vpn() : nullptr;
}

void Tfrmmain::btn_connClick() {
    announce("btn_connClick");
    if (VpnEngine* engine = vpn())
        engine->btn_connClick();
}
void Tfrmmain::btn_disconnClick() {
    announce("btn_disconnClick");
    if (VpnEngine* engine = vpn())
        engine->btn_disconnClick();
}
void Tfrmmain::cesuClick() {
    announce("cesuClick");
    if (SingleSpeedTester* single = engines_ ? engines_->singleSpeedTester() : nullptr)
        single->cesuClick();
}
void Tfrmmain::btn_speedClick() {
    announce("btn_speedClick");
    if (BatchSpeedTester* batch = engines_ ? engines_->batchSpeedTester() : nullptr)
        batch->btn_speedClick();
}
void Tfrmmain::rb_pptpClick() {
    announce("rb_pptpClick");
    if (VpnEngine* engine = vpn())
        engine->rb_pptpClick();
}
void Tfrmmain::rb_lp2pClick() {
    announce("rb_lp2pClick");
    if (VpnEngine* engine = vpn())
        engine->rb_lp2pClick();
}
void Tfrmmain::linenamesearchClick() {
    announce("linenamesearchClick");
    if (!engines_)
        return;
    engines_->lines.linenametxt = linenametxt_->text();
    engines_->lines.linenamesearchClick();
}
void Tfrmmain::rowClicked(const QModelIndex& index) {
    if (!engines_)
        return;
    if (index.isValid())
        engines_->lines.lineList().setFocusedRow(index.row());
    engines_->lines.vt1Click();
}
void Tfrmmain::vt1Click(const QModelIndex& index) {
    announce("vt1Click", index.row());
    rowClicked(index);
}
void Tfrmmain::vt1DblClick(const QModelIndex& index) {
    announce("vt1DblClick", index.row());
    rowClicked(index);
}
void Tfrmmain::vt1HeaderClick(int column) {
    announce("vt1HeaderClick", column);
    if (!engines_)
        return;
    LineListModel& lines = engines_->lines.lineList();
    lines.headerClick(column);
    vt1_->header()->setSortIndicator(lines.sortColumn(), lines.sortDirection());
}
void Tfrmmain::SelectArea(int index) {
    announce("SelectArea", index);
    if (engines_)
        engines_->lines.SelectArea(index);
}
// The account menu: each opening makes a new dialog without owner, held in its field while it
// runs modally, and destroyed when it closes.
void Tfrmmain::N11Click() {
    announce("N11Click");
    TForm2 dialog;
    frmunit2_ = &dialog;
    dialog.showModal(prompts_);
    frmunit2_ = nullptr;
}
void Tfrmmain::N3Click() {
    announce("N3Click");
    TForm3 dialog;
    frmunit3_ = &dialog;
    dialog.showModal(prompts_);
    frmunit3_ = nullptr;
}
void Tfrmmain::N4Click() {
    announce("N4Click");
    TForm4 dialog;
    frmunit4_ = &dialog;
    dialog.showModal(prompts_);
    frmunit4_ = nullptr;
}
void Tfrmmain::N14Click() {
    announce("N14Click");
    if (engines_)
        engines_->lines.N14Click();
}
void Tfrmmain::N15Click() {
    announce("N15Click");
    openSettingsDialog();
}
void Tfrmmain::N16Click() {
    announce("N16Click");
    openSettingsDialog();
}
void Tfrmmain::openSettingsDialog() {
    if (!engines_)
        return;
    // One at a time: the tray menu still opens while the dialog is up.
    if (frmunit7_) {
        frmunit7_->raise();
        frmunit7_->activateWindow();
        return;
    }
    TForm7 dialog(engines_->hotKey, engines_->dnsActions());
    frmunit7_ = &dialog;
    // Its messages belong in front of it (it stays on top of other windows).
    if (prompts_)
        prompts_->setWindow(&dialog);
    dialog.exec();
    frmunit7_ = nullptr;
    if (prompts_)
        prompts_->setWindow(this);
}
void Tfrmmain::N9Click() {
    announce("N9Click");
    RzTrayIcon1_->restore();
}
void Tfrmmain::N7Click() {
    announce("N7Click");
    // The close then finds no connection and asks nothing.
    if (VpnConnected == 1)
        if (VpnEngine* engine = vpn())
            engine->btn_disconnClick();
    close();
}
void Tfrmmain::N8Click() {
    announce("N8Click");
    QMessageBox box(QMessageBox::Information, AboutCaption(), AboutText(), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}
void Tfrmmain::N17Click() {
    announce("N17Click");
    if (SingleSpeedTester* single = engines_ ? engines_->singleSpeedTester() : nullptr)
        single->N17Click();
}
void Tfrmmain::N18Click() {
    announce("N18Click");
    if (VpnEngine* engine = vpn())
        engine->btn_connClick();
}
void Tfrmmain::N19Click() {
    announce("N19Click");
    // The selected line, not the row under the mouse; nothing selected copies an empty text.
    if (engines_)
        QGuiApplication::clipboard()->setText(engines_->lines.IPAddrTxtText());
}
void Tfrmmain::onechangelineClick() {
    announce("onechangelineClick");
    if (LineChange* change = engines_ ? engines_->lineChange() : nullptr)
        change->onechangelineClick();
}

void Tfrmmain::showEvent(QShowEvent* event) {
    // Only the first show is the form's show: restoring from the tray shows the window again
    // without repeating the show initialisation.
    const bool first = !shownOnce_ && !event->spontaneous();
    if (first) {
        shownOnce_ = true;
        centerOnScreen(this);
    }
    QMainWindow::showEvent(event);
    if (first) {
        announce("FormShow");
        if (engines_)
            engines_->mainWindow.FormShow();
    }
}

void Tfrmmain::closeEvent(QCloseEvent* event) {
    if (engines_) {
        if (!engines_->mainWindow.FormCloseQuery()) {
            event->ignore();
            return;
        }
        engines_->mainWindow.FormClose();
    }
    QMainWindow::closeEvent(event);
}

} // namespace kvt::ui
