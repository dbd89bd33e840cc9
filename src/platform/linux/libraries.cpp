/*
 * Loads libraries named in Windows style through the dynamic loader. A name with a drive, slash or
 * backslash becomes a local path through the file system built from the drive root. A bare name is
 * tried in the two system directories when there is a drive, then passed to the loader after
 * gbkToUtf8. Handles come from dlopen and go back through dlclose, and lookups use dlsym.
 */
#include "platform/libraries.h"

#include <dlfcn.h>

#include <array>
#include <span>
#include <string_view>

#include "core/text.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/linux/executable_file.h"

namespace qv::platform {
namespace {

// The system directories of the standard order, before the dynamic loader's
// own search: the loader does not know the mapped drive.
constexpr std::array<std::string_view, 2> kSystemDirectories = {
    "C:\\WINDOWS\\system32\\",
    "C:\\WINDOWS\\",
};

// A backslash inside a two-byte GBK character is not a separator.
bool hasDirectoryPart(TextView name) {
    // A leading "X:" counts as a drive, so "C:name.dll" also takes the path branch.
    if (name.size() >= 2 && name[1] == ':') return true;
    return name.find('/') != TextView::npos || findLastBackslash(name) != TextView::npos;
}

ModuleHandle openAt(const std::string& localPath) {
    if (localPath.empty()) return nullptr;
    // RTLD_NOW resolves every symbol at load, so a library that fails shows here; RTLD_LOCAL keeps
    // its symbols out of later libraries' lookups.
    return ::dlopen(localPath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

class DynamicLibraries final : public Libraries {
public:
    explicit DynamicLibraries(std::string driveRoot)
        : m_files(makeFileSystem(driveRoot)), m_hasDrive(!driveRoot.empty()) {}

    ModuleHandle loadLibrary(TextView name) override {
        if (name.empty()) return nullptr;
        if (hasDirectoryPart(name)) return openAt(m_files->localPath(name));
        // Without a drive the bare name goes to the dynamic loader alone.
        const auto systemDirectories = m_hasDrive ? std::span<const std::string_view>(kSystemDirectories)
                                                  : std::span<const std::string_view>();
        for (const auto directory : systemDirectories) {
            Text candidate(directory);
            candidate.append(name);
            // The existence test spares a dlopen for a missing file; a file that exists but fails
            // to load moves on to the next directory.
            if (!m_files->FileExists(candidate)) continue;
            if (auto module = openAt(m_files->localPath(candidate))) return module;
        }
        // Reached when no system directory gave a module, so the loader's own search decides.
        return ::dlopen(gbkToUtf8(name).c_str(), RTLD_NOW | RTLD_LOCAL);
    }

    ModuleHandle loadFromProgramDirectory(TextView name) override {
        if (name.empty() || hasDirectoryPart(name)) return nullptr;
        const std::string directory = linux_files::executableDirectory();
        if (directory.empty()) return nullptr;
        // The root directory already ends in a slash, so none is added after it.
        return openAt((directory == "/" ? directory : directory + "/") + gbkToUtf8(name));
    }

    // A null name makes dlopen return the program itself with the libraries loaded with it.
    ModuleHandle standardLibraries() override { return ::dlopen(nullptr, RTLD_NOW); }

    void* findFunction(ModuleHandle module, TextView name) override {
        if (!module || name.empty()) return nullptr;
        return ::dlsym(module, std::string(name).c_str());
    }

    void releaseLibrary(ModuleHandle module) override {
        // A null module is ignored, so a failed load may be released.
        if (module) ::dlclose(module);
    }

    Text programDirectory() const override { return utf8ToGbk(linux_files::executableDirectory()); }

private:
    std::unique_ptr<FileSystem> m_files;
    bool m_hasDrive;
};

}  // namespace

std::unique_ptr<Libraries> makeLibraries(std::string driveRoot) {
    return std::make_unique<DynamicLibraries>(std::move(driveRoot));
}

}  // namespace qv::platform
