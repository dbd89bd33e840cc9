#include "platform/processes.h"

// A platform without processes to trim: nothing is listed, every figure
// reads as 0 and no process can be opened.

namespace qv::platform {
namespace {

class NullProcessApi final : public ProcessApi {
public:
    bool listProcesses(std::span<std::uint32_t>, std::int32_t& byteCount) override {
        byteCount = 0;
        return true;
    }
    PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override {
        record = MEMORYSTATUS{};
        record.dwLength = sizeof(MEMORYSTATUS);
        return {};
    }
    ProcessHandle openProcess(std::uint32_t) override { return kNullProcessHandle; }
    bool trimWorkingSet(ProcessHandle) override { return false; }
    bool closeProcess(ProcessHandle) override { return false; }
    ProcessFailure lastFailure() const override { return {ProcessFailureKind::Unsupported, 0}; }
    KeptPages lastKeptPages() const override { return {}; }
};

}  // namespace

std::unique_ptr<ProcessApi> makeSystemProcessApi(ProcessLayerSetup) {
    return std::make_unique<NullProcessApi>();
}

}  // namespace qv::platform
