#include "platform/libraries.h"

#include "platform/win32/module_path_internal.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

// Libraries loaded by name with the system's own loader: a name with a
// directory is loaded from there, a bare name through the standard search
// order (the system directory among its places).

namespace qv::platform {
namespace {

/// Loads by the wide name, without the system's "cannot find the library"
/// box: a missing library is the program's own fatal error, which names it.
HMODULE loadQuietly(const std::wstring& name) {
    const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const HMODULE module = ::LoadLibraryW(name.c_str());
    ::SetErrorMode(previous);
    return module;
}

bool hasDirectoryPart(const std::wstring& name) { return name.find_first_of(L"\\/:") != std::wstring::npos; }

class WindowsLibraries final : public Libraries {
public:
    ModuleHandle loadLibrary(TextView name) override {
        const auto wide = win32::gbkToWide(name);
        if (!wide || wide->empty()) return nullptr;
        return loadQuietly(*wide);
    }

    ModuleHandle loadFromProgramDirectory(TextView name) override {
        // The folder as the system spells it: one that GBK cannot spell is
        // still the program's own.
        const auto wide = win32::gbkToWide(name);
        if (!wide || wide->empty() || hasDirectoryPart(*wide)) return nullptr;
        const std::wstring path = win32::modulePath(nullptr);
        const auto slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return nullptr;
        return loadQuietly(path.substr(0, slash + 1) + *wide);
    }

    ModuleHandle standardLibraries() override {
        // A counted reference, so that the release of a binding that failed
        // gives back only what it took.
        return ::LoadLibraryW(L"kernel32.dll");
    }

    void* findFunction(ModuleHandle module, TextView name) override {
        if (!module || name.empty()) return nullptr;
        return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), Text(name).c_str()));
    }

    void releaseLibrary(ModuleHandle module) override {
        if (module) ::FreeLibrary(static_cast<HMODULE>(module));
    }

    Text programDirectory() const override {
        const std::wstring path = win32::modulePath(nullptr);
        const auto slash = path.find_last_of(L"\\/");
        if (slash == std::wstring::npos) return {};
        return win32::wideToGbk(path.substr(0, slash)).value_or(Text());
    }
};

}  // namespace

std::unique_ptr<Libraries> makeLibraries(std::string) { return std::make_unique<WindowsLibraries>(); }

}  // namespace qv::platform
