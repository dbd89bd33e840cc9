#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shell-style patterns for the processes a pass leaves alone:
//   *      any text, the empty one too
//   ?      any one character
//   [abc]  one of these; [a-z] a range; [!abc] or [^abc] none of these
//   \x     x itself
// Characters are UTF-8 (a byte that is not UTF-8 stands for itself); the
// whole text must match. Matching takes time in proportion to the text times
// the pattern, whatever the pattern.

namespace qv {

class GlobPattern {
public:
    /// No pattern is longer.
    static constexpr std::size_t kLongestPattern = 1024;

    /// The pattern, or why it is none.
    struct Parsed;
    static Parsed parse(std::string_view text);

    bool matches(std::string_view text) const;
    const std::string& text() const { return m_text; }

private:
    struct Range {
        std::uint32_t first;
        std::uint32_t last;
    };
    enum class Kind { Literal, AnyOne, AnyText, Set };
    struct Token {
        Kind kind = Kind::Literal;
        std::uint32_t character = 0;  // Literal
        std::vector<Range> ranges;    // Set
        bool negated = false;         // Set
    };

    bool tokenMatches(const Token& token, std::uint32_t character) const;

    std::string m_text;
    std::vector<Token> m_tokens;
};

struct GlobPattern::Parsed {
    std::optional<GlobPattern> pattern;
    std::string error;  // empty when parsed
};

}  // namespace qv
