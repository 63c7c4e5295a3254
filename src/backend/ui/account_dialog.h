#pragma once

#include "common/ui/control_texts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kvt {
class AccountDialogEngine;
}

namespace kvt::ui {

class QtPrompts;

// What the three account dialogs (TForm2, TForm3, TForm4) share: a single fixed border with
// only the system menu and the close box, centred on the screen, the texts of the current
// language set each time the dialog is shown, a submit button `sButton1` that hands the boxes
// to the dialog's engine, and a cancel button `sButton2` that closes without sending anything
// (as do the close box and Esc). The dialog closes by itself only when the engine reports the
// success token.
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    // Shows the dialog modally and returns when it has closed (Accepted after a success). While
    // it is open, the boxes and focus requests of `prompts` (may be null) belong to it.
    int showModal(QtPrompts* prompts);

    AccountDialogEngine& engine() const { return *engine_; }
    QPushButton* sButton1() const { return sButton1_; }
    QPushButton* sButton2() const { return sButton2_; }

    // Texts by control name; the dialog's object name stands for its caption.
    bool setControlText(const QString& name, const QString& text);
    QString controlText(const QString& name) const;
    int applyTexts(const ControlTexts& texts);

public slots:
    // Sets the caption and the texts in the current language.
    virtual void applyLanguageTexts() = 0;
    // Submit: the boxes go to the engine, which checks, posts and reports.
    void sButton1Click();
    // Cancel: closes; nothing is sent.
    void sButton2Click();

signals:
    void handlerCalled(const QString& handler);

protected:
    // `engine` becomes a child of the dialog.
    AccountDialog(const char* name, const QString& designCaption, int clientWidth, int clientHeight,
                  AccountDialogEngine* engine, QWidget* parent);

    // Copies every box, raw as typed, into the engine.
    virtual void copyBoxesToEngine() = 0;

    // A label on the left of a row and the edit box beside it, with their design names. A
    // masked box shows "*" for every character.
    QLabel* addLabel(const char* name, const QString& text, const QRect& geometry);
    QLineEdit* addEdit(const char* name, const QRect& geometry, bool masked = false);
    // The two buttons, with their design texts, side by side in the row at `top`.
    void addButtons(const QString& submit, const QString& cancel, int top);

    void showEvent(QShowEvent* event) override;

private:
    AccountDialogEngine* engine_;
    QPushButton* sButton1_ = nullptr;
    QPushButton* sButton2_ = nullptr;
    bool centred_ = false;
};

} // namespace kvt::ui
