#pragma once

// What the account and report scripts accept in a form field. Everything that passes these
// checks can be stored and sent back without surprises: valid UTF-8, no control characters,
// and a bounded size.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvt::server {

// Upper bound of every field of the account and report scripts, in bytes.
inline constexpr std::size_t MaxFieldBytes = 256;

// Valid UTF-8 without control characters (C0, DEL, C1), at most maxBytes bytes.
bool isPlainText(std::string_view text, std::size_t maxBytes = MaxFieldBytes);

// Number of characters (code points) of valid UTF-8 text.
std::size_t characterCount(std::string_view utf8);

// A user name that registration accepts: 1 to MaxRegisteredNameLength ASCII letters and
// digits, the rule the client's dialogs apply.
inline constexpr std::size_t MaxRegisteredNameLength = 32;
bool isRegistrableName(std::string_view name);

// A password that registration and the password change accept: plain text of
// MinPasswordLength to MaxPasswordLength characters.
inline constexpr std::size_t MinPasswordLength = 6;
inline constexpr std::size_t MaxPasswordLength = 64;
bool isAcceptablePassword(std::string_view password);

// A decimal count of 1 to 19 digits that fits a signed 64-bit integer; nothing else (no sign,
// no spaces).
std::optional<std::int64_t> parseCount(std::string_view text);

} // namespace kvt::server
