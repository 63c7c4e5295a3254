#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace kvt {

class LineChooser;
class NetworkConfiguration;
class RemoteAccess;
class StatusPanel;
class VpnEngine;

// What the main window `Tfrmmain` does itself, without its widgets: the show initialisation
// one second after the window is first shown (`mainshow`), the question before a close drops a
// live tunnel, and the close sequence. The other subsystems it calls are set by start-up; the
// window shows what the signals announce.
class MainWindowEngine : public QObject {
    Q_OBJECT
public:
    MainWindowEngine(LineChooser& lines, StatusPanel& panel, QObject* parent = nullptr);
    ~MainWindowEngine() override;

    QTimer mainshow; // 1000 ms, show initialisation

    // "2" from the first show until the show initialisation has run, then "1".
    QString ShowInitPending;

    // The connection and what it dials with, once the login has succeeded; the close
    // sequence releases them.
    void setConnection(VpnEngine* vpn, NetworkConfiguration* network, RemoteAccess* remoteAccess);

    // The main window was shown by the event loop for the first time.
    void FormShow();
    // Tick of `mainshow`: the show initialisation, once.
    void mainshowTimer();

    // The window is asked to close: true allows it. While a tunnel is up the user is asked
    // first; No keeps the window (minimised) and the connection.
    bool FormCloseQuery();
    // The close sequence; its last step ends the process.
    void FormClose();

    // Sets the language-dependent texts of the status panel and the line list's headers and
    // tells the window to re-read MainTexts(); called when a language is applied.
    void applyLanguageTexts();

    // Ends the process (close, last step). Defaults to leaving the event loop with the code.
    std::function<void(int)> exitProcess;
    // Folder of the program with a trailing separator; the close step deletes the route
    // batch files found there.
    QString AppDir;

Q_SIGNALS:
    // The close sequence begins: nothing may start a dial any more.
    void closeStarted();
    void textsChanged();
    void pagesRequested(const QString& web1Url, const QString& web2Url);
    void minimizeRequested();
    // Close steps that belong to the window layer: the hot key and the tray icon.
    void hotKeyRemovalRequested();
    void trayRemovalRequested();

private:
    LineChooser& lines_;
    StatusPanel& panel_;
    VpnEngine* vpn_ = nullptr;
    NetworkConfiguration* network_ = nullptr;
    RemoteAccess* remoteAccess_ = nullptr;
};

} // namespace kvt
