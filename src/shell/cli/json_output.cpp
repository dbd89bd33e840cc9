#include "shell/cli/json_output.h"

#include <cstdint>

namespace qv::cli {
namespace {

constexpr int kIndent = 2;

/// The length of the sequence a lead byte starts, or 0 for a byte that
/// cannot start one.
int sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

/// The allowed range of the second byte after `lead` (the tighter ranges
/// rule out overlong forms, surrogates and code points beyond U+10FFFF).
bool secondByteFits(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xE0: return second >= 0xA0 && second <= 0xBF;
        case 0xED: return second >= 0x80 && second <= 0x9F;
        case 0xF0: return second >= 0x90 && second <= 0xBF;
        case 0xF4: return second >= 0x80 && second <= 0x8F;
        default: return second >= 0x80 && second <= 0xBF;
    }
}

}  // namespace

bool isUtf8(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int length = sequenceLength(lead);
        if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return false;
        for (int i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            const bool fits = i == 1 ? secondByteFits(lead, next) : next >= 0x80 && next <= 0xBF;
            if (!fits) return false;
        }
        at += static_cast<std::size_t>(length);
    }
    return true;
}

std::string hexBytes(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

void putText(nlohmann::ordered_json& object, const std::string& key, const std::string& text) {
    object[key] = text;
    if (!isUtf8(text)) object[key + "_bytes"] = hexBytes(text);
}

std::string dumpJson(const nlohmann::ordered_json& document) {
    return document.dump(kIndent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv::cli
