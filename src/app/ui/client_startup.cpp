#include "app/ui/client_startup.h"

#include "app/client_engines.h"
#include "app/global_hot_key.h"
#include "app/leak_protection.h"
#include "app/ui/advanced_settings_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/tray_icon.h"
#include "backend/login_engine.h"
#include "backend/login_texts.h"
#include "backend/ui/login_window.h"
#include "backend/ui/password_dialog.h"
#include "backend/ui/registration_dialog.h"
#include "backend/ui/top_up_dialog.h"
#include "backend/ui/update_prompt.h"
#include "common/ui/qt_prompts.h"
#include "netcfg/machine_network_configuration.h"
#include "netcfg/network_platform.h"
#include "speedtest/batch_speed_tester.h"
#include "speedtest/single_speed_tester.h"
#include "speedtest/ui/speed_test_window.h"
#include "vpn/remote_access.h"
#include "vpn/traffic_blocker_choice.h"
#include "vpn/vpn_engine.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>

namespace kvt::ui {

ClientStartup::ClientStartup(UserPrompts* prompts, QObject* parent)
    : QObject(parent), qtPrompts_(std::make_unique<QtPrompts>()) {
    ownPrompts_ = prompts == nullptr;
    InstallPrompts(ownPrompts_ ? qtPrompts_.get() : prompts);
    endProcess = [](int code) {
        QCoreApplication::exit(code);
    };
}

ClientStartup::~ClientStartup() {
    // Windows before the engines they show; the engines before what they drive.
    settingsDialog_.reset();
    updatePrompt_.reset();
    passwordDialog_.reset();
    topUpDialog_.reset();
    registrationDialog_.reset();
    speedTestWindow_.reset();
    hiddenLogin_.reset();
    hiddenLoginEngine_.reset();
    mainWindow_.reset();
    engines_.reset();
    trafficBlocker_.reset();
    remoteAccess_.reset();
    network_.reset();
    if (serviceNetwork_) {
        setNetworkPlatform(nullptr, nullptr);
        serviceNetwork_.reset();
    }
    if (ownPrompts_)
        InstallPrompts(nullptr);
}

VpnEngine* ClientStartup::vpn() const {
    return engines_ ? engines_->vpn() : nullptr;
}

BatchSpeedTester* ClientStartup::batchSpeedTester() const {
    return engines_ ? engines_->batchSpeedTester() : nullptr;
}

SingleSpeedTester* ClientStartup::singleSpeedTester() const {
    return engines_ ? engines_->singleSpeedTester() : nullptr;
}

bool ClientStartup::start() {
    // The process ends only through the main window's close sequence; hiding the last window
    // (the login closing, the main window going to the tray) must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    qtPrompts_->setTitle(ApplicationTitle());

    engines_ = std::make_unique<ClientEngines>(CreateGlobalHotKey(QGuiApplication::platformName()));
    MainWindowEngine& main = engines_->mainWindow;
    main.AppDir = QDir(QCoreApplication::applicationDirPath()).absolutePath() + QLatin1Char('/');
    main.exitProcess = [this](int code) {
        ended_ = true;
        exitCode_ = code;
        if (endProcess)
            endProcess(code);
    };

    mainWindow_ = std::make_unique<Tfrmmain>();
    mainWindow_->setPrompts(qtPrompts_.get());
    mainWindow_->setEngines(engines_.get());
    qtPrompts_->setWindow(mainWindow_.get());
    // The engine's balloons go to the main window's tray icon, while it exists.
    qtPrompts_->setBalloonHandler([tray = QPointer<TrayIcon>(mainWindow_->RzTrayIcon1())](
                                      const QString& title, const QString& text) {
        if (tray)
            tray->balloon(title, text);
    });
    connect(mainWindow_.get(), &Tfrmmain::loginWindowOpened, this,
            &ClientStartup::loginWindowOpened);

    // Before the login, which needs the network: a block a killed run left is told first.
    trafficBlocker_ = CreateTrafficBlocker();
    engines_->createLeakProtection(*trafficBlocker_);
    LeakProtection* protection = engines_->leakProtection();
    connect(protection, &LeakProtection::noteChanged, mainWindow_->RzTrayIcon1(),
            &TrayIcon::setNote);
    protection->checkLeftBlock();

    mainWindow_->FormCreate();
    if (ended_)
        return false;
    createConnection();

    // Reads the choices the login has just saved and applies the language again.
    hiddenLoginEngine_ = engines_->makeLoginEngine();
    hiddenLogin_ = std::make_unique<Tfrmlogin>();
    hiddenLogin_->setPrompts(qtPrompts_.get());
    hiddenLogin_->setEngine(hiddenLoginEngine_.get());
    hiddenLogin_->FormCreate();

    createSpeedTests();

    registrationDialog_ = std::make_unique<TForm2>();
    topUpDialog_ = std::make_unique<TForm3>();
    passwordDialog_ = std::make_unique<TForm4>();
    updatePrompt_ = std::make_unique<TForm6>();
    // Last: loads the advanced settings and registers the hot key.
    settingsDialog_ = std::make_unique<TForm7>(engines_->hotKey, engines_->dnsActions());
    return true;
}

void ClientStartup::createSpeedTests() {
    engines_->createSpeedTests();
    // Placed against the main window and destroyed before it (which unlinks it as a child).
    speedTestWindow_ = std::make_unique<TForm1>(*engines_->singleSpeedTester(), mainWindow_.get());
}

void ClientStartup::createConnection() {
    remoteAccess_ = CreateRemoteAccess();
    // A client that dials through the connection service changes routes and DNS through it.
    serviceNetwork_ = CreatePrivilegedNetworkFor(*remoteAccess_);
    if (serviceNetwork_)
        setNetworkPlatform(nullptr, serviceNetwork_.get());
    // Also removes what a killed run of the program left in the route table (through the
    // service, its own start and the end of each client's connection do that).
    network_ = CreateNetworkConfiguration();
    engines_->createConnection(*remoteAccess_, *network_);
    VpnEngine* vpn = engines_->vpn();
    ConnectMachineNetwork(*network_, *vpn);
    engines_->setDnsActions(network_.get());
    TrayIcon* tray = mainWindow_->RzTrayIcon1();
    connect(vpn, &VpnEngine::minimizeToTrayRequested, tray, &TrayIcon::minimizeToTray);
    connect(vpn, &VpnEngine::trayHintChanged, tray, &TrayIcon::setHint);
    if (QCheckBox* encryption = mainWindow_->sCheckBox1()) {
        vpn->sCheckBox1 = encryption->isChecked();
        connect(encryption, &QCheckBox::toggled, vpn, [vpn](bool on) { vpn->sCheckBox1 = on; });
    }
}

} // namespace kvt::ui
