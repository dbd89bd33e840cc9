/*
 * Table-driven tests for the registry name helpers: splitting a full path into key path and value
 * name, mapping root numbers to roots, folding case, splitting a key path into names, and checking
 * names against the registry's length and depth bounds. Each test runs a list of cases through one
 * function. Every expectation is tagged with the case's label or input, so a single run reports
 * each broken case. The two-byte cases check that a backslash or letter in a character's second
 * byte counts as part of that character, not as a separator or a letter.
 */
#include <gtest/gtest.h>

#include "registry/registry.h"
#include "core/registry_names.h"

namespace qv {
namespace {

// "\x81\x5c" and "\x95\x5c" are two-byte characters whose second byte is a
// backslash; "\x81\x41" and "\x81\x61" ones whose second byte is a letter.

struct SplitCase {
    // Streamed after each expectation so that a failure names its case.
    const char* label;
    std::string path;
    std::string keyPath;
    std::string valueName;
};

TEST(SplitRegistryPath, SplitsAtTheLastBackslashOfItsOwn) {
    // The last case builds the string with an explicit length of 7 so the embedded zero byte stays
    // in it. The expected "A" and "B" show that only "A\\B", the part before the zero, is split.
    const SplitCase cases[] = {
        {"plain", "Software\\Vendor\\Value", "Software\\Vendor", "Value"},
        {"no backslash", "Value", "", "Value"},
        {"empty", "", "", ""},
        {"leading only", "\\Value", "", "Value"},
        {"trailing: default value", "Software\\", "Software", ""},
        {"value ends in a trail backslash", "Key\\Name\x95\x5c", "Key", "Name\x95\x5c"},
        {"only a trail backslash", "Name\x95\x5c", "", "Name\x95\x5c"},
        {"key holds a trail backslash", "Key\x81\x5c\\Name", "Key\x81\x5c", "Name"},
        {"cut at a zero byte", std::string("A\\B\0C\\D", 7), "A", "B"},
    };
    for (const auto& c : cases) {
        const auto split = SplitRegistryPath(c.path);
        EXPECT_EQ(split.keyPath, c.keyPath) << c.label;
        EXPECT_EQ(split.valueName, c.valueName) << c.label;
    }
}

TEST(RegistryRootFromNumber, OtherNumbersAreTheCurrentUser) {
    using platform::RegistryRoot;
    // 0 and 6 lie just outside 1..5, and -4 and INT32_MIN test negative and extreme input. Every
    // number outside 1..5 is expected to give CurrentUser.
    const std::pair<std::int32_t, RegistryRoot> cases[] = {
        {1, RegistryRoot::ClassesRoot},   {2, RegistryRoot::CurrentConfig},
        {3, RegistryRoot::CurrentUser},   {4, RegistryRoot::LocalMachine},
        {5, RegistryRoot::Users},         {0, RegistryRoot::CurrentUser},
        {6, RegistryRoot::CurrentUser},   {-4, RegistryRoot::CurrentUser},
        {INT32_MIN, RegistryRoot::CurrentUser},
    };
    for (const auto& [number, root] : cases) {
        EXPECT_EQ(RegistryRootFromNumber(number), root) << number;
    }
}

TEST(FoldRegistryName, FoldsOnlyLettersOfTheirOwn) {
    // After a lead byte the fold must step over two bytes, so the letter in a second byte is left
    // alone while the letters around it still fold. A lone lead byte at the end must not make the
    // fold read past the string.
    const std::pair<std::string, std::string> cases[] = {
        {"SoftWare\\Run", "software\\run"},
        {"Quorvel1.0", "quorvel1.0"},
        {"\x81\x41", "\x81\x41"},            // second byte 'A' stays
        {"A\x81\x41Z", "a\x81\x41z"},
        {"\xc6\xa4\xb7\xf4", "\xc6\xa4\xb7\xf4"},
        {"\x81", "\x81"},                    // a lead byte at the end
        {"[@`{", "[@`{"},                    // neighbours of the letters
    };
    for (const auto& [name, folded] : cases) EXPECT_EQ(foldRegistryName(name), folded) << name;
}

TEST(SplitKeyPath, NamesOrNothingForEmptyNames) {
    using Names = std::vector<Text>;
    // The empty path gives an empty list, not nullopt. Any empty name gives nullopt, whether it
    // comes from a leading, trailing, doubled or lone backslash.
    const std::pair<std::string, std::optional<Names>> cases[] = {
        {"", Names{}},
        {"A", Names{"A"}},
        {"A\\B\\C", Names{"A", "B", "C"}},
        {"A\x81\x5c\\B", Names{"A\x81\x5c", "B"}},
        {"\\A", std::nullopt},
        {"A\\", std::nullopt},
        {"A\\\\B", std::nullopt},
        {"\\", std::nullopt},
    };
    for (const auto& [path, names] : cases) EXPECT_EQ(splitKeyPath(path), names) << path;
}

// Concatenates `times` copies of `piece`, so 0 gives the empty string.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

/// A path of `depth` names, each `name`.
std::string pathOf(const std::string& name, std::size_t depth) {
    // The loop starts at 1, so both depth 1 and depth 0 give `name` alone.
    std::string path = name;
    for (std::size_t i = 1; i < depth; ++i) path += "\\" + name;
    return path;
}

TEST(StoreBounds, KeyPathsAndValueNamesAsTheRegistryBoundsThem) {
    // Two bytes that count as one character, so 255 of them make 510 bytes that still fit the
    // 255-character bound.
    const std::string gbkCharacter = "\xc6\xa4";  // one character in two bytes
    const struct {
        const char* what;
        std::string path;
        NameProblem keyPath;
    } keyCases[] = {
        {"root", "", NameProblem::None},
        {"255 characters", repeated("k", 255), NameProblem::None},
        {"256 characters", repeated("k", 256), NameProblem::KeyNameTooLong},
        {"255 two-byte characters", repeated(gbkCharacter, 255), NameProblem::None},
        {"256 two-byte characters", repeated(gbkCharacter, 256), NameProblem::KeyNameTooLong},
        {"a trail backslash is no separator", repeated("\x81\x5c", 200), NameProblem::None},
        {"512 deep", pathOf("k", 512), NameProblem::None},
        {"513 deep", pathOf("k", 513), NameProblem::KeyPathTooDeep},
        {"a long name deep down", pathOf("k", 300) + "\\" + repeated("k", 256), NameProblem::KeyNameTooLong},
        {"leading backslash", "\\A", NameProblem::EmptyKeyName},
        {"trailing backslash", "A\\", NameProblem::EmptyKeyName},
        {"80 KB in one name", repeated("k", 80 * 1024), NameProblem::KeyNameTooLong},
        {"cut at a zero byte", repeated("k", 10) + std::string(1, '\0') + repeated("k", 300), NameProblem::None},
    };
    // Key names are bounded in characters, not bytes, and paths are bounded at 512 names. 200
    // trail-backslash pairs make one 200-character name, because none of those bytes separates.
    // The long-name-deep-down path is 301 names deep, well inside the depth bound, so only its
    // 256-character last name is refused. In the zero-byte case only the 10 bytes before the zero
    // are checked, so the 300 after it never form a name that is too long.
    for (const auto& c : keyCases) EXPECT_EQ(checkKeyPath(c.path), c.keyPath) << c.what;

    // An empty value name is accepted because it names the default value.
    EXPECT_EQ(checkValueName(""), NameProblem::None) << "the default value";
    // Value names are bounded at 16383 characters, and 16383 two-byte characters pass as well.
    EXPECT_EQ(checkValueName(repeated("v", 16383)), NameProblem::None);
    EXPECT_EQ(checkValueName(repeated("v", 16384)), NameProblem::ValueNameTooLong);
    EXPECT_EQ(checkValueName(repeated(gbkCharacter, 16383)), NameProblem::None);
    // "A", two bytes, "B" is 4 bytes but 3 characters.
    EXPECT_EQ(characterCount("A" + gbkCharacter + "B"), 3u);
}

}  // namespace
}  // namespace qv
