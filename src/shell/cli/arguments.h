#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

// The checks every number, pattern and path quorvelctl reads goes through:
// a bad one is a usage error with its one line, before anything runs.

namespace qv::cli {

/// A whole text as a finite decimal number; "nan" and "inf" are no numbers here.
std::optional<double> finiteNumber(const std::string& text);

/// A REG_DWORD as typed: decimal digits with an optional minus sign, from
/// INT32_MIN to UINT32_MAX. A leading zero is a decimal digit like any other
/// (a user typing 010 means ten, not eight).
std::optional<std::int64_t> dwordNumber(const std::string& text);

/// A number from `least` to `most`, both included; `what` names it in the error.
CLI::Validator numberBetween(double least, double most, const std::string& what);

extern const CLI::Validator kNonNegativeNumber;
extern const CLI::Validator kDwordNumber;
/// A pattern --exclude takes (see GlobPattern).
extern const CLI::Validator kExcludePattern;
/// A path a file is written to: not empty, no longer than a path may be,
/// and naming a file, not a folder.
extern const CLI::Validator kWritablePath;

/// The most --exclude patterns one command takes.
inline constexpr std::size_t kMostPatterns = 256;

}  // namespace qv::cli
