#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace kvt {

// The login window `Tfrmlogin` without its widgets: the typed values, the status line and the
// login attempt. The window copies its boxes into the public fields before calling a handler
// and shows what the signals announce.
class LoginEngine : public QObject {
    Q_OBJECT
public:
    explicit LoginEngine(QObject* parent = nullptr);

    // Box contents (raw, as typed) and choices.
    QString edt_user;
    QString edt_pass;
    bool chkpass = false;
    bool chkstatus = false; // hidden option; stored, never shown
    int lang = 0;           // selected index of the language list, -1 for none

    // The red status line.
    bool Label3Visible = true;
    QString Label3;

    // Creation: reads the remembered choices and applies the remembered language.
    void FormCreate();
    // The login attempt (button, or Enter in either box).
    void btn_loginClick();
    // The language list's selection changed to `lang`.
    void langChange();
    // Double click on the language list.
    void langDblClick();

    // Shows the update prompt modally (the window layer's `TForm6`); the prompt sets
    // Session().UpdateChoice to "2" when the user chose the download.
    std::function<void()> showUpdatePrompt;

Q_SIGNALS:
    // Box contents, check boxes or the list selection were set by the engine.
    void fieldsChanged();
    // A language was applied: the window re-reads LoginTexts() and the application title.
    void textsChanged();
    void label3Changed();
    // The login window is to close (success, forced update, download chosen).
    void closeRequested();
    // The notice board is to be destroyed (successful login).
    void noticeBoardDestroyRequested();
    // A language was applied: the main window takes its texts too.
    void languageApplied();
    // The main node offers a newer version of the client.
    void newerVersionFound();
    // The login succeeded: the session state holds the user, the answer and the addresses
    // (the main window shows them).
    void signedIn();
    // The server list downloaded at the end of a successful login (empty when the download
    // failed): it becomes the line catalogue.
    void serverListDownloaded(const QString& document);

private:
    void setLabel3(const QString& text, bool visible);
    bool attemptUserCheck();
    void succeed(const QString& answer);
};

} // namespace kvt
