// quorvelctl: the optimiser without a window, for terminals, servers and
// scripts. It runs the window program's own handlers on in-memory controls.

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "shell/cli/headless.h"
#include "shell/cli/json_output.h"
#include "shell/cli/settings_commands.h"
#include "shell/cli/trim_command.h"
#include "core/conversions.h"
#include "core/version.h"
#include "platform/codec.h"
#include "shell/cli/terminal.h"
#include "platform/console.h"
#include "platform/module_path.h"
#include "platform/process_rights.h"

namespace {

// Exit codes, documented in --help and the manual page; a fatal error of
// the program ends it with 255 (its -1).
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

std::string utf8(const qv::Text& text) { return qv::platform::gbkToUtf8(text); }

std::string versionText() {
    return std::string(qv::version::kProductName) + " " + std::string(qv::version::kFileVersion) +
           " (" + std::string(qv::version::kCompanyName) + ")";
}

/// The six dashboard captions, in the window's order.
nlohmann::ordered_json dashboardJson(const qv::MainWindowControls& w) {
    nlohmann::ordered_json figures = nlohmann::ordered_json::object();
    const std::pair<const char*, qv::LabelControl&> captions[] = {
        {"cpu", w.标签13},          {"memory_load", w.标签15}, {"total_physical", w.标签5},
        {"used_physical", w.标签22}, {"total_virtual", w.标签24}, {"used_virtual", w.标签26},
    };
    for (const auto& [key, label] : captions) qv::cli::putText(figures, key, utf8(label.caption()));
    return figures;
}

std::string dashboardLine(const qv::MainWindowControls& w) {
    return "CPU " + utf8(w.标签13.caption()) + " | memory " + utf8(w.标签15.caption()) +
           " | physical " + utf8(w.标签22.caption()) + " of " + utf8(w.标签5.caption()) +
           " | virtual " + utf8(w.标签26.caption()) + " of " + utf8(w.标签24.caption());
}

int runStatus(bool json) {
    qv::HeadlessSession session;
    session.load();
    const auto& refresh = session.wiring().parts.refreshDashboard;
    if (!refresh) {
        qv::cli::err("quorvelctl: the figures are not available in this build\n");
        return kExitFailed;
    }
    refresh();
    if (json) {
        qv::cli::outJson(qv::cli::dumpJson(dashboardJson(session.controls())) + "\n");
    } else {
        qv::cli::out(dashboardLine(session.controls()) + "\n");
    }
    return kExitOk;
}

struct WatchOptions {
    std::string intervalMinutes;  // as typed into the interval box
    std::string thresholdPercent;  // as typed into the threshold box
    bool quiet = false;
};

/// A whole text as a finite decimal number; "nan" and "inf" are no numbers here.
std::optional<double> finiteNumber(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

/// Accepts a plain non-negative decimal number, whole text.
const CLI::Validator kNonNegativeNumber(
    [](std::string& text) -> std::string {
        const auto value = finiteNumber(text);
        if (!value || *value < 0) return "'" + text + "' is not a non-negative number";
        return {};
    },
    "NUMBER");

constexpr double kLongestFollowSeconds = 86400;

const CLI::Validator kFollowSeconds(
    [](std::string& text) -> std::string {
        const auto value = finiteNumber(text);
        if (!value || *value < 0 || *value > kLongestFollowSeconds) {
            return "'" + text + "' is not a number of seconds from 0 to 86400";
        }
        return {};
    },
    "SECONDS");

/// A REG_DWORD as typed: decimal digits with an optional minus sign, from
/// INT32_MIN to UINT32_MAX. A leading zero is a decimal digit like any other
/// (a user typing 010 means ten, not eight).
std::optional<std::int64_t> dwordNumber(const std::string& text) {
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
    if (error != std::errc() || stop != end) return std::nullopt;
    if (value < INT32_MIN || value > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
    return value;
}

const CLI::Validator kDwordNumber(
    [](std::string& text) -> std::string {
        if (!dwordNumber(text)) return "'" + text + "' is not a decimal number from -2147483648 to 4294967295";
        return {};
    },
    "N");

int runWatch(const WatchOptions& options) {
    qv::HeadlessSession* running = nullptr;
    qv::HeadlessHooks hooks{
        .afterCreation =
            [&] {
                const qv::MainWindowControls w = running->controls();
                if (!options.thresholdPercent.empty()) {
                    w.单选框3.setChecked(false);
                    w.单选框4.setChecked(true);
                    w.编辑框2.setText(options.thresholdPercent);
                }
                if (!options.intervalMinutes.empty()) w.编辑框1.setText(options.intervalMinutes);
            },
        .statusChanged = [](const qv::Text& caption) { qv::cli::out(utf8(caption) + "\n"); },
    };
    if (!options.quiet) {
        hooks.afterRefresh = [&] { qv::cli::out(dashboardLine(running->controls()) + "\n"); };
    }
    qv::HeadlessSession session(std::move(hooks));
    running = &session;
    return session.run();
}

/// The window program that the autostart entry names: the one installed
/// beside this tool ("quorvel", or "quorvel.exe" beside "quorvelctl.exe"). In
/// the program's GBK terms; the entry gets the folder's exact bytes whatever
/// GBK made of them.
qv::Text siblingProgram() {
    const qv::Text self = qv::platform::executablePath();
    const bool windowsName = self.size() > 4 && (self.ends_with(".exe") || self.ends_with(".EXE"));
    const qv::Text name = windowsName ? "quorvel.exe" : "quorvel";
    // Never the second byte of a GBK character: "/" is below every trail
    // byte, and a backslash is taken only as a character of its own.
    const auto separator = windowsName ? qv::findLastBackslash(self) : self.rfind('/');
    if (separator == qv::Text::npos) return name;
    return self.substr(0, separator + 1) + name;
}

}  // namespace

int main(int argc, char** argv) {
    // Whoever started us chose our environment and our files: with rights
    // they lack we would work for them. Only the page-out helper holds any.
    if (qv::platform::startedWithRaisedRights()) {
        qv::cli::err("quorvelctl: refusing to run with raised rights (setuid, setgid or file capabilities); only "
                     "quorvel-pageout may hold them\n");
        return kExitFailed;
    }
    CLI::App app{"quorvelctl — the Quorvel1.0 memory optimiser without a window.\n"
                 "Exit codes: 0 done, 1 the operation failed, 2 bad arguments, 255 a fatal error.",
                 "quorvelctl"};
    app.set_version_flag("--version", versionText());
    app.require_subcommand(1);

    bool statusJson = false;
    auto* status = app.add_subcommand("status", "print the six dashboard figures once");
    status->add_flag("--json", statusJson, "print them as JSON");

    WatchOptions watch;
    auto* watchCommand =
        app.add_subcommand("watch", "optimise until interrupted (SIGINT/SIGTERM end it with 0)");
    auto* interval = watchCommand->add_option("--interval", watch.intervalMinutes,
                                              "trim every MINUTES (default 5)");
    auto* threshold = watchCommand->add_option(
        "--threshold", watch.thresholdPercent, "trim when memory use exceeds PERCENT");
    interval->excludes(threshold);
    interval->check(kNonNegativeNumber);
    threshold->check(kNonNegativeNumber);
    watchCommand->add_flag("--quiet", watch.quiet, "print only the passes' status lines");

    qv::cli::TrimOptions trimOptions;
    auto* trim = app.add_subcommand("trim", "one trim pass, then a report per process");
    trim->add_flag("--json", trimOptions.json, "print the report as JSON");
    trim->add_option("--pid", trimOptions.pids, "trim only these processes")->expected(1, -1);
    trim->add_option("--follow", trimOptions.followSeconds,
                     "wait SECONDS, then report what stayed free")
        ->check(kFollowSeconds);

    auto* reg = app.add_subcommand("reg", "read and edit the settings store");
    reg->require_subcommand(1);
    qv::cli::RegCommand regCommand;
    auto addRootAndPath = [&](CLI::App* command) {
        command->add_option("ROOT", regCommand.root, "1..5 or HKCR, HKCC, HKCU, HKLM, HKU")
            ->required();
        command->add_option("PATH", regCommand.path, "key path and value name, backslashes")
            ->required();
    };
    auto* regGet = reg->add_subcommand("get", "print a value");
    addRootAndPath(regGet);
    auto* regSet = reg->add_subcommand("set", "write a value");
    addRootAndPath(regSet);
    std::optional<std::string> dwordText;
    auto* dword = regSet->add_option("--dword", dwordText, "a REG_DWORD number (decimal)");
    auto* sz = regSet->add_option("--sz", regCommand.text, "a REG_SZ text (UTF-8)");
    dword->excludes(sz);
    dword->check(kDwordNumber);
    auto* regDelete = reg->add_subcommand("delete", "delete a value, or else a key of that name");
    addRootAndPath(regDelete);
    auto* regList = reg->add_subcommand("list", "list a key's subkeys and values");
    addRootAndPath(regList);

    auto* autostart = app.add_subcommand("autostart", "the login autostart entry");
    autostart->require_subcommand(1);
    std::optional<std::string> program;
    autostart->add_option("--program", program,
                          "the program the entry starts (default: quorvel beside this tool)");
    auto* autostartOn = autostart->add_subcommand("on", "start the window program at login");
    auto* autostartOff = autostart->add_subcommand("off", "do not start it at login");
    autostart->add_subcommand("status", "print on or off");

    // The arguments in UTF-8 whatever the system's code page.
    std::vector<std::string> arguments = qv::platform::commandLineArguments(argc, argv);
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
        if (dwordText) regCommand.dword = dwordNumber(*dwordText);
        if (*regSet && !regCommand.dword && !regCommand.text) {
            qv::cli::err("quorvelctl: reg set needs --dword N or --sz TEXT\n");
            return kExitUsage;
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        for (char& c : message) {
            if (c == '\n') c = ' ';
        }
        qv::cli::err("quorvelctl: " + message + " (see quorvelctl --help)\n");
        return kExitUsage;
    }

    if (*status) return runStatus(statusJson);
    if (*watchCommand) return runWatch(watch);
    if (*trim) return qv::cli::runTrim(trimOptions);
    if (*reg) {
        using Action = qv::cli::RegCommand::Action;
        regCommand.action = *regGet      ? Action::Get
                            : *regSet    ? Action::Set
                            : *regDelete ? Action::Delete
                                         : Action::List;
        return qv::cli::runReg(regCommand);
    }
    if (*autostart) {
        using Action = qv::cli::AutostartAction;
        const Action action = *autostartOn ? Action::On : *autostartOff ? Action::Off : Action::Status;
        const auto chosen = program ? qv::cli::storedText(*program, "--program") : siblingProgram();
        if (!chosen) return kExitUsage;
        return qv::cli::runAutostart(action, *chosen);
    }
    return kExitUsage;
}
