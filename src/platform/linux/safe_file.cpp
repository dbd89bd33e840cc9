#include "platform/linux/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <ctime>
#include <string_view>

namespace qv::platform::safefile {
namespace {

constexpr std::size_t kRandomLength = 6;
constexpr int kNameAttempts = 64;

/// A descriptor closed when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    /// Takes over `fd`, closing what was held before.
    void reset(int fd) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    /// Closes now and tells whether the close succeeded (a write may fail late).
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

struct SplitPath {
    std::string directory;
    std::string name;
};

SplitPath split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string temporaryPrefix(const std::string& name) { return "." + name + "."; }

std::string randomSuffix() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, kRandomLength> bytes{};
    if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        // Without the kernel's randomness the names still differ per call.
        const auto seed = static_cast<std::uint64_t>(::getpid()) * 2654435761u ^
                          static_cast<std::uint64_t>(std::time(nullptr)) ^ reinterpret_cast<std::uintptr_t>(&bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string suffix;
    for (const unsigned char byte : bytes) suffix += kAlphabet[byte % (sizeof kAlphabet - 1)];
    return suffix;
}

/// Clears the temporaries of earlier writes of `name` that were killed
/// before their rename: regular files of our naming, old enough that no
/// write can still be under way.
void clearStaleTemporaries(int directory, const std::string& name) {
    const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    const std::string prefix = temporaryPrefix(name);
    const std::time_t now = std::time(nullptr);
    const auto oldest = now - std::chrono::duration_cast<std::chrono::seconds>(kStaleTemporaryAge).count();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (candidate.size() != prefix.size() + kRandomLength || !candidate.starts_with(prefix)) continue;
        struct stat info {};
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_mtime < oldest) ::unlinkat(directory, entry->d_name, 0);
    }
    ::closedir(dir);
}

/// What is at `name` now may be replaced: nothing, a regular file (not
/// locked by another, when that matters), a link, a pipe or a socket. A
/// present regular file is returned open and locked in `lock`.
int checkReplaceable(int directory, const std::string& name, WhenLocked whenLocked, Descriptor& lock) {
    struct stat info {};
    if (::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return ENODEV;
    if (!S_ISREG(info.st_mode) || whenLocked == WhenLocked::Replace) return 0;
    Descriptor present(::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!present) return 0;  // unreadable to us: nobody's lock can be seen, the rename decides
    // Swapped for something else since the look above: not what we lock.
    if (::fstat(present.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if (::flock(present.get(), LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EBUSY : errno;
    lock.reset(::dup(present.get()));
    return 0;
}

int writeAll(int fd, std::span<const Block> blocks) {
    for (const Block block : blocks) {
        std::size_t done = 0;
        while (done < block.size()) {
            const ssize_t n = ::write(fd, block.data() + done, block.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            if (n == 0) return EIO;
            done += static_cast<std::size_t>(n);
        }
    }
    return 0;
}

/// An unnamed file in `directory` when the file system has them (a killed
/// writer then leaves nothing behind), else a named temporary file.
struct Temporary {
    int fd = -1;
    std::string name;  // empty while the file has no name
};

Temporary createTemporary(int directory, const std::string& name, mode_t mode) {
    const int unnamed = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (unnamed >= 0) return {unnamed, {}};
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = temporaryPrefix(name) + randomSuffix();
        const int fd = ::openat(directory, candidate.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return {fd, std::move(candidate)};
        if (errno != EEXIST) break;
    }
    return {};
}

/// Gives an unnamed temporary file a name of our naming in `directory`.
int nameTemporary(int directory, const std::string& name, Temporary& temporary) {
    const std::string self = "/proc/self/fd/" + std::to_string(temporary.fd);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string candidate = temporaryPrefix(name) + randomSuffix();
        if (::linkat(AT_FDCWD, self.c_str(), directory, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary.name = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int fillTemporary(int directory, const std::string& name, Temporary& temporary, std::span<const Block> blocks,
                  mode_t mode) {
    Descriptor file(temporary.fd);
    if (const int error = writeAll(file.get(), blocks)) return error;
    // The mode asked for, whatever the umask made of it.
    if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) return errno;
    if (temporary.name.empty()) {
        if (const int error = nameTemporary(directory, name, temporary)) return error;
    }
    return file.close() ? 0 : errno;
}

}  // namespace

int replaceFile(const std::string& path, std::span<const Block> blocks, mode_t mode, WhenLocked whenLocked) {
    const SplitPath parts = split(path);
    if (parts.name.empty() || parts.name == "." || parts.name == "..") return EINVAL;
    Descriptor directory(::open(parts.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory) return errno;
    Descriptor lock;
    if (const int error = checkReplaceable(directory.get(), parts.name, whenLocked, lock)) return error;
    clearStaleTemporaries(directory.get(), parts.name);
    Temporary temporary = createTemporary(directory.get(), parts.name, mode);
    if (temporary.fd < 0) return errno;
    int error = fillTemporary(directory.get(), parts.name, temporary, blocks, mode);
    if (error == 0 && ::renameat(directory.get(), temporary.name.c_str(), directory.get(), parts.name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0 && !temporary.name.empty()) ::unlinkat(directory.get(), temporary.name.c_str(), 0);
    if (error == 0) ::fsync(directory.get());  // the new name survives a crash too
    return error;
}

ReadFile readRegularFile(const std::string& path, std::size_t limit) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return {{}, errno};
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return {{}, errno};
    if (!S_ISREG(info.st_mode)) return {{}, EINVAL};
    ReadFile result;
    result.bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(file.get(), result.bytes.data() + got, limit - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {{}, errno};
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    result.bytes.resize(got);
    return result;
}

}  // namespace qv::platform::safefile
