// quorvelctl: the optimiser without a window, for terminals, servers and
// scripts. It runs the window program's own handlers on in-memory controls.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "core/conversions.h"
#include "core/version.h"
#include "platform/codec.h"
#include "platform/console.h"
#include "platform/module_path.h"
#include "platform/process_rights.h"
#include "shell/cli/arguments.h"
#include "shell/cli/settings_commands.h"
#include "shell/cli/status_command.h"
#include "shell/cli/terminal.h"
#include "shell/cli/trim_command.h"
#include "shell/cli/watch_command.h"

namespace {

// Exit codes, documented in --help and the manual page; a fatal error of
// the program ends it with 255 (its -1).
constexpr int kExitOk = 0;
// Returned here only when the tool refuses to run with raised rights; the run functions of the
// subcommands choose their own codes.
constexpr int kExitFailed = 1;
// Bad arguments: a CLI11 parse error, a reg set with no value, too many --exclude patterns, a
// rejected --program, or no subcommand chosen.
constexpr int kExitUsage = 2;

// Ceilings for the numeric options, handed to numberBetween so that CLI11 rejects a larger value
// while parsing and the user gets a usage error rather than a run.
constexpr double kLongestFollowSeconds = 86400;
constexpr double kLongestIdleSeconds = 3600;
constexpr double kLongestCoolDownSeconds = 86400;
// The ceiling for --min-rss, in megabytes.
constexpr double kLargestMinimumMb = 1 << 30;

// The text --version prints: product name, a space, file version, then the company name in
// parentheses.
std::string versionText() {
    return std::string(qv::version::kProductName) + " " + std::string(qv::version::kFileVersion) + " (" +
           std::string(qv::version::kCompanyName) + ")";
}

/// The window program that the autostart entry names: the one installed
/// beside this tool ("quorvel", or "quorvel.exe" beside "quorvelctl.exe"). In
/// the program's GBK terms; the entry gets the folder's exact bytes whatever
/// GBK made of them.
qv::Text siblingProgram() {
    const qv::Text self = qv::platform::executablePath();
    // The size test needs at least one byte before the suffix, so a path that is just ".exe"
    // counts as not Windows; only the all-lower and all-upper suffixes are recognised, so a
    // mixed-case one gives the name without ".exe".
    const bool windowsName = self.size() > 4 && (self.ends_with(".exe") || self.ends_with(".EXE"));
    const qv::Text name = windowsName ? "quorvel.exe" : "quorvel";
    // Never the second byte of a GBK character: "/" is below every trail
    // byte, and a backslash is taken only as a character of its own.
    const auto separator = windowsName ? qv::findLastBackslash(self) : self.rfind('/');
    // No separator at all: just the bare program name, with no folder.
    if (separator == qv::Text::npos) return name;
    // The separator is kept, so for "/opt/q/quorvelctl" the result is "/opt/q/quorvel".
    return self.substr(0, separator + 1) + name;
}

/// --exclude, --min-rss, --idle and --dry-run, alike for trim and watch.
void addTargeting(CLI::App* command, qv::cli::TargetingOptions& targeting) {
    // allow_extra_args(false) makes each --exclude take exactly one pattern, so "--exclude a b"
    // does not swallow b; several patterns need the flag repeated, and kExcludePattern checks each
    // one.
    command
        ->add_option("--exclude", targeting.exclude,
                     "leave alone processes whose name, program or command line matches PATTERN (* ? [...]); "
                     "repeatable")
        ->allow_extra_args(false)
        ->check(qv::cli::kExcludePattern);
    command->add_option("--min-rss", targeting.minRssMb, "leave alone processes with less resident memory than MB")
        ->check(qv::cli::numberBetween(0, kLargestMinimumMb, "a number of megabytes"));
    command
        ->add_option("--idle", targeting.idleSeconds,
                     "leave alone processes that used processor time within the last SECONDS")
        ->check(qv::cli::numberBetween(0, kLongestIdleSeconds, "a number of seconds"));
    // Trim's --follow is made to exclude this flag after this function has added it.
    command->add_flag("--dry-run", targeting.dryRun, "say what each process would give, by kind; change nothing");
}

// The two spellings that pick the status format: --json, or --format with a name.
struct StatusArguments {
    bool json = false;
    std::string format;
};

CLI::App* addStatus(CLI::App& app, StatusArguments& arguments) {
    auto* status = app.add_subcommand("status", "print the six dashboard figures once");
    auto* json = status->add_flag("--json", arguments.json, "print them as JSON");
    // --format excludes --json, so both cannot be given; --json alone means the same as --format
    // json.
    status->add_option("--format", arguments.format, "text, json, openmetrics or prometheus (the text formats of monitoring systems)")
        ->check(CLI::IsMember({"text", "json", "openmetrics", "prometheus"}))
        ->excludes(json);
    return status;
}

// JSON wins for either spelling; with neither option given the format is empty and falls through
// to Text, as "text" does.
qv::cli::StatusFormat statusFormat(const StatusArguments& arguments) {
    using qv::cli::StatusFormat;
    if (arguments.json || arguments.format == "json") return StatusFormat::Json;
    if (arguments.format == "openmetrics") return StatusFormat::OpenMetrics;
    if (arguments.format == "prometheus") return StatusFormat::Prometheus;
    return StatusFormat::Text;
}

struct WatchArguments {
    qv::cli::WatchOptions options;
    // Kept as text and turned into the enum in main after parsing; only "openmetrics" changes
    // options.metricsFormat, so "prometheus" leaves whatever WatchOptions already holds.
    std::string metricsFormat = "prometheus";
};

CLI::App* addWatch(CLI::App& app, WatchArguments& arguments) {
    qv::cli::WatchOptions& watch = arguments.options;
    auto* command = app.add_subcommand("watch", "optimise until interrupted (SIGINT/SIGTERM end it with 0)");
    auto* interval = command->add_option("--interval", watch.intervalMinutes, "trim every MINUTES (default 5)");
    auto* threshold =
        command->add_option("--threshold", watch.thresholdPercent, "trim when memory use exceeds PERCENT");
    auto* pressure = command->add_option("--pressure", watch.pressurePercent,
                                         "trim when memory pressure (/proc/pressure/memory, some avg10) exceeds PERCENT");
    // --interval and --pressure each exclude --threshold, but --interval and --pressure may be
    // given together.
    interval->excludes(threshold);
    pressure->excludes(threshold);
    interval->check(qv::cli::kNonNegativeNumber);
    threshold->check(qv::cli::kNonNegativeNumber);
    pressure->check(qv::cli::numberBetween(0, 100, "a percentage"));
    command->add_flag("--quiet", watch.quiet, "print only what each pass did: its status line and totals");
    command->add_flag("--json", watch.json, "print one JSON object a line for each event");
    auto* noBrake = command->add_flag("--no-brake", watch.noBrake,
                                      "never skip a pass, even while the pages of the last one are coming back");
    auto* share = command->add_option("--brake-share", watch.brakeSharePercent,
                                      "skip a pass when more than PERCENT of what the last one removed came back (50)");
    auto* coolDown = command->add_option("--cool-down", watch.coolDownSeconds,
                                         "once the brake acted, no pass for SECONDS (60)");
    // The brake's tuning is only read when the brake acts, so both of its options exclude
    // --no-brake.
    share->check(qv::cli::numberBetween(0, 100, "a percentage"))->excludes(noBrake);
    coolDown->check(qv::cli::numberBetween(0, kLongestCoolDownSeconds, "a number of seconds"))->excludes(noBrake);
    command->add_option("--metrics-file", watch.metricsFile,
                        "after every pass, write the figures to PATH (whole, through a temporary file)")
        ->check(qv::cli::kWritablePath);
    command->add_option("--metrics-format", arguments.metricsFormat,
                        "prometheus (the text node_exporter reads, the default) or openmetrics")
        ->check(CLI::IsMember({"prometheus", "openmetrics"}));
    addTargeting(command, watch.targeting);
    return command;
}

CLI::App* addTrim(CLI::App& app, qv::cli::TrimOptions& trim) {
    auto* command = app.add_subcommand("trim", "one trim pass, then a report per process");
    command->add_flag("--json", trim.json, "print the report as JSON");
    // expected(1, -1): at least one pid, with no upper limit on how many.
    command->add_option("--pid", trim.pids, "trim only these processes")->expected(1, -1);
    auto* follow =
        command->add_option("--follow", trim.followSeconds, "wait SECONDS, then report what stayed free and came back");
    follow->check(qv::cli::numberBetween(0, kLongestFollowSeconds, "a number of seconds"));
    addTargeting(command, trim.targeting);
    // --dry-run is looked up by name, so this must come after addTargeting has created it; a dry
    // run changes nothing, so there would be nothing to follow.
    follow->excludes(command->get_option("--dry-run"));
    return command;
}

/// One line: what was wrong and where to look.
int usageError(const CLI::ParseError& e) {
    // CLI11 messages can run over several lines; newlines become spaces so the error is one line,
    // such as "quorvelctl: <message> (see quorvelctl --help)".
    std::string message = e.what();
    for (char& c : message) {
        if (c == '\n') c = ' ';
    }
    qv::cli::err("quorvelctl: " + message + " (see quorvelctl --help)\n");
    return kExitUsage;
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
    // Exactly one top-level subcommand must be given; none at all is a parse error and ends as a
    // usage error.
    app.require_subcommand(1);

    StatusArguments statusArguments;
    auto* status = addStatus(app, statusArguments);
    WatchArguments watchArguments;
    auto* watch = addWatch(app, watchArguments);
    qv::cli::TrimOptions trimOptions;
    auto* trim = addTrim(app, trimOptions);

    auto* reg = app.add_subcommand("reg", "read and edit the settings store");
    reg->require_subcommand(1);
    qv::cli::RegCommand regCommand;
    // Every reg subcommand takes both positionals into the same RegCommand fields; only one
    // subcommand is ever parsed, so they never compete for them.
    auto addRootAndPath = [&](CLI::App* command) {
        command->add_option("ROOT", regCommand.root, "1..5 or HKCR, HKCC, HKCU, HKLM, HKU")->required();
        command->add_option("PATH", regCommand.path, "key path and value name, backslashes")->required();
    };
    auto* regGet = reg->add_subcommand("get", "print a value");
    addRootAndPath(regGet);
    auto* regSet = reg->add_subcommand("set", "write a value");
    addRootAndPath(regSet);
    // Kept as text so kDwordNumber can check its spelling during parsing; it is converted only
    // after parse succeeds.
    std::optional<std::string> dwordText;
    auto* dword = regSet->add_option("--dword", dwordText, "a REG_DWORD number (decimal)");
    auto* sz = regSet->add_option("--sz", regCommand.text, "a REG_SZ text (UTF-8)");
    dword->excludes(sz);
    dword->check(qv::cli::kDwordNumber);
    auto* regDelete = reg->add_subcommand("delete", "delete a value, or else a key of that name");
    addRootAndPath(regDelete);
    auto* regList = reg->add_subcommand("list", "list a key's subkeys and values");
    addRootAndPath(regList);

    auto* autostart = app.add_subcommand("autostart", "the login autostart entry");
    autostart->require_subcommand(1);
    // Left empty when not given, and then the tool beside this one is used.
    std::optional<std::string> program;
    autostart->add_option("--program", program, "the program the entry starts (default: quorvel beside this tool)");
    auto* autostartOn = autostart->add_subcommand("on", "start the window program at login");
    auto* autostartOff = autostart->add_subcommand("off", "do not start it at login");
    autostart->add_subcommand("status", "print on or off");

    // The arguments in UTF-8 whatever the system's code page.
    std::vector<std::string> arguments = qv::platform::commandLineArguments(argc, argv);
    // CLI11 wants mutable char pointers; they point into `arguments`, which must stay alive and
    // unchanged until parse is done.
    std::vector<char*> argumentPointers;
    for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
        // Runs only after parse has returned, so the check has already accepted the text.
        if (dwordText) regCommand.dword = qv::cli::dwordNumber(*dwordText);
        // *regSet is true only when "reg set" was parsed; the excludes rule stops both values from
        // being given, and this stops neither being given.
        if (*regSet && !regCommand.dword && !regCommand.text) {
            qv::cli::err("quorvelctl: reg set needs --dword N or --sz TEXT\n");
            return kExitUsage;
        }
        // The limit covers both commands' patterns together; only one subcommand was parsed, so
        // the other list is empty.
        const std::size_t patterns = watchArguments.options.targeting.exclude.size() + trimOptions.targeting.exclude.size();
        if (patterns > qv::cli::kMostPatterns) {
            qv::cli::err("quorvelctl: --exclude takes at most " + std::to_string(qv::cli::kMostPatterns) +
                         " patterns (see quorvelctl --help)\n");
            return kExitUsage;
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(e);
    }

    // require_subcommand(1) means exactly one of these top-level tests can be true.
    if (*status) return qv::cli::runStatus(statusFormat(statusArguments));
    if (*watch) {
        qv::cli::WatchOptions& options = watchArguments.options;
        if (watchArguments.metricsFormat == "openmetrics") options.metricsFormat = qv::metrics::Format::OpenMetrics;
        return qv::cli::runWatch(options);
    }
    if (*trim) return qv::cli::runTrim(trimOptions);
    if (*reg) {
        using Action = qv::cli::RegCommand::Action;
        // Nested subcommands also require exactly one, so List is reached only when "list" was the
        // one given.
        regCommand.action = *regGet ? Action::Get : *regSet ? Action::Set : *regDelete ? Action::Delete : Action::List;
        return qv::cli::runReg(regCommand);
    }
    if (*autostart) {
        using Action = qv::cli::AutostartAction;
        const Action action = *autostartOn ? Action::On : *autostartOff ? Action::Off : Action::Status;
        // An explicit --program goes through storedText, whose empty result means it was rejected
        // and ends in a usage error; without one, the program beside this tool is used.
        const auto chosen = program ? qv::cli::storedText(*program, "--program") : siblingProgram();
        if (!chosen) return kExitUsage;
        return qv::cli::runAutostart(action, *chosen);
    }
    // Reached only if no known subcommand was set, which a successful parse should not leave.
    return kExitUsage;
}
