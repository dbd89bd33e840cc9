/*
 * A scripted ProcessApi for optimiser tests. The test fills the public fields beforehand, and
 * every call appends an entry to log, so the order of enumerate, memory, open, trim and close
 * calls can be asserted. Handles are process ids offset by 1000 and are mapped back to ids in the
 * log.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "platform/processes.h"

namespace qv::test {

/// A process layer under the test's control: the processes it lists, the
/// memory figures of each reading in turn, the processes that cannot be
/// opened; every call is logged.
class FakeProcesses final : public platform::ProcessApi {
public:
    std::vector<std::uint32_t> running;
    std::vector<platform::PhysicalMemory> readings;  // one per call, the last repeats
    std::set<std::uint32_t> unopenable;
    bool enumerationFails = false;
    std::optional<std::int32_t> reportedBytes;  // a layer that misreports its count
    std::vector<std::string> log;

    // Copies as many running ids as fit and reports 4 bytes per copied id unless reportedBytes
    // overrides that. For example, 3 running ids and a table of 2 give a byteCount of 8. On
    // failure, table and byteCount are left untouched.
    bool listProcesses(std::span<std::uint32_t> table, std::int32_t& byteCount) override {
        log.push_back("enumerate");
        if (enumerationFails) return false;
        const std::size_t fits = std::min(running.size(), table.size());
        std::copy_n(running.begin(), fits, table.begin());
        byteCount = reportedBytes.value_or(static_cast<std::int32_t>(4 * fits));
        return true;
    }

    platform::PhysicalMemory readMemoryStatus(MEMORYSTATUS& record) override {
        log.push_back("memory");
        // With no readings, a zeroed PhysicalMemory is returned. Otherwise the index advances once
        // per call and stops at the last entry, which then repeats.
        const auto reading = readings.empty() ? platform::PhysicalMemory{}
                                              : readings[std::min(m_reading++, readings.size() - 1)];
        record = MEMORYSTATUS{};
        record.dwLength = sizeof(MEMORYSTATUS);
        // saturate clamps the 64-bit readings to the 32-bit range before storing them in the
        // record.
        record.dwTotalPhys = saturate(reading.totalBytes);
        record.dwAvailPhys = saturate(reading.availableBytes);
        return reading;
    }

    platform::ProcessHandle openProcess(std::uint32_t id) override {
        log.push_back("open " + std::to_string(id));
        if (unopenable.count(id)) return platform::kNullProcessHandle;
        // Id 7 yields handle 1007. Unopenable ids yield the null handle, which trim and close then
        // report as failure.
        return platform::ProcessHandle{id + 1000u};
    }

    bool trimWorkingSet(platform::ProcessHandle handle) override {
        log.push_back("trim " + name(handle));
        return handle != platform::kNullProcessHandle;
    }

    bool closeProcess(platform::ProcessHandle handle) override {
        log.push_back("close " + name(handle));
        return handle != platform::kNullProcessHandle;
    }

    platform::ProcessFailure lastFailure() const override { return {}; }
    platform::KeptPages lastKeptPages() const override { return {}; }

    // Counts every open attempt, including those that returned the null handle.
    std::size_t opens() const {
        return static_cast<std::size_t>(std::count_if(
            log.begin(), log.end(), [](const std::string& s) { return s.starts_with("open "); }));
    }

private:
    static std::uint32_t saturate(std::uint64_t v) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFFu));
    }
    static std::string name(platform::ProcessHandle handle) {
        if (handle == platform::kNullProcessHandle) return "null";
        return std::to_string(static_cast<std::uint64_t>(handle) - 1000u);
    }
    std::size_t m_reading = 0;
};

}  // namespace qv::test
