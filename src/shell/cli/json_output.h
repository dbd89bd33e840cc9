#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// JSON that stays valid whatever bytes the system hands over: a process may
// name itself anything, and a text may hold bytes of no encoding at all.

namespace qv::cli {

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing beyond U+10FFFF).
bool isUtf8(std::string_view text);

/// `text` as hexadecimal digits, two per byte.
std::string hexBytes(std::string_view text);

/// Sets `object[key]` to `text`; where it is not UTF-8, the text keeps its
/// readable part (U+FFFD stands for each bad byte) and `object[key +
/// "_bytes"]` holds its exact bytes in hexadecimal.
void putText(nlohmann::ordered_json& object, const std::string& key, const std::string& text);

/// The document as text, indented; any byte that is not UTF-8 becomes U+FFFD
/// rather than an error.
std::string dumpJson(const nlohmann::ordered_json& document);

}  // namespace qv::cli
