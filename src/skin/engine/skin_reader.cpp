/*
 * Finds the directory of the loaded module that holds an address, and reads a skin file into
 * memory within a size limit before handing the bytes to parseSkinFile.
 */
#include "skin/engine/skin_reader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::skin {

std::string directoryOfModule(const void* address) {
    Dl_info info{};
    if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A module at "/x" gives "/"; a bare name with no slash gives ".".
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::optional<SkinFile> readSkinFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::size_t>(info.st_size) > kMaxSkinFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Room for one byte past the limit, so reading stops there even if the file grew after fstat.
    std::vector<std::uint8_t> bytes(kMaxSkinFileBytes + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // An interrupted read is retried; an error or end of file ends the loop with what was read
        // so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    return parseSkinFile(bytes);
}

}  // namespace qv::skin
