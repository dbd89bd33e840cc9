#include "platform/counters.h"

#include "platform/win32/windows_api.h"

// The sampler's counters on Windows: the system's own calls, exactly as the
// sampler was written against them. GlobalMemoryStatusEx and
// NtQuerySystemInformation are looked up by name at run time (neither is
// on every Windows the program runs on), and the Windows 9x family's
// counters live under the dynamic-data registry root.

namespace qv::platform {
namespace {

using GlobalMemoryStatusExFunction = BOOL(WINAPI*)(::LPMEMORYSTATUSEX);
using NtQuerySystemInformationFunction = LONG(WINAPI*)(ULONG infoClass, PVOID buffer, ULONG length,
                                                       PULONG returnLength);

/// The dynamic-data root of the 9x family (HKEY_DYN_DATA).
const HKEY kDynDataRoot = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000006u));

template <class Function>
Function lookUp(const char* module, const char* name) {
    const HMODULE handle = ::GetModuleHandleA(module);
    if (!handle) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

HKEY keyOf(DynDataKey key) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(key)); }

class WindowsCounters final : public Counters {
public:
    std::optional<OsVersion> getVersionEx(VersionRecord record) override {
        // The extended record is the basic one with more fields behind it.
        OSVERSIONINFOEXA info{};
        info.dwOSVersionInfoSize = static_cast<DWORD>(record);
        static_assert(sizeof(OSVERSIONINFOEXA) == static_cast<std::size_t>(VersionRecord::Extended));
        static_assert(sizeof(OSVERSIONINFOA) == static_cast<std::size_t>(VersionRecord::Basic));
        if (!::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return std::nullopt;
        return OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwPlatformId};
    }

    GlobalMemoryStatusExEntry findGlobalMemoryStatusEx() override {
        const auto entry = lookUp<GlobalMemoryStatusExFunction>("Kernel32.dll", "GlobalMemoryStatusEx");
        if (!entry) return {};
        return [entry](MEMORYSTATUSEX& status) {
            ::MEMORYSTATUSEX system{};
            system.dwLength = status.dwLength;
            entry(&system);  // the result is not examined, as the sampler asks
            status.dwMemoryLoad = system.dwMemoryLoad;
            status.ullTotalPhys = system.ullTotalPhys;
            status.ullAvailPhys = system.ullAvailPhys;
            status.ullTotalPageFile = system.ullTotalPageFile;
            status.ullAvailPageFile = system.ullAvailPageFile;
            status.ullTotalVirtual = system.ullTotalVirtual;
            status.ullAvailVirtual = system.ullAvailVirtual;
            status.ullAvailExtendedVirtual = system.ullAvailExtendedVirtual;
        };
    }

    NtQuerySystemInformationEntry findNtQuerySystemInformation() override {
        const auto entry = lookUp<NtQuerySystemInformationFunction>("ntdll", "NtQuerySystemInformation");
        if (!entry) return {};
        return [entry](SystemInformationClass infoClass, std::span<std::byte> buffer) {
            return static_cast<std::int32_t>(entry(static_cast<ULONG>(infoClass), buffer.data(),
                                                   static_cast<ULONG>(buffer.size()), nullptr));
        };
    }

    void globalMemoryStatus(MEMORYSTATUS& status) override {
        ::MEMORYSTATUS system{};
        system.dwLength = status.dwLength;
        ::GlobalMemoryStatus(&system);
        status.dwMemoryLoad = system.dwMemoryLoad;
        status.dwTotalPhys = static_cast<std::uint32_t>(system.dwTotalPhys);
        status.dwAvailPhys = static_cast<std::uint32_t>(system.dwAvailPhys);
        status.dwTotalPageFile = static_cast<std::uint32_t>(system.dwTotalPageFile);
        status.dwAvailPageFile = static_cast<std::uint32_t>(system.dwAvailPageFile);
        status.dwTotalVirtual = static_cast<std::uint32_t>(system.dwTotalVirtual);
        status.dwAvailVirtual = static_cast<std::uint32_t>(system.dwAvailVirtual);
    }

    void sleep(std::chrono::milliseconds duration) override { ::Sleep(static_cast<DWORD>(duration.count())); }

    std::int32_t openDynDataKey(TextView subKey, DynDataAccess access, DynDataKey& key) override {
        HKEY opened = nullptr;
        const REGSAM rights = access == DynDataAccess::AllAccess ? KEY_ALL_ACCESS : KEY_READ;
        const LONG result = ::RegOpenKeyExA(kDynDataRoot, Text(subKey).c_str(), 0, rights, &opened);
        if (result == ERROR_SUCCESS) key = static_cast<DynDataKey>(reinterpret_cast<ULONG_PTR>(opened));
        return static_cast<std::int32_t>(result);
    }

    void queryDynDataValue(DynDataKey key, TextView valueName, std::array<std::byte, 4>& buffer) override {
        DWORD size = static_cast<DWORD>(buffer.size());
        ::RegQueryValueExA(keyOf(key), Text(valueName).c_str(), nullptr, nullptr,
                           reinterpret_cast<BYTE*>(buffer.data()), &size);
    }

    void closeDynDataKey(DynDataKey key) override { ::RegCloseKey(keyOf(key)); }
};

}  // namespace

// The system answers each call from its own figures at once: nothing to share.
std::unique_ptr<Counters> makeSystemCounters(std::string, CountersClock) { return std::make_unique<WindowsCounters>(); }

}  // namespace qv::platform
