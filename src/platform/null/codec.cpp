#include "platform/codec.h"

// Without a conversion library texts pass unchanged; ASCII stays right.

namespace qv::platform {

std::string gbkToUtf8(std::string_view gbk) { return std::string(gbk); }
std::string utf8ToGbk(std::string_view utf8) { return std::string(utf8); }

// Only ASCII passes unchanged and right.
std::optional<std::string> utf8ToGbkExactly(std::string_view utf8) {
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    return std::string(utf8);
}

}  // namespace qv::platform
