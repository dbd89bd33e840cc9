/*
 * Parses shell-style pattern text once into a list of tokens, then matches text by decoding both
 * into code points first. nextCharacter decodes one UTF-8 sequence, or maps a stray byte to a
 * value above every code point, so stray bytes match only themselves. parse collapses runs of
 * stars, resolves escapes and builds sets of ranges, and returns an error text instead of a
 * pattern on bad input. matches walks the tokens with one backtrack point, at the last star seen.
 */
#include "optimize/glob_pattern.h"

namespace qv {
namespace {

/// A byte that is not UTF-8 stands for itself, apart from every character.
constexpr std::uint32_t kStrayByteBase = 0x110000;

/// The character at `at` (moved past it): a whole UTF-8 sequence, or one
/// stray byte.
std::uint32_t nextCharacter(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    // Only the lead's range and the 10xxxxxx form of each following byte are checked here.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
    }
    if (length == 0 || at + length > text.size()) {
        ++at;
        // For example, 0xFF becomes 0x1100FF, which no decoded sequence can produce.
        return kStrayByteBase + lead;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            ++at;
            return kStrayByteBase + lead;
        }
        // For example, C3 A9 gives 0x03 << 6 | 0x29, which is 0xE9.
        value = (value << 6) | (next & 0x3Fu);
    }
    at += length;
    return value;
}

std::vector<std::uint32_t> characters(std::string_view text) {
    std::vector<std::uint32_t> found;
    for (std::size_t at = 0; at < text.size();) found.push_back(nextCharacter(text, at));
    return found;
}

}  // namespace

GlobPattern::Parsed GlobPattern::parse(std::string_view text) {
    if (text.empty()) return {.pattern = std::nullopt, .error = "an empty pattern matches nothing"};
    // The limit counts bytes, checked before any decoding.
    if (text.size() > kLongestPattern) {
        return {.pattern = std::nullopt,
                .error = "a pattern of more than " + std::to_string(kLongestPattern) + " bytes"};
    }
    GlobPattern pattern;
    pattern.m_text = std::string(text);
    const std::vector<std::uint32_t> chars = characters(text);
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::uint32_t c = chars[i];
        // For example, "a**b" gives Literal a, AnyText, Literal b.
        if (c == '*') {
            // Stars in a row are one star.
            if (pattern.m_tokens.empty() || pattern.m_tokens.back().kind != Kind::AnyText)
                pattern.m_tokens.push_back({.kind = Kind::AnyText});
            continue;
        }
        if (c == '?') {
            pattern.m_tokens.push_back({.kind = Kind::AnyOne});
            continue;
        }
        if (c == '\\') {
            if (i + 1 == chars.size()) return {.pattern = std::nullopt, .error = "it ends in a lone backslash"};
            // The escaped character is always a literal, including *, ?, [ and a backslash.
            pattern.m_tokens.push_back({.kind = Kind::Literal, .character = chars[++i]});
            continue;
        }
        if (c != '[') {
            pattern.m_tokens.push_back({.kind = Kind::Literal, .character = c});
            continue;
        }
        Token set{.kind = Kind::Set};
        std::size_t j = i + 1;
        // The negation mark is read before the first member, so "[!]]" is every character but ].
        if (j < chars.size() && (chars[j] == '!' || chars[j] == '^')) {
            set.negated = true;
            ++j;
        }
        // A "]" first in the set is one of its characters.
        bool first = true;
        for (; j < chars.size() && (first || chars[j] != ']'); ++j, first = false) {
            std::uint32_t low = chars[j];
            // A backslash makes the next character a plain member.
            if (low == '\\' && j + 1 < chars.size()) low = chars[++j];
            std::uint32_t high = low;
            // A dash followed by ] is a member itself, so "[a-]" holds a and the dash.
            if (j + 2 < chars.size() && chars[j + 1] == '-' && chars[j + 2] != ']') {
                high = chars[j + 2];
                if (high == '\\' && j + 3 < chars.size()) high = chars[++j + 2];
                j += 2;
            }
            // For example, "[z-a]" is refused.
            if (high < low) return {.pattern = std::nullopt, .error = "a range in [...] runs backwards"};
            set.ranges.push_back({low, high});
        }
        // The members ran to the end of the text without meeting a closing ].
        if (j == chars.size()) return {.pattern = std::nullopt, .error = "a '[' without its ']'"};
        pattern.m_tokens.push_back(std::move(set));
        // i now rests on the ]. The loop's ++i moves past it.
        i = j;
    }
    return {.pattern = std::move(pattern), .error = {}};
}

bool GlobPattern::tokenMatches(const Token& token, std::uint32_t character) const {
    switch (token.kind) {
        case Kind::Literal: return token.character == character;
        case Kind::AnyOne: return true;
        // A star is never compared with one character, because matches handles it before calling
        // here.
        case Kind::AnyText: return false;
        case Kind::Set: break;
    }
    bool inSet = false;
    for (const Range& range : token.ranges) inSet = inSet || (character >= range.first && character <= range.last);
    // Negation flips the result of the range check.
    return inSet != token.negated;
}

bool GlobPattern::matches(std::string_view text) const {
    const std::vector<std::uint32_t> chars = characters(text);
    // The classic walk: on a mismatch, the last star takes one more
    // character, and nothing before that star is tried again.
    std::size_t t = 0;
    std::size_t p = 0;
    std::optional<std::size_t> starAt;
    std::size_t resumeText = 0;
    while (t < chars.size()) {
        if (p < m_tokens.size() && m_tokens[p].kind == Kind::AnyText) {
            starAt = p++;
            // A star first takes no characters, and resumeText marks where it began.
            resumeText = t;
            continue;
        }
        if (p < m_tokens.size() && tokenMatches(m_tokens[p], chars[t])) {
            ++p;
            ++t;
            continue;
        }
        if (!starAt) return false;
        p = *starAt + 1;
        // The star takes one character more, and the tokens after it are tried again. For example,
        // "*b" on "ab" fails at a, then matches b from t = 1.
        t = ++resumeText;
    }
    while (p < m_tokens.size() && m_tokens[p].kind == Kind::AnyText) ++p;
    // After the text runs out, trailing stars match the empty rest, and any other token left over
    // means no match.
    return p == m_tokens.size();
}

}  // namespace qv
