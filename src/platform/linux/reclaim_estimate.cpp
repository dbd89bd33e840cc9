#include "platform/reclaim_estimate.h"

#include <linux/capability.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <utility>

#include "platform/linux/kernel_file.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/pageout_client.h"
#include "platform/linux/processes_proc.h"
#include "platform/linux/smaps.h"

// The dry run on Linux: each process's smaps read against the rules of
// MADV_PAGEOUT, with the rights the process layer would page out with (this
// process's own, or the page-out helper's where the layer would start it).

namespace qv::platform {
namespace {

constexpr long kTmpfsMagic = 0x01021994;
/// Some 50,000 mappings; a process with more is estimated from its first.
constexpr std::size_t kLongestSmaps = 64 * 1024 * 1024;

/// What the pass may do: page out other processes at all (CAP_SYS_NICE),
/// and which files' pages.
struct PassRights {
    bool othersToo = false;
    pageout::FileRule fileRule = pageout::FileRule::OwnOrWritableFiles;
};

bool holdsSysNice() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_SYS_NICE)].effective & CAP_TO_MASK(CAP_SYS_NICE)) != 0;
}

/// As the process layer decides it: its own rights when they are whole,
/// else the helper's when it has any.
PassRights rightsOfAPass(const ProcessLayerSetup& setup) {
    const PassRights own{.othersToo = holdsSysNice(), .fileRule = pageout::fileRuleOfThisProcess()};
    if (own.fileRule == pageout::FileRule::AnyFile) return own;
    const std::string path = pageoutHelperPath(setup.pageoutHelper, setup.pageoutHelperPath);
    if (path.empty()) return own;
    PageoutClient helper;
    if (helper.start(path) != 0) return own;
    const auto rights = helper.rights();
    if (!rights.sysNice && !rights.fowner) return own;
    return {.othersToo = rights.sysNice,
            .fileRule = rights.fowner ? pageout::FileRule::AnyFile : pageout::FileRule::OwnOrWritableFiles};
}

/// Files of tmpfs and the kernel's own shared memory count as shared memory;
/// the answer per device is kept.
class SharedMemoryTest {
public:
    bool operator()(const pageout::Mapping& mapping) {
        const std::string_view path = mapping.path;
        for (const std::string_view name : {"/dev/zero", "/SYSV", "/memfd:", "/dev/shm/"}) {
            if (path.starts_with(name)) return true;
        }
        const auto device = std::make_pair(mapping.deviceMajor, mapping.deviceMinor);
        if (const auto known = m_devices.find(device); known != m_devices.end()) return known->second;
        struct statfs info {};
        if (!path.starts_with('/') || ::statfs(std::string(path).c_str(), &info) != 0) return false;
        const bool shared = info.f_type == kTmpfsMagic;
        m_devices.emplace(device, shared);
        return shared;
    }

private:
    std::map<std::pair<std::uint32_t, std::uint32_t>, bool> m_devices;
};

class LinuxReclaimEstimator final : public ReclaimEstimator {
public:
    explicit LinuxReclaimEstimator(const ProcessLayerSetup& setup)
        : m_root(setup.procRoot),
          m_rights(rightsOfAPass(setup)),
          m_swap(swapRoom(m_root)),
          m_ownPid(static_cast<std::uint32_t>(::getpid())) {}

    ReclaimEstimate estimate(std::uint32_t pid) override {
        // Our own pages go with madvise, which needs no right.
        if (pid != m_ownPid && !m_rights.othersToo) return refused(EPERM);
        const auto text = kernel::readRecordFile(m_root + "/" + std::to_string(pid) + "/smaps", kLongestSmaps);
        if (!text) return refused(errno);
        pageout::FileRuleCheck check(m_rights.fileRule);
        SharedMemoryTest sharedMemory;
        const kernel::EstimateRules rules{
            .swap = m_swap,
            .fileVerdict = [&check](const pageout::Mapping& m) { return check.verdict(m); },
            .isSharedMemory = [&sharedMemory](const pageout::Mapping& m) { return sharedMemory(m); },
        };
        const auto found = kernel::estimateLeaving(kernel::parseSmaps(*text), rules);
        const ResidentKinds& leaving = found.leaving;
        return {.failure = {},
                .byKind = leaving,
                .totalKb = leaving.fileKb + leaving.anonymousKb + leaving.sharedMemoryKb,
                .kept = found.kept};
    }

private:
    static ReclaimEstimate refused(int error) { return {.failure = proctrim::failureOf(error)}; }

    /// Anonymous pages leave only into free swap.
    static kernel::SwapRoom swapRoom(const std::string& root) {
        const auto info = kernel::parseMemInfo(kernel::readKernelFile(root + "/meminfo").value_or(""));
        const bool room = info && info->swapFreeBytes > 0;
        return room ? kernel::SwapRoom::Available : kernel::SwapRoom::None;
    }

    std::string m_root;
    PassRights m_rights;
    kernel::SwapRoom m_swap;
    std::uint32_t m_ownPid;
};

}  // namespace

std::unique_ptr<ReclaimEstimator> makeReclaimEstimator(ProcessLayerSetup setup) {
    return std::make_unique<LinuxReclaimEstimator>(setup);
}

}  // namespace qv::platform
