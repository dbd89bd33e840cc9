#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/codec.h"
#include "platform/linux/safe_file.h"
#include "platform/linux/user_folders.h"

namespace qv::platform {
namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

bool somethingAt(const std::string& localPath) {
    struct stat info {};
    return ::lstat(localPath.c_str(), &info) == 0;
}

std::vector<std::string> splitComponents(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&] {
        if (current.empty() || current == ".") {
            current.clear();
            return;
        }
        if (current == "..") {
            if (!parts.empty()) parts.pop_back();  // never above the drive's root
        } else {
            parts.push_back(current);
        }
        current.clear();
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            flush();
        } else {
            current.push_back(c);
        }
    }
    flush();
    return parts;
}

// The name in `directory` that matches `name` ignoring case; the smallest one
// when several do, so that the choice does not depend on the directory order.
std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view name) {
    DIR* dir = ::opendir(directory.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view candidate = entry->d_name;
        if (!equalsIgnoringAsciiCase(candidate, name)) continue;
        if (!found || candidate < *found) found = std::string(candidate);
    }
    ::closedir(dir);
    return found;
}

std::string joinPath(const std::string& directory, std::string_view name) {
    if (directory.empty() || directory.back() == '/') return directory + std::string(name);
    return directory + "/" + std::string(name);
}

std::string parentDirectory(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return trimmed.substr(0, slash);
}

// Walks the parts below `base`, taking the spelling that exists on disk.
std::string resolveBelow(std::string base, const std::vector<std::string>& parts) {
    bool onDisk = true;
    for (const auto& part : parts) {
        if (onDisk && !somethingAt(joinPath(base, part))) {
            const auto spelled = findIgnoringCase(base, part);
            onDisk = spelled.has_value();
            base = joinPath(base, onDisk ? *spelled : part);
        } else {
            base = joinPath(base, part);
        }
    }
    return base;
}

bool makeDirectories(const std::string& directory) {
    if (directory.empty() || somethingAt(directory)) return true;
    if (!makeDirectories(parentDirectory(directory))) return false;
    return ::mkdir(directory.c_str(), 0755) == 0 || errno == EEXIST;
}

constexpr mode_t kFileMode = 0644;

class MappedFileSystem final : public FileSystem {
public:
    explicit MappedFileSystem(std::string driveRoot) : m_driveRoot(std::move(driveRoot)) {}

    bool FileExists(TextView path) const override {
        const std::string local = localPath(path);
        return !local.empty() && somethingAt(local);
    }

    // Through a temporary file renamed over the old one: a crash never leaves
    // half a file, and a link or pipe planted at the name is replaced, not
    // followed. A file another program holds locked keeps its bytes: the lock
    // stands for "no sharing".
    bool WriteFileBytes(TextView path, std::span<const ByteSpan> blocks) const override {
        const std::string local = localPath(path);
        if (local.empty()) return false;
        makeDirectories(parentDirectory(local));
        const int error = safefile::replaceFile(local, blocks, kFileMode, safefile::WhenLocked::Refuse);
        if (error == 0) return true;
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, local.c_str(),
                     std::strerror(error));
        return false;
    }

    /// Empty for an empty path, and for a drive path while there is no drive
    /// (the process may not use the user's folders).
    std::string localPath(TextView path) const override {
        if (path.empty()) return {};
        const std::string utf8 = gbkToUtf8(path);
        if (!hasDriveLetter(utf8)) {
            std::string native = utf8;
            std::replace(native.begin(), native.end(), '\\', '/');
            return native;
        }
        if (m_driveRoot.empty()) return {};
        const auto parts = splitComponents(std::string_view(utf8).substr(2));
        return resolveBelow(driveDirectory(utf8[0]), parts);
    }

private:
    static bool hasDriveLetter(std::string_view path) {
        if (path.size() < 2 || path[1] != ':') return false;
        const char letter = asciiLower(path[0]);
        return letter >= 'a' && letter <= 'z';
    }

    std::string driveDirectory(char letter) const {
        const char lower = asciiLower(letter);
        if (lower == 'c') return m_driveRoot;
        return joinPath(parentDirectory(m_driveRoot), std::string("drive_") + lower);
    }

    std::string m_driveRoot;
};

}  // namespace

std::string defaultDriveRoot() {
    // Raised rights: every folder the process could name was chosen by its
    // caller, so there is no drive at all (no skin, no library from it).
    if (startedWithRaisedRights()) return {};
    if (auto overridden = trustedVariable("QUORVEL_DRIVE_C"); !overridden.empty()) return overridden;
    if (auto data = trustedVariable("XDG_DATA_HOME"); !data.empty() && data.front() == '/') {
        return joinPath(data, "Quorvel1.0/drive_c");
    }
    return joinPath(homeFolder().string(), ".local/share/Quorvel1.0/drive_c");
}

std::unique_ptr<FileSystem> makeFileSystem(std::string driveRoot) {
    return std::make_unique<MappedFileSystem>(std::move(driveRoot));
}

// Drive "C:\" is the user's own folder, so its system folder is too.
std::optional<Text> perUserSystemFolder() { return std::nullopt; }

}  // namespace qv::platform
