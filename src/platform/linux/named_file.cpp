#include "platform/named_file.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "platform/linux/safe_file.h"

namespace qv::platform {
namespace {

constexpr mode_t kReadableByAll = 0644;

}  // namespace

NamedFileWrite replaceNamedFile(const std::string& path, std::string_view bytes) {
    const safefile::Block block(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // Nobody locks a file others only read; a lock must not stop the writes.
    const int error = safefile::replaceFile(path, std::span(&block, 1), kReadableByAll, safefile::WhenLocked::Replace);
    if (error == 0) return {.written = true};
    return {.written = false, .reason = std::strerror(error)};
}

}  // namespace qv::platform
