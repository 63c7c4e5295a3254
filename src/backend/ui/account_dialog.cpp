#include "backend/ui/account_dialog.h"

#include "backend/account_dialog_engine.h"
#include "common/ui/named_widget.h"
#include "common/ui/qt_prompts.h"
#include "common/ui/window_geometry.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

namespace kvt::ui {

namespace {
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 30;
constexpr int ButtonGap = 26;
} // namespace

AccountDialog::AccountDialog(const char* name, const QString& designCaption, int clientWidth,
                             int clientHeight, AccountDialogEngine* engine, QWidget* parent)
    : QDialog(parent), engine_(engine) {
    setObjectName(QLatin1String(name));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(designCaption);
    setFixedSize(clientWidth, clientHeight);
    engine_->setParent(this);
    connect(engine_, &AccountDialogEngine::closeRequested, this, &QDialog::accept);
}

int AccountDialog::showModal(QtPrompts* prompts) {
    const QPointer<QWidget> previous = prompts ? prompts->window() : nullptr;
    if (prompts)
        prompts->setWindow(this);
    const int result = exec();
    if (prompts)
        prompts->setWindow(previous);
    return result;
}

bool AccountDialog::setControlText(const QString& name, const QString& text) {
    return ui::setControlText(this, name, text);
}

QString AccountDialog::controlText(const QString& name) const {
    return ui::controlText(this, name);
}

int AccountDialog::applyTexts(const ControlTexts& texts) {
    return applyControlTexts(this, texts);
}

void AccountDialog::sButton1Click() {
    emit handlerCalled(QStringLiteral("sButton1Click"));
    copyBoxesToEngine();
    engine_->sButton1Click();
}

void AccountDialog::sButton2Click() {
    emit handlerCalled(QStringLiteral("sButton2Click"));
    reject();
}

QLabel* AccountDialog::addLabel(const char* name, const QString& text, const QRect& geometry) {
    QLabel* label = namedWidget<QLabel>(this, name, geometry);
    label->setText(text);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit* AccountDialog::addEdit(const char* name, const QRect& geometry, bool masked) {
    QLineEdit* edit = namedWidget<QLineEdit>(this, name, geometry);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        // "*" as designed, whatever the style's own mask character.
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    return edit;
}

void AccountDialog::addButtons(const QString& submit, const QString& cancel, int top) {
    const int left = (width() - 2 * ButtonWidth - ButtonGap) / 2;
    sButton1_ =
        namedWidget<QPushButton>(this, "sButton1", QRect(left, top, ButtonWidth, ButtonHeight));
    sButton1_->setText(submit);
    sButton1_->setDefault(true);
    sButton2_ = namedWidget<QPushButton>(
        this, "sButton2", QRect(left + ButtonWidth + ButtonGap, top, ButtonWidth, ButtonHeight));
    sButton2_->setText(cancel);
    connect(sButton1_, &QPushButton::clicked, this, &AccountDialog::sButton1Click);
    connect(sButton2_, &QPushButton::clicked, this, &AccountDialog::sButton2Click);
}

void AccountDialog::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        applyLanguageTexts();
    if (!centred_) {
        centred_ = true;
        centerOnScreen(this);
    }
    QDialog::showEvent(event);
}

} // namespace kvt::ui
