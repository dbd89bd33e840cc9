/*
 * Builds, reads and removes the XDG autostart entry that names this program. A path first passes
 * representable, then quoted for the Exec syntax, then escapedValue for the string-value escapes.
 * execProgramOf undoes these steps in reverse order, with unescapedValue and then firstArgument.
 * nativeProgramPath turns the GBK text the rest of the program holds into a local path.
 * DesktopAutostartEntry writes the file through safefile, reads it back through safefile, and
 * removes it with unlink.
 */
#include "platform/linux/desktop_entry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>
#include <system_error>

#include "platform/codec.h"
#include "platform/linux/safe_file.h"

namespace qv::platform {
namespace {

// Any one of these characters in a path puts the whole argument in double quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";
// Only these four take a backslash inside quotes. For example, a"b becomes "a\"b", and
// escapedValue then doubles that backslash in the file.
constexpr std::string_view kEscapedInQuotes = "\"`$\\";
constexpr std::size_t kLargestEntry = 64 * 1024;
constexpr mode_t kEntryMode = 0644;

bool isControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

bool representable(std::string_view program) {
    for (char c : program) {
        // Tab, newline and carriage return may pass because escapedValue writes them as \t, \n and
        // \r; any other control byte would land raw in the line.
        if (isControl(c) && c != '\t' && c != '\n' && c != '\r') return false;
    }
    return !program.empty();
}

std::string quoted(std::string_view program) {
    const bool plain = program.find_first_of(kReservedInExec) == std::string_view::npos;
    if (plain) return std::string(program);
    std::string out = "\"";
    for (char c : program) {
        if (kEscapedInQuotes.find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out + '"';
}

/// The string-value escapes of the file format, applied over the quoting.
std::string escapedValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            // Exec reads "%" as the start of a field code, so a literal percent is doubled;
            // firstArgument halves it again.
            case '%': out += "%%"; break;
            default: out += c;
        }
    }
    return out;
}

std::string unescapedValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end of the value is kept as it stands.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            // Any other escaped character, a backslash included, stands for itself.
            default: out += next;
        }
    }
    return out;
}

/// The first argument of an unescaped Exec value, with quotes and "%%" undone.
std::string firstArgument(std::string_view exec) {
    std::string out;
    std::size_t i = 0;
    // An argument is read as quoted only when it begins with a quote; an unquoted one ends at its
    // first blank.
    const bool inQuotes = !exec.empty() && exec.front() == '"';
    if (inQuotes) ++i;
    for (; i < exec.size(); ++i) {
        const char c = exec[i];
        if (inQuotes && c == '"') break;
        if (!inQuotes && c == ' ') break;
        // A backslash inside quotes keeps the next character literal, undoing what quoted added.
        if (inQuotes && c == '\\' && i + 1 < exec.size()) {
            out += exec[++i];
            continue;
        }
        if (c == '%' && i + 1 < exec.size() && exec[i + 1] == '%') ++i;
        out += c;
    }
    return out;
}

/// The executable's own folder as the file system spells it, with a slash.
std::string ownFolder() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    // A result that fills the buffer may be cut short, so it counts as unknown and gives an empty
    // folder.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size() - 1) return {};
    const std::string self(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

}  // namespace

std::optional<std::string> execArgument(std::string_view utf8Program) {
    if (!representable(utf8Program)) return std::nullopt;
    return escapedValue(quoted(utf8Program));
}

std::optional<std::string> desktopEntryText(std::string_view utf8Program) {
    const auto exec = execArgument(utf8Program);
    if (!exec) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorvel1.0\n"
           "Comment=Frees physical memory on a timer or above a memory load\n"
           "Exec=" + *exec + "\n"
           "Terminal=false\n";
}

std::optional<std::string> execProgramOf(std::string_view entryText) {
    std::istringstream lines{std::string(entryText)};
    bool inMainGroup = false;
    for (std::string line; std::getline(lines, line);) {
        // Entries written with CRLF line ends are read the same way.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            // Keys count only inside the [Desktop Entry] group; any other group header stops
            // matching until that group appears again.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) continue;
        const auto keyEnd = line.find_last_not_of(' ', equals - 1);
        if (equals == 0 || line.substr(0, keyEnd + 1) != "Exec") continue;
        const auto valueStart = line.find_first_not_of(' ', equals + 1);
        // An Exec line with nothing after "=" yields an empty program rather than nullopt.
        if (valueStart == std::string::npos) return std::string{};
        return firstArgument(unescapedValue(std::string_view(line).substr(valueStart)));
    }
    return std::nullopt;
}

bool DesktopAutostartEntry::exists() const {
    struct stat status {};
    return ::lstat(m_file.c_str(), &status) == 0;
}

std::string nativeProgramPath(TextView program) {
    const std::string folder = ownFolder();
    const Text folderText = utf8ToGbk(folder);
    // The comparison is made in GBK, where the folder is spelled with "?" for what GBK lacks, as
    // the text would hold it; on a match the folder keeps its real bytes.
    if (!folder.empty() && program.starts_with(folderText)) {
        // The rest is the program's own name, which the text spells exactly.
        return folder + gbkToUtf8(program.substr(folderText.size()));
    }
    return gbkToUtf8(program);
}

Text DesktopAutostartEntry::program() const {
    const auto file = safefile::readRegularFile(m_file.string(), kLargestEntry);
    // Any error from readRegularFile gives an empty program, just as an entry without an Exec line
    // does.
    if (file.error != 0) return {};
    const auto program = execProgramOf(file.bytes);
    return program ? utf8ToGbk(*program) : Text{};
}

int DesktopAutostartEntry::write(TextView program) {
    const auto contents = desktopEntryText(nativeProgramPath(program));
    if (!contents) return EINVAL;
    std::error_code error;
    // The autostart folder is created first; a folder that already exists is not an error.
    std::filesystem::create_directories(m_file.parent_path(), error);
    if (error) return error.value();
    const std::array<safefile::Block, 1> blocks{
        safefile::Block(reinterpret_cast<const std::uint8_t*>(contents->data()), contents->size())};
    return safefile::replaceFile(m_file.string(), blocks, kEntryMode, safefile::WhenLocked::Replace);
}

// Removing an entry that is not there returns ENOENT, not 0.
int DesktopAutostartEntry::remove() { return ::unlink(m_file.c_str()) == 0 ? 0 : errno; }

}  // namespace qv::platform
