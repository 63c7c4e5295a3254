#pragma once

#include "common/text_choice.h"

#include <QList>
#include <QString>

namespace kvt {

// Texts of the registration dialog `TForm2`, set each time it is shown, one per control.
struct RegistrationWindowTexts {
    QString caption;  // window caption
    QString sLabel1;  // user name
    QString sLabel2;  // password
    QString sLabel3;  // password again
    QString sLabel5;  // phone
    QString sLabel6;  // e-mail
    QString sLabel8;  // QQ/MSN
    QString sLabel7;  // address
    QString sLabel9;  // note under the four contact fields
    QString sButton1; // submit
    QString sButton2; // cancel
};

// Texts of the top-up dialog `TForm3`.
struct TopUpWindowTexts {
    QString caption;
    QString sLabel1;  // user name
    QString sLabel2;  // password
    QString sLabel3;  // card number
    QString sLabel4;  // card password
    QString sButton1; // submit
    QString sButton2; // cancel
};

// Texts of the password dialog `TForm4`.
struct PasswordWindowTexts {
    QString caption;
    QString sLabel1;  // user name
    QString sLabel2;  // old password
    QString sLabel3;  // new password
    QString sLabel4;  // new password again
    QString sButton1; // submit
    QString sButton2; // cancel
};

// The texts for a language (0 and other values: simplified; 3: the simplified ones converted).
// Before it is first shown a dialog carries the simplified ones.
RegistrationWindowTexts RegistrationTexts(int language);
RegistrationWindowTexts RegistrationTexts(); // in UiLanguage
TopUpWindowTexts TopUpTexts(int language);
TopUpWindowTexts TopUpTexts();
PasswordWindowTexts PasswordTexts(int language);
PasswordWindowTexts PasswordTexts();

// The texts with their control names; "caption" stands for the window caption.
QList<NamedText> Entries(const RegistrationWindowTexts& texts);
QList<NamedText> Entries(const TopUpWindowTexts& texts);
QList<NamedText> Entries(const PasswordWindowTexts& texts);

// Messages of the three dialogs, each shown in a warning box with the application title as
// caption, in the language of the moment.

// The user name rule, the same in all three dialogs.
struct UserNameMessages {
    QString empty;            // nothing left after trimming
    QString notLettersDigits; // a character other than A-Z, a-z, 0-9
};
UserNameMessages UserNameMessageTexts(int language);
UserNameMessages UserNameMessageTexts();

struct RegistrationMessages {
    QString passwordTooShort; // fewer than 6 characters
    QString confirmEmpty;     // the repetition is empty
    QString passwordsDiffer;  // the two raw texts differ
    QString noContact;        // none of phone, e-mail, QQ, address
    QString stopped;          // answer "1"
    QString nameTaken;        // answer "2"
    QString registered;       // answer "ok"
    QString failed;           // any other answer, also none
};
RegistrationMessages RegistrationMessageTexts(int language);
RegistrationMessages RegistrationMessageTexts();

struct TopUpMessages {
    QString passwordEmpty;
    QString cardEmpty;
    QString cardFormat; // fewer than 18 characters
    QString cardPasswordEmpty;
    QString cardPasswordFormat; // fewer than 12 characters
    QString wrongAccount;       // answer "1"
    QString wrongCard;          // answer "2"
    QString cardExpired;        // answer "3"
    QString toppedUp;           // answer "ok"
    QString failed;             // any other answer, also none
};
TopUpMessages TopUpMessageTexts(int language);
TopUpMessages TopUpMessageTexts();

struct PasswordChangeMessages {
    QString oldPasswordEmpty;
    QString newPasswordTooShort; // fewer than 6 characters
    QString confirmEmpty;
    QString passwordsDiffer;
    QString wrongAccount; // answer "1"
    QString changed;      // answer "ok"
    QString failed;       // any other answer, also none
};
PasswordChangeMessages PasswordChangeMessageTexts(int language);
PasswordChangeMessages PasswordChangeMessageTexts();

} // namespace kvt
