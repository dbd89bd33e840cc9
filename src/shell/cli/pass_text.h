#pragma once

#include <set>
#include <string>

#include <nlohmann/json.hpp>

// A pass's report as text: its status line, a row per process, the totals,
// what left by kind and MemAvailable, and each note once per run.

namespace qv::cli {

enum class ProcessRows { Every, None };

/// The notes a run has printed, so that each is said once.
class SaidOnce {
public:
    /// True the first time `text` is asked about.
    bool firstTime(const std::string& text) { return m_said.insert(text).second; }

private:
    std::set<std::string> m_said;
};

std::string passText(const nlohmann::ordered_json& report, ProcessRows rows, SaidOnce& notes);

/// The --follow part of a report as text.
std::string followText(const nlohmann::ordered_json& follow);

}  // namespace qv::cli
