#include "platform/linux/kernel_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace qv::platform::kernel {
namespace {

// A page holds /proc/meminfo, /proc/<pid>/status and, on small machines,
// /proc/stat; larger texts grow the buffer.
constexpr std::size_t kInitialSize = 4096;

}  // namespace

KernelFile::~KernelFile() {
    if (m_fd >= 0) ::close(m_fd);
}

std::optional<std::string_view> KernelFile::read() {
    if (m_fd < 0) m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0) return std::nullopt;
    if (m_buffer.empty()) m_buffer.resize(kInitialSize);
    for (;;) {
        // One read from the start: a short read is the end, and a second
        // read would make the kernel build the text again.
        const ssize_t got = ::pread(m_fd, m_buffer.data(), m_buffer.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (static_cast<std::size_t>(got) < m_buffer.size()) {
            return std::string_view(m_buffer.data(), static_cast<std::size_t>(got));
        }
        if (m_buffer.size() >= kMaxTextBytes) return std::nullopt;
        m_buffer.resize(m_buffer.size() * 2);
    }
}

std::optional<std::string> readKernelFile(const std::string& path) {
    KernelFile file(path);
    const auto text = file.read();
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::optional<std::string> readRecordFile(const std::string& path, std::size_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string text;
    std::size_t got = 0;
    while (got < limit) {
        text.resize(std::min(limit, std::max(kInitialSize, 2 * got)));
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

}  // namespace qv::platform::kernel
