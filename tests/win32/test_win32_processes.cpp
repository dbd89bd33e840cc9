#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "optimize/trim_pass.h"
#include "platform/libraries.h"
#include "platform/processes.h"
#include "runtime/binder.h"
#include "ui/plain_controls.h"
#include "win32_support.h"

// The trim pass on Windows: its five functions bound by name and called in
// order with their Windows arguments. Wine's SetProcessWorkingSetSize frees
// nothing and its EnumProcesses lists only the processes of its own prefix:
// what is checked here is the calls, not the memory they free.

namespace qv {
namespace {

/// One call as the system received it.
struct Call {
    std::string function;
    std::vector<std::uint64_t> arguments;
};

std::vector<Call> g_calls;
runtime::ExternalFunctionBinder* g_real = nullptr;

template <class Function>
Function real(std::size_t entry) {
    return reinterpret_cast<Function>(g_real->address(entry));
}

// Stand-ins with the exact Windows types, which record the call and hand it
// on to the real function.
BOOL WINAPI recordEnumProcesses(DWORD* ids, DWORD bytes, DWORD* returned) {
    // Only the buffer size is recorded, because the ids and the returned count are outputs.
    g_calls.push_back({"EnumProcesses", {bytes}});
    return real<BOOL(WINAPI*)(DWORD*, DWORD, DWORD*)>(0)(ids, bytes, returned);
}
VOID WINAPI recordGlobalMemoryStatus(LPMEMORYSTATUS status) {
    g_calls.push_back({"GlobalMemoryStatus", {}});
    real<VOID(WINAPI*)(LPMEMORYSTATUS)>(1)(status);
}
HANDLE WINAPI recordOpenProcess(DWORD access, BOOL inherit, DWORD pid) {
    g_calls.push_back({"OpenProcess", {access, static_cast<std::uint64_t>(inherit), pid}});
    return real<HANDLE(WINAPI*)(DWORD, BOOL, DWORD)>(2)(access, inherit, pid);
}
BOOL WINAPI recordSetProcessWorkingSetSize(HANDLE process, SIZE_T minimum, SIZE_T maximum) {
    // The handle is recorded as an integer so that it can later be compared with CloseHandle's
    // argument.
    g_calls.push_back({"SetProcessWorkingSetSize", {reinterpret_cast<std::uint64_t>(process), minimum, maximum}});
    return real<BOOL(WINAPI*)(HANDLE, SIZE_T, SIZE_T)>(3)(process, minimum, maximum);
}
BOOL WINAPI recordCloseHandle(HANDLE handle) {
    g_calls.push_back({"CloseHandle", {reinterpret_cast<std::uint64_t>(handle)}});
    return real<BOOL(WINAPI*)(HANDLE)>(4)(handle);
}

/// The layer's table bound by the real binder, each entry answered by its
/// recording stand-in.
class RecordingBinding final : public platform::BoundFunctions {
public:
    void* address(std::size_t entry) override {
        requested.push_back(entry);
        void* const standIns[] = {
            reinterpret_cast<void*>(recordEnumProcesses), reinterpret_cast<void*>(recordGlobalMemoryStatus),
            reinterpret_cast<void*>(recordOpenProcess), reinterpret_cast<void*>(recordSetProcessWorkingSetSize),
            reinterpret_cast<void*>(recordCloseHandle)};
        return standIns[entry];
    }
    // The entries the layer asked for, in the order it asked.
    std::vector<std::size_t> requested;
};

struct WindowsTrim : ::testing::Test {
    std::unique_ptr<platform::Libraries> libraries = platform::makeLibraries({});
    std::vector<Text> fatalMessages;
    std::vector<std::function<void()>> releases;
    std::unique_ptr<runtime::ExternalFunctionBinder> binder;
    // The table the layer asked to bind, kept for the binding test to inspect.
    std::span<const platform::NamedFunction> table;
    RecordingBinding recording;

    std::unique_ptr<platform::ProcessApi> layer() {
        return platform::makeSystemProcessApi({.bindByName = [this](std::span<const platform::NamedFunction> names)
                                                   -> platform::BoundFunctions& {
            table = names;
            binder = std::make_unique<runtime::ExternalFunctionBinder>(
                *libraries, names, [this](const Text& message) { fatalMessages.push_back(message); },
                [this](std::function<void()> release) { releases.push_back(std::move(release)); });
            g_real = binder.get();
            return recording;
        }});
    }
    void SetUp() override { g_calls.clear(); }
    void TearDown() override {
        g_real = nullptr;
        for (auto& release : releases) release();
    }
};

TEST_F(WindowsTrim, TheLayerBindsEnumProcessesFromPsapiAndTheRestFromTheSystem) {
    const auto processes = layer();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(table[0].library, "psapi.dll");
    EXPECT_EQ(table[0].function, "EnumProcesses");
    const char* others[] = {"GlobalMemoryStatus", "OpenProcess", "SetProcessWorkingSetSize", "CloseHandle"};
    for (std::size_t i = 1; i < 5; ++i) {
        // An empty library name binds from the kernel library, as
        // FunctionsWithoutALibraryComeFromTheKernelLibrary checks.
        EXPECT_TRUE(table[i].library.empty()) << i;
        EXPECT_EQ(table[i].function, others[i - 1]) << i;
    }
}

TEST_F(WindowsTrim, APassCallsTheFiveInOrderWithTheirWindowsArgumentsAndReachesAChild) {
    // Started before the pass so that its id is among those EnumProcesses lists.
    test::IdleChild child(QV_IDLE_CHILD);
    ASSERT_TRUE(child.started());
    const auto processes = layer();
    SharedState state;
    AllocateSharedState(state);
    PlainLabel status;
    TrimPass(state, *processes, status).run();

    ASSERT_GE(g_calls.size(), 4u);
    EXPECT_EQ(g_calls.front().function, "EnumProcesses");
    // The buffer size the pass hands EnumProcesses, in bytes.
    EXPECT_EQ(g_calls.front().arguments, std::vector<std::uint64_t>{4096});
    EXPECT_EQ(g_calls[1].function, "GlobalMemoryStatus");
    EXPECT_EQ(g_calls.back().function, "GlobalMemoryStatus");
    // Each process id is a 4-byte DWORD, so the byte count EnumProcesses returned gives the number
    // of processes visited.
    const std::size_t visits = static_cast<std::size_t>(state.ProcessIdBytes / 4);
    // The layout is EnumProcesses, GlobalMemoryStatus, then open, trim and close for each process,
    // then GlobalMemoryStatus. For example, 40 bytes means 10 ids and 3 + 30 = 33 calls.
    ASSERT_EQ(g_calls.size(), 3 + 3 * visits);
    bool childVisited = false;
    for (std::size_t i = 0; i < visits; ++i) {
        // Visit i starts at index 2 + 3i, just after the first two calls.
        const Call& open = g_calls[2 + 3 * i];
        const Call& trim = g_calls[3 + 3 * i];
        const Call& close = g_calls[4 + 3 * i];
        ASSERT_EQ(open.function, "OpenProcess");
        EXPECT_EQ(open.arguments[0], 0x1F0FFFu) << "all rights, as systems before Vista define them";
        EXPECT_EQ(open.arguments[1], 0u) << "not inherited";
        EXPECT_EQ(open.arguments[2], (*state.ProcessIdTable)[i]);
        ASSERT_EQ(trim.function, "SetProcessWorkingSetSize");
        // Passing (SIZE_T)-1 as both minimum and maximum asks Windows to remove as many pages as
        // it can from the working set.
        EXPECT_EQ(trim.arguments[1], static_cast<SIZE_T>(-1));
        EXPECT_EQ(trim.arguments[2], static_cast<SIZE_T>(-1));
        ASSERT_EQ(close.function, "CloseHandle");
        EXPECT_EQ(close.arguments[0], trim.arguments[0]) << "the handle opened is the one trimmed and closed";
        childVisited = childVisited || open.arguments[2] == child.pid();
    }
    EXPECT_TRUE(childVisited) << "the child is among the processes listed";
    // rfind from position 0 is a prefix test: it returns 0 only when the caption starts with those
    // bytes.
    EXPECT_EQ(status.caption().rfind("\xd7\xd4\xb6\xaf", 0), 0u) << "the status line was written";
    EXPECT_TRUE(fatalMessages.empty());
}

TEST_F(WindowsTrim, AProcessThatCannotBeOpenedGetsTheNullHandleAndTheReason) {
    const auto processes = layer();
    // OpenProcess fails for this id, so the layer returns kNullProcessHandle and records the
    // failure's kind.
    const platform::ProcessHandle none = processes->openProcess(0xFFFFFFF0u);
    EXPECT_EQ(none, platform::kNullProcessHandle);
    EXPECT_EQ(processes->lastFailure().kind, platform::ProcessFailureKind::Gone);
    // Made with the null handle all the same: they change nothing (Wine's
    // SetProcessWorkingSetSize answers TRUE whatever it is given).
    processes->trimWorkingSet(none);
    EXPECT_FALSE(processes->closeProcess(none));
    // Three calls: the failed open, then the trim and close made with the null handle.
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[1].function, "SetProcessWorkingSetSize");
    // SetProcessWorkingSetSize received the null handle as 0.
    EXPECT_EQ(g_calls[1].arguments[0], 0u);
    EXPECT_EQ(g_calls[2].arguments, std::vector<std::uint64_t>{0});
}

TEST_F(WindowsTrim, TheFreedFigureComesFromTheWideReadingWhileTheRecordIsFilledToo) {
    const auto processes = layer();
    MEMORYSTATUS record{};
    // Fills the caller's narrow MEMORYSTATUS and also returns a separately read total.
    const platform::PhysicalMemory memory = processes->readMemoryStatus(record);
    // dwLength must hold the record's size, which shows the layer filled the record in.
    EXPECT_EQ(record.dwLength, sizeof(MEMORYSTATUS));
    EXPECT_GT(record.dwTotalPhys, 0u);
    // This runs only where the host's total is known. Both sides are compared in MiB: for example,
    // 8388608 KiB is 8192 MiB either way.
    if (const auto hostKb = test::hostMemTotalKb()) {
        EXPECT_EQ(memory.totalBytes / (1024 * 1024), *hostKb / 1024);
    }
    // The narrow record can be capped on machines with much memory, so only "not smaller" is
    // required.
    EXPECT_GE(memory.totalBytes, record.dwTotalPhys);
}

}  // namespace
}  // namespace qv
