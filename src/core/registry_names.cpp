/*
 * Applies the store's name rules to byte text in which a lead byte starts a two-byte character.
 * Every scan steps over that second byte, so a backslash or ASCII letter in second position is
 * never read as a character of its own. foldRegistryName lowercases a name, splitKeyPath and
 * joinKeyPath convert between a path and its names, and the check functions first cut the text at
 * its first zero byte. They then count names in characters against the bounds declared in the
 * header.
 */
#include "core/registry_names.h"

namespace qv {

Text foldRegistryName(TextView name) {
    Text folded(name);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto byte = static_cast<unsigned char>(folded[i]);
        // A lead byte in the last position moves i past the end, and the loop simply stops.
        if (isLeadByte(byte)) {
            ++i;  // the second byte belongs to the same character
            continue;
        }
        if (byte >= 'A' && byte <= 'Z') folded[i] = static_cast<char>(byte - 'A' + 'a');
    }
    return folded;
}

std::optional<std::vector<Text>> splitKeyPath(TextView path) {
    std::vector<Text> names;
    // The empty path gives an empty vector rather than nullopt, because it names the root.
    if (path.empty()) return names;
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (isLeadByte(byte)) {
            ++i;
            continue;
        }
        if (byte != '\\') continue;
        // A backslash right at the start, or right after another backslash, gives an empty name,
        // so "a" followed by two backslashes and "b" fails at the second backslash.
        if (i == start) return std::nullopt;
        names.emplace_back(path.substr(start, i - start));
        start = i + 1;
    }
    // start reaching the end means the path ended in a backslash, as in "a" followed by a
    // backslash, which would leave an empty last name.
    if (start >= path.size()) return std::nullopt;
    names.emplace_back(path.substr(start));
    return names;
}

Text joinKeyPath(const std::vector<Text>& names, std::size_t count) {
    Text joined;
    // count is clamped to the vector, so count 2 over {"a","b","c"} gives "a", a backslash, then
    // "b".
    for (std::size_t i = 0; i < count && i < names.size(); ++i) {
        if (i > 0) joined += '\\';
        joined += names[i];
    }
    return joined;
}

std::size_t characterCount(TextView text) {
    std::size_t count = 0;
    // Each pass counts one character, and a lead byte also consumes its second byte: "ab" plus one
    // two-byte character (4 bytes) counts 3.
    for (std::size_t i = 0; i < text.size(); ++i, ++count) {
        if (isLeadByte(static_cast<unsigned char>(text[i]))) ++i;
    }
    return count;
}

NameProblem checkKeyPath(TextView path) {
    path = untilZero(path);
    if (path.empty()) return NameProblem::None;
    // A non-empty path has one name before any backslash, and each backslash adds one, so "a\b\c"
    // has depth 3.
    std::size_t depth = 1;
    std::size_t nameLength = 0;  // in characters
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte == '\\') {
            if (nameLength == 0) return NameProblem::EmptyKeyName;
            if (++depth > kDeepestKeyPath) return NameProblem::KeyPathTooDeep;
            nameLength = 0;
            continue;
        }
        if (isLeadByte(byte)) ++i;  // the second byte belongs to the same character
        if (++nameLength > kLongestKeyName) return NameProblem::KeyNameTooLong;
    }
    // A trailing backslash leaves the last name with length 0.
    return nameLength == 0 ? NameProblem::EmptyKeyName : NameProblem::None;
}

NameProblem checkValueName(TextView name) {
    return characterCount(untilZero(name)) > kLongestValueName ? NameProblem::ValueNameTooLong
                                                                : NameProblem::None;
}

std::string_view describeNameProblem(NameProblem problem) {
    switch (problem) {
        case NameProblem::None: return "no problem";
        case NameProblem::EmptyKeyName: return "a key name is empty (a leading, trailing or doubled backslash)";
        case NameProblem::KeyNameTooLong: return "a key name is longer than 255 characters";
        case NameProblem::KeyPathTooDeep: return "the key path is deeper than 512 keys";
        case NameProblem::ValueNameTooLong: return "the value name is longer than 16383 characters";
    }
    // Reached only for a value outside the listed enumerators, since each listed case returns.
    return "unknown problem";
}

TextView untilZero(TextView text) {
    const auto zero = text.find('\0');
    return zero == TextView::npos ? text : text.substr(0, zero);
}

}  // namespace qv
