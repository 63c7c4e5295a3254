#pragma once

#include "app/main_window_engine.h"
#include "app/ui/fitted_label.h"
#include "common/ui/control_texts.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QCloseEvent;
class QModelIndex;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace kvt {
class ClientEngines;
class VpnEngine;
} // namespace kvt

namespace kvt::ui {

class AreaBar;
class LineListView;
class PageView;
class QtPrompts;
class TForm2;
class TForm3;
class TForm4;
class TForm7;
class Tfrmlogin;
class TrayIcon;

// The main window: top banner, area bar, line and mode box, search, line list, connect
// buttons, news pane and status panel, with the main menu, the line list's popup menu and the
// tray menu. Every control carries its design name as object name and has an accessor of the
// same name. The behaviour lives in the client's engines (setEngines): handlers forward to the
// engine that owns the behaviour and the window shows what the engines announce. Every
// handler also announces itself (handlerCalled).
class Tfrmmain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 791;
    static constexpr int ClientHeight = 513;

    explicit Tfrmmain(QWidget* parent = nullptr);
    ~Tfrmmain() override;

    // The engines behind the handlers (not owned; they must outlive the window). The window
    // shows their line list model and their current state at once.
    void setEngines(ClientEngines* engines);
    ClientEngines* engines() const { return engines_; }
    // The prompts whose boxes and focus requests belong to the window in front (the login
    // window while it runs, then this one); may be null (a test's recording prompts).
    void setPrompts(QtPrompts* prompts) { prompts_ = prompts; }

    // Creation: caption := application title; the login window runs modally (its engine
    // talks to this window's engine) and is destroyed when it closes. Without a successful
    // login the window closes, whose close sequence ends the process.
    void FormCreate();
    // The login window while FormCreate runs it, else null.
    Tfrmlogin* frmlogin() const { return frmlogin_; }
    // The registration, top-up and password dialogs while the account menu has one open.
    TForm2* frmunit2() const { return frmunit2_; }
    TForm3* frmunit3() const { return frmunit3_; }
    TForm4* frmunit4() const { return frmunit4_; }
    // The settings dialog while N15 or N16 has it open, else null.
    TForm7* frmunit7() const { return frmunit7_; }
    // The tray icon; shown from the end of a successful FormCreate until the close.
    TrayIcon* RzTrayIcon1() const { return RzTrayIcon1_; }

    // The client area below the menu bar (791 x 513).
    QWidget* client() const { return client_; }

    PageView* web1() const { return web1_; }
    PageView* web2() const { return web2_; }
    AreaBar* sb() const { return sb_; }

    QGroupBox* sGroupBox1() const { return sGroupBox1_; }
    QLabel* sLabel3() const { return sLabel3_; }
    QLabel* sLabel4() const { return sLabel4_; }
    QComboBox* IPAddrTxt() const { return IPAddrTxt_; }
    QRadioButton* rb_pptp() const { return rb_pptp_; }
    QRadioButton* rb_lp2p() const { return rb_lp2p_; }
    QCheckBox* sCheckBox1() const { return sCheckBox1_; }
    QPushButton* cesu() const { return cesu_; }
    QPushButton* btn_speed() const { return btn_speed_; }

    QLineEdit* linenametxt() const { return linenametxt_; }
    QPushButton* linenamesearch() const { return linenamesearch_; }

    LineListView* vt1() const { return vt1_; }
    QMenu* linemenu() const { return linemenu_; }
    QAction* N17() const { return N17_; }
    QAction* N18() const { return N18_; }
    QAction* N19() const { return N19_; }

    QPushButton* btn_conn() const { return btn_conn_; }
    QPushButton* btn_disconn() const { return btn_disconn_; }

    QFrame* sPanel1() const { return sPanel1_; }
    QLabel* statuslabel() const { return statuslabel_; }
    QLabel* linelabel() const { return linelabel_; }
    QLabel* protocollabel() const { return protocollabel_; }
    QLabel* localiplabel() const { return localiplabel_; }
    QLabel* datalabel() const { return datalabel_; }
    QLabel* userlabel() const { return userlabel_; }

    // Main menu mm1.
    QMenu* N2() const { return N2_; }
    QAction* N11() const { return N11_; }
    QAction* N3() const { return N3_; }
    QAction* N4() const { return N4_; }
    QMenu* O1() const { return O1_; }
    QAction* N14() const { return N14_; }
    QAction* N15() const { return N15_; }
    // Never visible; the hot key runs its click (the one-key line change).
    QAction* onechangeline() const { return onechangeline_; }

    // The tray icon's menu.
    QMenu* taskmenu1() const { return taskmenu1_; }
    QAction* N9() const { return N9_; }
    QAction* N16() const { return N16_; }
    QAction* N7() const { return N7_; }
    QAction* N8() const { return N8_; }

    // Texts by control name: "Tfrmmain" is the caption, "vt1.0" to "vt1.2" the line list's
    // column titles; labels, buttons, check boxes, radio buttons, group boxes, menus and menu
    // items by their names.
    bool setControlText(const QString& name, const QString& text);
    QString controlText(const QString& name) const;
    int applyTexts(const ControlTexts& texts);

public slots:
    void btn_connClick();
    void btn_disconnClick();
    void cesuClick();
    void btn_speedClick();
    void rb_pptpClick();
    void rb_lp2pClick();
    // The search button and the Enter key in linenametxt.
    void linenamesearchClick();
    // Click and double click on a row: the row becomes the focused row, then the engine's
    // row click runs.
    void vt1Click(const QModelIndex& index);
    void vt1DblClick(const QModelIndex& index);
    void vt1HeaderClick(int column);
    // A button of the area bar; index in the bar.
    void SelectArea(int index);
    void N11Click();
    void N3Click();
    void N4Click();
    void N14Click();
    // Open a new settings dialog, modal, destroyed when it closes.
    void N15Click();
    void N16Click();
    // Tray menu: show the main window again (as a left click on the icon does).
    void N9Click();
    // Tray menu: exit; a live connection is disconnected first, without asking.
    void N7Click();
    // Tray menu: the About box.
    void N8Click();
    void N17Click();
    void N18Click();
    void N19Click();
    void onechangelineClick();

    // What the engines announced.
    void showTexts();
    void showStatusPanel();
    void showChoosers();
    void showAreaBar();
    void showPages(const QString& web1Url, const QString& web2Url);
    void showControlEnabled(const QString& control, bool enabled);

signals:
    // A handler ran: its name ("btn_connClick", "FormShow", ...) and its argument (the column
    // or area index), -1 when it has none.
    void handlerCalled(const QString& handler, int argument);
    // FormCreate made the login window and its engine read the remembered choices; the window
    // is shown modally right after.
    void loginWindowOpened(kvt::ui::Tfrmlogin* window);

protected:
    void showEvent(QShowEvent* event) override;
    // Asks the engine (FormCloseQuery; a refusal keeps the window), then runs the close
    // sequence (FormClose), whose last step ends the process.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildLineBox();
    void buildStatusPanel();
    void announce(const char* handler, int argument = -1);
    void openSettingsDialog();
    void applyAllControlStates();
    void rowClicked(const QModelIndex& index);
    VpnEngine* vpn() const;

    QWidget* client_;
    PageView* web1_;
    PageView* web2_;
    AreaBar* sb_;
    QGroupBox* sGroupBox1_;
    QLabel* sLabel3_;
    QLabel* sLabel4_;
    QComboBox* IPAddrTxt_;
    QRadioButton* rb_pptp_;
    QRadioButton* rb_lp2p_;
    QCheckBox* sCheckBox1_;
    QPushButton* cesu_;
    QPushButton* btn_speed_;
    QLineEdit* linenametxt_;
    QPushButton* linenamesearch_;
    LineListView* vt1_;
    QMenu* linemenu_;
    QAction* N17_;
    QAction* N18_;
    QAction* N19_;
    QPushButton* btn_conn_;
    QPushButton* btn_disconn_;
    QFrame* sPanel1_;
    FittedLabel* statuslabel_;
    FittedLabel* linelabel_;
    FittedLabel* protocollabel_;
    FittedLabel* localiplabel_;
    FittedLabel* datalabel_;
    FittedLabel* userlabel_;
    QMenu* N2_;
    QAction* N11_;
    QAction* N3_;
    QAction* N4_;
    QMenu* O1_;
    QAction* N14_;
    QAction* N15_;
    QAction* onechangeline_;
    QMenu* taskmenu1_;
    QAction* N9_;
    QAction* N16_;
    QAction* N8_;
    QAction* N7_;

    ClientEngines* engines_ = nullptr;
    QtPrompts* prompts_ = nullptr;
    Tfrmlogin* frmlogin_ = nullptr;
    TForm2* frmunit2_ = nullptr;
    TForm3* frmunit3_ = nullptr;
    TForm4* frmunit4_ = nullptr;
    TForm7* frmunit7_ = nullptr;
    TrayIcon* RzTrayIcon1_ = nullptr;
    bool shownOnce_ = false;
};

} // namespace kvt::ui
