#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

// Figures as a monitoring system scrapes them, in either text exposition
// format: Prometheus's (version 0.0.4, what node_exporter's textfile
// collector reads) or OpenMetrics 1.0. The two differ in how a counter's
// family is named (Prometheus: with its "_total"; OpenMetrics: without) and
// in the closing "# EOF" line of OpenMetrics. Whatever bytes a label value
// holds, the text stays valid: bytes that are not UTF-8 become U+FFFD.

namespace qv::metrics {

enum class Format { Prometheus, OpenMetrics };
enum class Type { Gauge, Counter };

struct Label {
    std::string name;
    std::string value;
};

using Value = std::variant<std::uint64_t, std::int64_t, double>;

struct Sample {
    std::vector<Label> labels;
    Value value;
};

/// A counter's name is without "_total": the text adds it to its samples.
struct Family {
    std::string name;
    Type type = Type::Gauge;
    std::string help;
    std::vector<Sample> samples;
};

std::string exposition(std::span<const Family> families, Format format);

/// Whether `name` is a valid metric or label name.
bool isValidName(const std::string& name);

}  // namespace qv::metrics
