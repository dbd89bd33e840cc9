#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// What the program and the page-out helper say to each other over two pipes,
// one line at a time, in plain ASCII:
//
//   helper, once at start:  "quorvel-pageout 1 sys_nice=N fowner=N\n"
//                           (N: 1 when it may use that capability, else 0)
//   program, per process:   "<pid>\n"  (decimal, no sign, no leading zero)
//   helper, per request:    "<pid> <errno> <advised> <kept mappings> <kept bytes>\n"
//                           (pid 0 and errno EINVAL for a request that was no
//                           process id)
//
// The helper exits when its input ends.

namespace qv::pageout::protocol {

inline constexpr std::string_view kHelperName = "quorvel-pageout";
inline constexpr std::string_view kHelloPrefix = "quorvel-pageout 1 ";
/// No line either side sends is longer, its newline included.
inline constexpr std::size_t kLongestLine = 128;
/// The largest process id the kernel can hand out (PID_MAX_LIMIT).
inline constexpr std::uint32_t kLargestProcessId = 4194304;

/// A line buffer for formatting: no allocation.
struct Line {
    std::array<char, kLongestLine> bytes{};
    std::size_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }

    Line& put(std::string_view text) {
        for (const char c : text) {
            if (size < bytes.size()) bytes[size++] = c;
        }
        return *this;
    }
    Line& put(std::uint64_t number) {
        const auto [end, error] = std::to_chars(bytes.data() + size, bytes.data() + bytes.size(), number);
        if (error == std::errc{}) size = static_cast<std::size_t>(end - bytes.data());
        return *this;
    }
};

/// What the helper may do, as its first line tells.
struct Rights {
    bool sysNice = false;
    bool fowner = false;
};

struct Answer {
    std::uint32_t pid = 0;
    int error = 0;
    std::uint64_t advisedBytes = 0;
    std::uint32_t keptMappings = 0;
    std::uint64_t keptBytes = 0;
};

/// A request line's process id (without its newline); nullopt for anything
/// that is not a plain decimal process id within the kernel's range.
inline std::optional<std::uint32_t> parseRequest(std::string_view line) {
    if (line.empty() || line.size() > 7 || line.front() == '0') return std::nullopt;
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
    if (error != std::errc{} || end != line.data() + line.size() || pid > kLargestProcessId) return std::nullopt;
    return pid;
}

inline Line request(std::uint32_t pid) {
    Line line;
    line.put(pid).put("\n");
    return line;
}

inline Line hello(Rights rights) {
    Line line;
    line.put(kHelloPrefix).put("sys_nice=").put(rights.sysNice ? 1u : 0u);
    line.put(" fowner=").put(rights.fowner ? 1u : 0u).put("\n");
    return line;
}

inline Line answer(const Answer& a) {
    Line line;
    line.put(a.pid).put(" ").put(static_cast<std::uint64_t>(a.error)).put(" ").put(a.advisedBytes);
    line.put(" ").put(a.keptMappings).put(" ").put(a.keptBytes).put("\n");
    return line;
}

namespace detail {

template <class Number>
bool take(std::string_view& rest, Number& number) {
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc{}) return false;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return true;
}

inline bool takeFlag(std::string_view& rest, std::string_view name, bool& flag) {
    if (!rest.starts_with(name)) return false;
    rest.remove_prefix(name.size());
    unsigned value = 2;
    if (!take(rest, value) || value > 1) return false;
    flag = value == 1;
    return true;
}

}  // namespace detail

/// The helper's first line (without its newline); nullopt when it is none.
inline std::optional<Rights> parseHello(std::string_view line) {
    if (!line.starts_with(kHelloPrefix)) return std::nullopt;
    line.remove_prefix(kHelloPrefix.size());
    Rights rights;
    if (!detail::takeFlag(line, "sys_nice=", rights.sysNice) || !detail::takeFlag(line, "fowner=", rights.fowner))
        return std::nullopt;
    if (!line.empty()) return std::nullopt;
    return rights;
}

/// An answer line (without its newline); nullopt when it is none.
inline std::optional<Answer> parseAnswer(std::string_view line) {
    Answer a;
    if (!detail::take(line, a.pid) || !detail::take(line, a.error) || !detail::take(line, a.advisedBytes) ||
        !detail::take(line, a.keptMappings) || !detail::take(line, a.keptBytes) || !line.empty())
        return std::nullopt;
    return a;
}

}  // namespace qv::pageout::protocol
