#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/text.h"

// The settings commands of quorvelctl: the store through the program's own
// four operations, plus a listing; and the autostart entry through the
// check box's own handler.

namespace qv::cli {

struct RegCommand {
    enum class Action { Get, Set, Delete, List };
    Action action = Action::Get;
    std::string root;  // 1..5 or a root's name
    std::string path;  // UTF-8
    std::optional<std::int64_t> dword;
    std::optional<std::string> text;  // UTF-8
};

/// Runs a reg command; returns the exit code.
int runReg(const RegCommand& command);

enum class AutostartAction { On, Off, Status };

/// Runs an autostart command for the window program `program` (the full
/// path the entry names, GBK); returns the exit code.
int runAutostart(AutostartAction action, const Text& program);

/// A text typed by the user (UTF-8) as the program stores it (GBK); nullopt,
/// after one line on standard error naming `what`, when it holds bytes that
/// are not UTF-8 or characters GBK lacks: stored texts are refused, never
/// replaced.
std::optional<Text> storedText(const std::string& utf8, const char* what);

/// Root number of "1".."5", "HKCR", "HKEY_CURRENT_USER" and the like.
std::optional<std::int32_t> parseRoot(const std::string& text);

}  // namespace qv::cli
