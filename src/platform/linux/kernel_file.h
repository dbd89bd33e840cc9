#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The one way this layer reads a kernel file whole. The kernel builds these
// texts in full on every read from the start and hands out all that fits,
// so one read into a large enough buffer is the whole text.

namespace qv::platform::kernel {

/// A kernel file kept open and read again from its start on every call,
/// which makes the kernel produce fresh figures without the cost of
/// reopening. Its buffer grows to the largest text seen and is kept.
class KernelFile {
public:
    explicit KernelFile(std::string path) : m_path(std::move(path)) {}
    ~KernelFile();
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;

    /// The file's text, valid until the next call; none when it cannot be
    /// read (also a text longer than kMaxTextBytes).
    std::optional<std::string_view> read();

    /// No kernel file this layer reads comes near this; a larger one is not
    /// a kernel file and is refused rather than read without bound.
    static constexpr std::size_t kMaxTextBytes = 16 * 1024 * 1024;

private:
    std::string m_path;
    int m_fd = -1;
    std::string m_buffer;
};

/// The text of the file at `path`, read once; empty when it cannot be read.
std::optional<std::string> readKernelFile(const std::string& path);

/// The text of a file the kernel hands out a few records per read (smaps,
/// maps), read to its end or to `limit` bytes; empty when it cannot be read
/// (errno says why).
std::optional<std::string> readRecordFile(const std::string& path, std::size_t limit);

}  // namespace qv::platform::kernel
