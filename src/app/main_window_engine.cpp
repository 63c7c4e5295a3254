#include "app/main_window_engine.h"

#include "app/main_window_texts.h"
#include "backend/session_keys.h"
#include "backend/session_state.h"
#include "common/deployment.h"
#include "common/remembered_choices.h"
#include "common/shared_flags.h"
#include "common/user_prompts.h"
#include "lines/line_chooser.h"
#include "lines/line_list_model.h"
#include "netcfg/network_configuration.h"
#include "vpn/remote_access.h"
#include "vpn/status_panel.h"
#include "vpn/vpn_engine.h"

#include <QCoreApplication>
#include <QFile>

namespace kvt {

MainWindowEngine::MainWindowEngine(LineChooser& lines, StatusPanel& panel, QObject* parent)
    : QObject(parent), lines_(lines), panel_(panel) {
    mainshow.setObjectName(QStringLiteral("mainshow"));
    mainshow.setInterval(1000);
    connect(&mainshow, &QTimer::timeout, this, &MainWindowEngine::mainshowTimer);

    const MainWindowTexts design = MainDesignTexts();
    panel_.setStatuslabel(design.statuslabel);
    panel_.setProtocollabel(design.protocollabel);
    lines_.lineList().setHeaders({design.vt1_column1, design.vt1_column2, design.vt1_column3});
    exitProcess = [](int code) {
        QCoreApplication::exit(code);
    };
}

MainWindowEngine::~MainWindowEngine() = default;

void MainWindowEngine::setConnection(VpnEngine* vpn, NetworkConfiguration* network,
                                     RemoteAccess* remoteAccess) {
    vpn_ = vpn;
    network_ = network;
    remoteAccess_ = remoteAccess;
}

void MainWindowEngine::applyLanguageTexts() {
    const MainWindowTexts texts = MainTexts();
    panel_.setStatuslabel(texts.statuslabel);
    panel_.setProtocollabel(texts.protocollabel);
    lines_.lineList().setHeaders({texts.vt1_column1, texts.vt1_column2, texts.vt1_column3});
    Q_EMIT textsChanged();
}

void MainWindowEngine::FormShow() {
    ShowInitPending = QStringLiteral("2");
    mainshow.start();
}

void MainWindowEngine::mainshowTimer() {
    if (ShowInitPending == QStringLiteral("2")) {
        if (!lines_.RestoreChoices()) {
            lines_.AreaTxt2Index = lines_.AreaTxt2.isEmpty() ? -1 : 0;
            lines_.AreaTxt2Change();
        }
        if (lines_.zz >= 0 && lines_.zz < lines_.areaBarItems.size())
            lines_.SelectArea(lines_.zz);

        SessionState& s = Session();
        DeriveSessionKeys(s);

        if (network_ && vpn_) {
            try {
                network_->routetypeChange(vpn_->routetypeItemIndex);
            } catch (...) {
            }
        }
        panel_.setLinelabel(LineLabelText(lines_.IPAddrTxtText()));
        Q_EMIT pagesRequested(QStringLiteral("http://%1%2maintop.htm")
                                  .arg(s.BackendHost, DeploymentText(deployment::PagePath)),
                              QStringLiteral("http://%1%2news.htm")
                                  .arg(s.BackendHost, DeploymentText(deployment::PagePath)));
        if (network_) {
            try {
                network_->getlocaldns();
            } catch (...) {
            }
        }
    }
    ShowInitPending = QStringLiteral("1");
    mainshow.stop();
}

bool MainWindowEngine::FormCloseQuery() {
    if (VpnConnected == 0)
        return true;
    if (Prompts().question(CloseQuestionText()))
        return true;
    Q_EMIT minimizeRequested();
    return false;
}

void MainWindowEngine::FormClose() {
    Q_EMIT closeStarted();
    if (Session().LoginSucceeded == 1)
        writeLastChoice(lines_.AreaTxt2Index, lines_.IPAddrTxtIndex);
    Q_EMIT hotKeyRemovalRequested();
    SpeedTestRunning.store(0);
    if (RoutesAdded == 1 && network_) {
        try {
            network_->delrouterlist();
        } catch (...) {
        }
    }
    if (vpn_)
        vpn_->ReleaseDial();
    Q_EMIT trayRemovalRequested();
    if (!AppDir.isEmpty()) {
        QFile::remove(AppDir + QStringLiteral("delroute.bat"));
        QFile::remove(AppDir + QStringLiteral("route.bat"));
    }
    if (remoteAccess_)
        remoteAccess_->destroy();
    if (exitProcess)
        exitProcess(0);
}

} // namespace kvt
