#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli_support.h"

// Metrics texts read back the way a scraper reads them: Debian's
// python3-prometheus-client parses them (scripts/packages.txt installs it).

namespace qv::test {

inline constexpr const char* kPython = "/usr/bin/python3";

struct ParsedMetrics {
    bool parsed = false;
    std::string error;
    nlohmann::json samples;  // "name{labels}" -> {"value", "type"}
    double value(const std::string& sample) const {
        return samples.contains(sample) ? samples[sample]["value"].get<double>() : -1;
    }
};

/// `format` is "prometheus" or "openmetrics".
inline ParsedMetrics parseMetrics(const std::string& format, const std::string& path) {
    Child python({kPython, QUORVEL_PARSE_METRICS, format, path});
    const int code = python.wait();
    if (code != 0) return {.parsed = false, .error = python.err, .samples = {}};
    return {.parsed = true, .error = {}, .samples = nlohmann::json::parse(python.out)};
}

/// The counters of a text, to be compared with a later one's.
inline const char* const kCounterSamples[] = {
    "quorvel_passes_total",
    "quorvel_passes_skipped_by_brake_total",
    "quorvel_refused_processes_total",
    "quorvel_removed_bytes_total",
    "quorvel_removed_by_kind_bytes_total{kind=file}",
    "quorvel_removed_by_kind_bytes_total{kind=anonymous}",
    "quorvel_removed_by_kind_bytes_total{kind=shared_memory}",
    "quorvel_came_back_bytes_total",
};

}  // namespace qv::test
