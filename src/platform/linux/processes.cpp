#include "platform/processes.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "helper/pageout/pageout_walk.h"
#include "platform/linux/executable_file.h"
#include "platform/linux/kernel_file.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/pageout_client.h"
#include "platform/linux/processes_proc.h"

// Trimming on Linux: a process is opened as a pidfd and paged out mapping by
// mapping (process_madvise(MADV_PAGEOUT), madvise for our own), which
// reclaims every page the kernel lets the caller take: clean file pages at
// once, anonymous pages when there is swap. Other processes need
// CAP_SYS_NICE and ptrace read access; the pages of files the caller may not
// write (every library and program a desktop session maps) need CAP_FOWNER.
// Neither program holds a capability: the page-out helper, installed beside
// them and the one file given both, does the paging out when it is there;
// without it the layer pages out what the user's own rights reach, and says
// how much it left.

namespace qv::platform {
namespace {

/// A handle carries the pid (high half) and the pidfd plus one (low half), so
/// that the null handle is never a valid descriptor.
ProcessHandle makeHandle(std::uint32_t pid, int fd) {
    return ProcessHandle{(static_cast<std::uint64_t>(pid) << 32) |
                         (static_cast<std::uint64_t>(static_cast<std::uint32_t>(fd)) + 1)};
}
std::uint32_t handlePid(ProcessHandle h) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(h) >> 32); }
int handleFd(ProcessHandle h) { return static_cast<int>((static_cast<std::uint64_t>(h) & 0xFFFFFFFFu) - 1); }

int openPidfd(std::uint32_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
}

/// The helper's place: beside the running program, as the system spells it.
std::string helperBesideProgram() {
    const std::string directory = linux_files::executableDirectory();
    if (directory.empty()) return {};
    return (directory == "/" ? directory : directory + '/') + std::string(pageout::protocol::kHelperName);
}

class LinuxProcessApi final : public ProcessApi {
public:
    explicit LinuxProcessApi(ProcessLayerSetup setup)
        : m_root(std::move(setup.procRoot)),
          m_helperChoice(setup.pageoutHelper),
          m_helperPath(std::move(setup.pageoutHelperPath)),
          m_ownPid(static_cast<std::uint32_t>(::getpid())),
          m_meminfo(m_root + "/meminfo"),
          m_walker(m_root, pageout::fileRuleOfThisProcess(), pageout::processMadvise, nullptr) {}

    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) override;
    PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override;
    ProcessHandle openProcess(std::uint32_t processId) override;
    bool trimWorkingSet(ProcessHandle process) override;
    bool closeProcess(ProcessHandle process) override;
    ProcessFailure lastFailure() const override { return m_failure; }
    KeptPages lastKeptPages() const override { return m_kept; }

private:
    enum class HelperState { NotTried, Running, Unavailable };

    /// The helper, started at the first trim that needs it; null when there
    /// is none to use.
    PageoutClient* helper();
    std::string helperPath() const;
    /// Records the outcome of an open or a trim; returns whether it succeeded.
    bool record(int error) {
        m_failure = proctrim::failureOf(error);
        m_kept = {};
        return error == 0;
    }
    bool record(int error, std::uint32_t keptMappings, std::uint64_t keptBytes) {
        const bool done = record(error);
        if (keptMappings > 0) m_kept = {KeptReason::FilesNotWritable, keptMappings, keptBytes};
        return done;
    }

    std::string m_root;
    PageoutHelper m_helperChoice;
    std::string m_helperPath;
    std::uint32_t m_ownPid;
    kernel::KernelFile m_meminfo;
    ProcessFailure m_failure;
    KeptPages m_kept;
    pageout::PageOut m_walker;
    PageoutClient m_helper;
    HelperState m_helperState = HelperState::NotTried;
};

std::string LinuxProcessApi::helperPath() const {
    switch (m_helperChoice) {
        case PageoutHelper::BesideProgram: return helperBesideProgram();
        case PageoutHelper::AtPath: return m_helperPath;
        case PageoutHelper::None: break;
    }
    return {};
}

PageoutClient* LinuxProcessApi::helper() {
    if (m_helperState == HelperState::Running) return &m_helper;
    if (m_helperState == HelperState::Unavailable) return nullptr;
    m_helperState = HelperState::Unavailable;
    // With both rights of its own (root) the layer needs no helper.
    if (pageout::fileRuleOfThisProcess() == pageout::FileRule::AnyFile) return nullptr;
    const std::string path = helperPath();
    if (path.empty()) return nullptr;
    if (const int error = m_helper.start(path)) {
        if (error != ENOENT) {
            std::fprintf(stderr, "%s: cannot start the page-out helper %s: %s; trimming with the user's own rights\n",
                         program_invocation_short_name, path.c_str(), std::strerror(error));
        }
        return nullptr;
    }
    // A helper without its capabilities could do no more than the layer.
    if (!m_helper.rights().sysNice && !m_helper.rights().fowner) {
        m_helper.stop();
        return nullptr;
    }
    m_helperState = HelperState::Running;
    return &m_helper;
}

bool LinuxProcessApi::listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) {
    DIR* dir = ::opendir(m_root.c_str());
    if (dir == nullptr) return false;
    proctrim::LowestIds kept(table.data(), table.size());
    while (const dirent* entry = ::readdir(dir)) {
        if (const auto id = proctrim::parseProcessId(entry->d_name)) kept.offer(*id);
    }
    ::closedir(dir);
    byteCount = static_cast<std::int32_t>(kept.finish() * sizeof(std::uint32_t));
    return true;
}

PhysicalMemory LinuxProcessApi::readMemoryStatus(MEMORYSTATUS& record) {
    const auto info = kernel::parseMemInfo(m_meminfo.read().value_or("")).value_or(kernel::MemInfo{});
    kernel::fillMemoryStatus(info, record);
    return PhysicalMemory{info.totalBytes, kernel::availableOutsideWorkingSets(info)};
}

ProcessHandle LinuxProcessApi::openProcess(std::uint32_t processId) {
    // The table's zero entries name the idle process, which has no pid here.
    if (processId == 0) {
        record(ESRCH);
        return kNullProcessHandle;
    }
    const int fd = openPidfd(processId);
    if (!record(fd < 0 ? errno : 0)) return kNullProcessHandle;
    return makeHandle(processId, fd);
}

bool LinuxProcessApi::trimWorkingSet(ProcessHandle process) {
    if (process == kNullProcessHandle) return record(EBADF);
    const std::uint32_t pid = handlePid(process);
    if (PageoutClient* client = helper()) {
        if (const auto answer = client->pageOut(pid)) {
            return record(answer->error, answer->keptMappings, answer->keptBytes);
        }
        std::fprintf(stderr, "%s: the page-out helper stopped (%s); trimming with the user's own rights\n",
                     program_invocation_short_name, std::strerror(client->lastError()));
        m_helperState = HelperState::Unavailable;
    }
    const auto target = pid == m_ownPid ? pageout::Target::ThisProcess : pageout::Target::OtherProcess;
    const pageout::PageOutResult result = m_walker.run(pid, handleFd(process), target);
    return record(result.error, result.keptMappings, result.keptBytes);
}

bool LinuxProcessApi::closeProcess(ProcessHandle process) {
    if (process == kNullProcessHandle) return false;
    return ::close(handleFd(process)) == 0;
}

}  // namespace

std::unique_ptr<ProcessApi> makeSystemProcessApi(ProcessLayerSetup setup) {
    return std::make_unique<LinuxProcessApi>(std::move(setup));
}

}  // namespace qv::platform
