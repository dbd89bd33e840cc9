#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/shared_state.h"
#include "platform/libraries.h"

// The process and memory operations of the trim pass, in the program's own
// terms: list the processes into the shared table, read the memory status,
// and open, trim and close one process at a time. Each system supplies them
// its own way; the pass tests none of the results, the headless report reads
// them and the reason of the latest failure.

namespace qv::platform {

/// An open process as the layer knows it; the null handle opens nothing and
/// every operation on it fails without effect.
enum class ProcessHandle : std::uint64_t {};
inline constexpr ProcessHandle kNullProcessHandle{};

/// Physical memory in bytes, free of the 32-bit limit of MEMORYSTATUS, from the
/// same reading that filled the record.
struct PhysicalMemory {
    std::uint64_t totalBytes = 0;
    std::uint64_t availableBytes = 0;
};

/// Why the latest open or trim failed, in the program's terms, with the
/// system's own error number (errno, or the Windows error code).
enum class ProcessFailureKind {
    None,          // the latest call succeeded
    NoPermission,  // the caller may not touch the process
    Gone,          // the process ended (or never was)
    Unsupported,   // the system cannot do this to another process
    Other,         // anything else: see the number
};

struct ProcessFailure {
    ProcessFailureKind kind = ProcessFailureKind::None;
    std::int64_t systemError = 0;
    friend bool operator==(const ProcessFailure&, const ProcessFailure&) = default;
};

/// Why the system keeps pages of a process that it trimmed without fault.
enum class KeptReason {
    None,
    /// Pages of files the caller may neither write nor owns: the system
    /// pages them out only for a caller holding the right to (on Linux
    /// CAP_FOWNER, which the page-out helper carries).
    FilesNotWritable,
};

/// Pages the system keeps of the latest trimmed process, and why.
struct KeptPages {
    KeptReason reason = KeptReason::None;
    /// The mappings whose pages were kept, and their size in the address
    /// space (not all of it need be resident).
    std::uint32_t mappings = 0;
    std::uint64_t mappedBytes = 0;
    friend bool operator==(const KeptPages&, const KeptPages&) = default;
};

class ProcessApi {
public:
    virtual ~ProcessApi() = default;

    /// Writes the identifiers of the running processes into `table` (as many
    /// as fit, the lowest first where the system lets the layer choose) and
    /// sets `byteCount` to 4 x their number. A failure leaves `byteCount` as it
    /// was.
    virtual bool listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) = 0;

    /// Fills the whole record with the current figures; a figure beyond 32 bits
    /// reads as all ones (0xFFFFFFFF). The unlimited physical figures of the same
    /// reading come back as the result.
    virtual PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) = 0;

    /// Opens a process with every right the pass needs; the null handle when
    /// it cannot be opened.
    virtual ProcessHandle openProcess(std::uint32_t processId) = 0;

    /// Asks the system to take every page it can out of the process's working
    /// set (resident set).
    virtual bool trimWorkingSet(ProcessHandle process) = 0;

    virtual bool closeProcess(ProcessHandle process) = 0;

    /// Why the latest openProcess or trimWorkingSet failed; kind None when it
    /// succeeded.
    virtual ProcessFailure lastFailure() const = 0;

    /// What the latest trimWorkingSet left behind although it succeeded;
    /// reason None when the system took all it could.
    virtual KeptPages lastKeptPages() const = 0;
};

/// Binds a table of functions by name; called at most once, by a layer whose
/// system keeps its process functions in libraries (Windows).
using BindByName = std::function<BoundFunctions&(std::span<const NamedFunction> table)>;

/// Where a layer that pages out through a helper program (Linux:
/// quorvel-pageout, the one file given capabilities) finds it.
enum class PageoutHelper {
    BesideProgram,  // in the program's own folder, as installed; trim alone when it is not there
    AtPath,         // at pageoutHelperPath (tests)
    None,           // never: trim with the process's own rights alone
};

struct ProcessLayerSetup {
    /// Used where the process functions are bound by name; unused elsewhere.
    BindByName bindByName;
    /// Where the kernel's process files lie ("/proc" on a live Linux system;
    /// a fixture folder in tests); unused elsewhere.
    std::string procRoot = "/proc";
    PageoutHelper pageoutHelper = PageoutHelper::BesideProgram;
    std::string pageoutHelperPath;
};

/// The system's own processes.
std::unique_ptr<ProcessApi> makeSystemProcessApi(ProcessLayerSetup setup = {});

}  // namespace qv::platform
