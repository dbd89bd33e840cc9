/*
 * Checks GlobPattern against shell-style matching of the whole text. parse turns the text into
 * either a pattern or an error message, and matches tests a string against the pattern. The cases
 * cover stars, question marks that take one UTF-8 character, bracket sets with ranges, negation
 * and escapes, and the refused forms with their exact messages. A last case checks that matching
 * stays fast when the pattern holds many stars.
 */
#include <gtest/gtest.h>

#include <string>

#include "optimize/glob_pattern.h"

namespace qv {
namespace {

// Fails the current test when parsing fails. It still returns a usable pattern, one parsed from
// "x", so the loop can go on to the next case.
GlobPattern pattern(const std::string& text) {
    auto parsed = GlobPattern::parse(text);
    EXPECT_TRUE(parsed.pattern) << text << ": " << parsed.error;
    return parsed.pattern.value_or(*GlobPattern::parse("x").pattern);
}

TEST(GlobPattern, MatchesTheWholeTextAsAShellDoes) {
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    };
    // In these cases "]" first in a set and "-" last in a set are literal, and both "!" and "^"
    // negate the set.
    const Case cases[] = {
        {"firefox", "firefox", true},
        {"firefox", "firefox-esr", false},  // the whole text
        {"firefox*", "firefox-esr", true},
        {"*fox*", "firefox-esr", true},
        {"*", "", true},
        {"*", "anything at all", true},
        {"?", "", false},
        {"?", "a", true},
        {"?", "汉", true},  // one character, three bytes
        {"??", "汉", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"[ab]x", "bx", true},
        {"[ab]x", "cx", false},
        {"[a-c]x", "bx", true},
        {"[!a-c]x", "bx", false},
        {"[^a-c]x", "dx", true},
        {"[]]", "]", true},
        {"[!]]", "a", true},
        {"[a-]", "-", true},
        {"[汉字]", "字", true},
        {"\\*", "*", true},
        {"\\*", "x", false},
        {"[\\]]", "]", true},
        {"*.exe", "steam.exe", true},
        {"*.exe", "steam.exe.bak", false},
        {"**a**b**", "xxaxxbxx", true},
        {"*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
        {"*/bin/python3 */proxy.py*", "/usr/bin/python3 /srv/proxy.py --port 8080", true},
        {"x\xff*", "x\xff\xfe", true},   // bytes that are not UTF-8 stand for themselves
        {"x?", "x\xff", true},
        {"x\xfe", "x\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pattern(c.pattern).matches(c.text), c.matches) << c.pattern << " / " << c.text;
    }
}

TEST(GlobPattern, RefusesWhatIsNoPatternWithItsReason) {
    struct Case {
        std::string text;
        const char* reason;
    };
    // The error texts are compared verbatim, so a changed message in GlobPattern must be changed
    // here too.
    const Case cases[] = {
        {"", "an empty pattern matches nothing"},
        {"[abc", "a '[' without its ']'"},
        {"[", "a '[' without its ']'"},
        {"[]", "a '[' without its ']'"},
        {"[z-a]", "a range in [...] runs backwards"},
        {"abc\\", "it ends in a lone backslash"},
        {std::string(GlobPattern::kLongestPattern + 1, 'a'), "a pattern of more than 1024 bytes"},
    };
    for (const Case& c : cases) {
        const auto parsed = GlobPattern::parse(c.text);
        EXPECT_FALSE(parsed.pattern) << c.text;
        EXPECT_EQ(parsed.error, c.reason) << c.text;
    }
    // A pattern of exactly kLongestPattern bytes is the largest accepted; one byte more is refused
    // above.
    EXPECT_TRUE(GlobPattern::parse(std::string(GlobPattern::kLongestPattern, '*')).pattern);
}

TEST(GlobPattern, AMatchAgainstALongTextStaysLinearInTheStars) {
    // Each star tried against each place would take 40^8 steps.
    const GlobPattern many = pattern("*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(many.matches(std::string(40000, 'a')));
    EXPECT_TRUE(many.matches(std::string(40000, 'a') + "b"));
}

}  // namespace
}  // namespace qv
