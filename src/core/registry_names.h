#pragma once

#include <optional>
#include <vector>

#include "core/text.h"

// Name rules of the settings store: key and value names compare without
// regard to ASCII case, and key paths are names joined by backslashes.

namespace qv {

/// The comparison form of a key or value name: ASCII letters that are
/// characters of their own in lower case; two-byte characters unchanged, even
/// when their second byte happens to be an ASCII letter.
Text foldRegistryName(TextView name);

/// The names of a key path, split at the backslashes that are characters of
/// their own. The empty path is the root itself (no names). A path with an
/// empty name (leading, trailing or doubled backslash) has no meaning:
/// nullopt.
std::optional<std::vector<Text>> splitKeyPath(TextView path);

/// The names joined by single backslashes.
Text joinKeyPath(const std::vector<Text>& names, std::size_t count);

/// A text up to its first zero byte, as the store's callers hand texts on.
TextView untilZero(TextView text);

// The bounds of the Windows registry, which the store keeps too: names are
// counted in characters (a two-byte character is one), depth in key names.
inline constexpr std::size_t kLongestKeyName = 255;
inline constexpr std::size_t kLongestValueName = 16383;
inline constexpr std::size_t kDeepestKeyPath = 512;

/// What is wrong with a key path or a value name, if anything.
enum class NameProblem {
    None,
    EmptyKeyName,      // a leading, trailing or doubled backslash
    KeyNameTooLong,    // a key name beyond kLongestKeyName characters
    KeyPathTooDeep,    // more than kDeepestKeyPath key names
    ValueNameTooLong,  // beyond kLongestValueName characters
};

/// The characters of a text: each two-byte character counts once.
std::size_t characterCount(TextView text);

/// Checks a key path (up to its first zero byte) against the store's bounds,
/// stopping at the first problem: the cost is linear in the path.
NameProblem checkKeyPath(TextView path);

/// Checks a value name (up to its first zero byte); the empty name is the
/// key's default value.
NameProblem checkValueName(TextView name);

/// The problem in a few words, for a message.
std::string_view describeNameProblem(NameProblem problem);

}  // namespace qv
