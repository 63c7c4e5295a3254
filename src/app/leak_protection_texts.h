#pragma once

#include <QString>

namespace kvt {

// Texts of the leak protection, in the current language.

// What the traffic block holds back, for the status text's tooltip and the tray hint.
QString KillSwitchNoteText(bool ipv6Too);
QString Ipv6BlockNoteText();
// A change of the block that failed; the reason (the system's or the connection service's
// words) is appended.
QString BlockFailedText();
QString LiftFailedText();
// The next start after a run was ended while the kill switch held the block.
QString LeftBlockQuestionText();

} // namespace kvt
