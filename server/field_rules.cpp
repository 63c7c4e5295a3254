#include "field_rules.h"

#include <QUtf8StringView>

#include <limits>

namespace kvt::server {

bool isPlainText(std::string_view text, std::size_t maxBytes) {
    if (text.size() > maxBytes ||
        !QUtf8StringView(text.data(), qsizetype(text.size())).isValidUtf8())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7f)
            return false;
        // C1 controls U+0080..U+009F are encoded as C2 80..C2 9F.
        if (byte == 0xc2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9f)
                return false;
        }
    }
    return true;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        // Every byte that is not a continuation byte starts a character.
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
            ++count;
    }
    return count;
}

bool isRegistrableName(std::string_view name) {
    if (name.empty() || name.size() > MaxRegisteredNameLength)
        return false;
    for (const char c : name) {
        const bool letterOrDigit =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!letterOrDigit)
            return false;
    }
    return true;
}

bool isAcceptablePassword(std::string_view password) {
    if (!isPlainText(password))
        return false;
    const std::size_t length = characterCount(password);
    return length >= MinPasswordLength && length <= MaxPasswordLength;
}

std::optional<std::int64_t> parseCount(std::string_view text) {
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace kvt::server
