/*
 * Finds the running program's path by reading the /proc/self/exe link, doubling the buffer from
 * 256 up to 65536 bytes, and takes its folder from the last slash.
 */
#include "platform/linux/executable_file.h"

#include <unistd.h>

namespace qv::platform::linux_files {
namespace {

constexpr std::size_t kFirstGuess = 256;
constexpr std::size_t kLongestPath = 1 << 16;

}  // namespace

std::string executableFilePath() {
    // readlink truncates silently, so a full buffer means "try a bigger one".
    for (std::size_t size = kFirstGuess; size <= kLongestPath; size *= 2) {
        std::string path(size, '\0');
        const auto length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length <= 0) return {};
        if (static_cast<std::size_t>(length) < path.size()) {
            path.resize(static_cast<std::size_t>(length));
            return path;
        }
    }
    return {};
}

std::string executableDirectory() {
    std::string path = executableFilePath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // A program at "/x" has its slash at position 0, so its folder is kept as "/" rather than
    // emptied.
    path.resize(slash == 0 ? 1 : slash);
    return path;
}

}  // namespace qv::platform::linux_files
