/*
 * Builds a PassRecord for either a real trim or a dry run. Both modes sample swap, the kernel's
 * refault count and MemAvailable before the work, and MemAvailable again after it. A trim hands an
 * ObservedProcesses layer to TrimPass, then takes back the visits that layer recorded and the
 * caption the pass wrote into the status label. A dry run lists the processes itself and samples
 * each one, asking the estimator what would leave it. The activity tracker filled by
 * observeActivity is the same one each pass's process layer is built with, and run sorts the
 * visits by pid in both modes.
 */
#include "shell/cli/pass_runner.h"

#include <algorithm>

#include "app/bound_by_name.h"
#include "optimize/trim_pass.h"
#include "platform/codec.h"

namespace qv::cli {
namespace {

// The sort is stable, so visits that share a pid keep the order in which they were recorded.
void sortByPid(std::vector<Visit>& visits) {
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) { return a.pid < b.pid; });
}

/// The state of the run, allocated as the program allocates it.
SharedState& allocated(SharedState& state) {
    // The shared state is allocated only on the first pass; later passes reuse it as it stands.
    if (!state.allocated()) AllocateSharedState(state);
    return state;
}

}  // namespace

std::optional<std::uint64_t> refaultedBytes(const std::optional<platform::Refaults>& refaults) {
    if (!refaults) return std::nullopt;
    // With no count the result is nullopt. Otherwise it is pages times the page size, so 300 pages
    // of 4096 bytes give 1228800 bytes.
    return refaults->pages() * platform::pageBytes();
}

PassRunner::PassRunner(Wiring& wiring, LabelControl& status, PassTargets targets)
    : m_wiring(wiring), m_status(status), m_targets(std::move(targets)) {}

void PassRunner::observeActivity() {
    if (m_targets.rules.idleFor) cli::observeActivity(SystemProcesses(m_wiring), m_activity);
}

PassRecord PassRunner::run(PassMode mode) {
    PassRecord record = mode == PassMode::Trim ? trim() : dryRun();
    sortByPid(record.visits);
    return record;
}

PassRecord PassRunner::trim() {
    PassRecord record;
    record.swap = platform::swapSpace();
    // The refault count and MemAvailable are taken before the pass starts, so the figures can
    // compare them with what the system shows afterwards.
    record.refaultsAtStart = platform::refaults();
    record.memAvailableBeforeKb = platform::availableMemoryKb();
    // The window's pass on the window's process layer (on Windows bound by
    // name: a missing function is the same fatal error).
    ObservedProcesses processes(SystemProcesses(m_wiring), m_targets, m_activity);
    // TrimPass writes its status line into m_status, and that caption is read back two lines
    // below.
    TrimPass(allocated(m_wiring.application.state()), processes, m_status).run();
    record.memAvailableAfterKb = platform::availableMemoryKb();
    // The label's caption is GBK, and PassRecord::status must be UTF-8.
    record.status = platform::gbkToUtf8(m_status.caption());
    record.visits = std::move(processes.visits);
    return record;
}

PassRecord PassRunner::dryRun() {
    PassRecord record{.mode = PassMode::DryRun, .status = kDryRunStatus};
    record.swap = platform::swapSpace();
    record.refaultsAtStart = platform::refaults();
    record.memAvailableBeforeKb = platform::availableMemoryKb();
    // The estimator is made on the first dry run and kept for every later one.
    if (!m_estimator) m_estimator = platform::makeReclaimEstimator();
    ObservedProcesses processes(SystemProcesses(m_wiring), m_targets, m_activity);
    // The table is sized to full capacity before listProcesses fills it and reports its size in
    // `bytes`.
    std::vector<std::uint32_t> table(kProcessIdCapacity);
    std::int32_t bytes = 0;
    processes.listProcesses(table, bytes);
    // The table is cut down to the entries the listing actually wrote, so the loop visits no
    // unfilled slots.
    table.resize(static_cast<std::size_t>(VisitCount(bytes)));
    for (const std::uint32_t pid : table) {
        processes.visits.push_back(Visit{.pid = pid,
                                         .before = platform::sampleProcess(pid),
                                         .estimate = m_estimator->estimate(pid)});
    }
    record.memAvailableAfterKb = platform::availableMemoryKb();
    record.visits = std::move(processes.visits);
    return record;
}

}  // namespace qv::cli
