#pragma once

#include "app/advanced_settings_engine.h"
#include "common/ui/control_texts.h"

#include <QDialog>
#include <QPoint>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kvt {
class DnsActions;
class HotKeyRegistration;
} // namespace kvt

namespace kvt::ui {

class WrappingCheckBox;

// The advanced settings dialog: automatic line change, the line-change hot key, automatic
// redial, minimising to the tray after connecting, the kill switch, and the DNS servers. Its
// creation loads the stored settings (and registers the hot key) through its engine; each show sets
// the texts of the current language and the layout (the automatic change and hot key groups only
// for accounts that may change their address; only the DNS choice while connected). OK hands
// the controls to the engine and closes when it accepts them; Cancel closes with nothing
// saved. Every control carries its design name as object name and has an accessor of the
// same name.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    static constexpr int ClientWidth = 562;
    // Taller than designed by the kill switch's two rows in the "Other" group.
    static constexpr int ClientHeight = 433;
    static constexpr int OtherGroupHeight = 116;
    // Places of the groups as designed, and where the remaining groups move when the
    // automatic change and hot key groups are hidden.
    static constexpr QPoint HotKeyGroupAt{10, 8};      // sGroupBox2
    static constexpr QPoint RedialGroupAt{324, 8};     // sGroupBox3
    static constexpr QPoint AutoChangeGroupAt{10, 81}; // sGroupBox1
    static constexpr QPoint OtherGroupAt{324, 83};     // sGroupBox4
    static constexpr QPoint DnsGroupAt{10, 201};       // sGroupBox5, below sGroupBox4

    // Creation: loads the settings into the controls, publishes them and registers the hot
    // key. `hotKey` and `dns` must outlive the dialog.
    TForm7(HotKeyRegistration& hotKey, DnsActions& dns, QWidget* parent = nullptr);
    ~TForm7() override;

    AdvancedSettingsEngine& engine() { return engine_; }

    QGroupBox* sGroupBox1() const { return sGroupBox1_; }
    QGroupBox* sGroupBox2() const { return sGroupBox2_; }
    QGroupBox* sGroupBox3() const { return sGroupBox3_; }
    QGroupBox* sGroupBox4() const { return sGroupBox4_; }
    QGroupBox* sGroupBox5() const { return sGroupBox5_; }
    WrappingCheckBox* shortcutkeycheck() const { return shortcutkeycheck_; }
    QComboBox* shortcutname() const { return shortcutname_; }
    WrappingCheckBox* shortcutdelcheck() const { return shortcutdelcheck_; }
    WrappingCheckBox* aclcheck() const { return aclcheck_; }
    QLabel* sLabel1() const { return sLabel1_; }
    QLineEdit* acltime() const { return acltime_; }
    QLabel* sLabel2() const { return sLabel2_; }
    WrappingCheckBox* acldelcheck() const { return acldelcheck_; }
    WrappingCheckBox* redialcheck() const { return redialcheck_; }
    QLabel* sLabel3() const { return sLabel3_; }
    QLineEdit* redialtime() const { return redialtime_; }
    QLabel* sLabel4() const { return sLabel4_; }
    WrappingCheckBox* taskmincheck() const { return taskmincheck_; }
    WrappingCheckBox* killswitchcheck() const { return killswitchcheck_; }
    // Enabled only while the kill switch is ticked.
    WrappingCheckBox* killswitchlancheck() const { return killswitchlancheck_; }
    // sRadioButton1 … sRadioButton6 by number.
    QRadioButton* sRadioButton(int number) const;
    QLineEdit* dnsiptxt() const { return dnsiptxt_; }
    QPushButton* sButton1() const { return sButton1_; }
    QPushButton* sButton2() const { return sButton2_; }

    // Texts by control name; "TForm7" stands for the caption.
    bool setControlText(const QString& name, const QString& text);
    QString controlText(const QString& name) const;
    int applyTexts(const ControlTexts& texts);

public slots:
    // Show: the texts of the current language, then the layout rules.
    void FormShow();
    // OK: the controls go to the engine; closes (accepted) when it takes them.
    void sButton1Click();
    // Cancel: closes (rejected), nothing saved.
    void sButton2Click();

signals:
    void handlerCalled(const QString& handler);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyLanguageTexts();
    void applyShowRules();
    // Places the controls in their groups: rows below each group's title, the interval rows'
    // widths following their texts.
    void arrangeRows();
    // Engine to widgets (after the load) and widgets to engine (at OK).
    void showControls();
    void readControls();

    AdvancedSettingsEngine engine_;
    QGroupBox* sGroupBox1_;
    QGroupBox* sGroupBox2_;
    QGroupBox* sGroupBox3_;
    QGroupBox* sGroupBox4_;
    QGroupBox* sGroupBox5_;
    WrappingCheckBox* shortcutkeycheck_;
    QComboBox* shortcutname_;
    WrappingCheckBox* shortcutdelcheck_;
    WrappingCheckBox* aclcheck_;
    QLabel* sLabel1_;
    QLineEdit* acltime_;
    QLabel* sLabel2_;
    WrappingCheckBox* acldelcheck_;
    WrappingCheckBox* redialcheck_;
    QLabel* sLabel3_;
    QLineEdit* redialtime_;
    QLabel* sLabel4_;
    WrappingCheckBox* taskmincheck_;
    WrappingCheckBox* killswitchcheck_;
    WrappingCheckBox* killswitchlancheck_;
    QRadioButton* sRadioButtons_[6];
    QLineEdit* dnsiptxt_;
    QPushButton* sButton1_;
    QPushButton* sButton2_;
    bool centred_ = false;
};

} // namespace kvt::ui
