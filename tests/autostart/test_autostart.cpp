/*
 * Tests the autostart check box against a real settings store and desktop entry in a temporary
 * config folder. AutostartTest sets the box and calls OnAutostartClicked as a click would, reads
 * the state back through SetAutostartBox on a freshly opened store as the next start would, and
 * reads the entry file and the raw Run value to see what was written. The entry file in the
 * folder's autostart directory is the autostart state. Its presence checks the box, and
 * registry-style reads and deletes of the program's value under a Run key act on it, while other
 * values live in the store. The last test checks that the wired handlers use the folder from
 * XDG_CONFIG_HOME and the running executable's path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "app/wiring.h"
#include "autostart/autostart_support.h"
#include "registry/registry.h"
#include "core/texts.h"
#include "fakes/virtual_framework.h"
#include "platform/linux/desktop_entry.h"
#include "platform/module_path.h"
#include "ui/autostart.h"
#include "ui/plain_controls.h"

namespace qv {
namespace {

using platform::RegistryRoot;

// Matched without regard to case, as the variants in OnlyTheProgramsValueUnderARunKeyIsTheEntry
// show.
constexpr TextView kRunKey = "software\\microsoft\\windows\\CurrentVersion\\Run";

/// The check box over the real store and entry in a fresh config folder.
struct AutostartTest : ::testing::Test {
    // Must stay declared before store and entry, which are initialised from its path; a fresh
    // folder makes each test start with no entry and an empty store.
    test::TempDir home;
    std::unique_ptr<platform::SettingsStore> store = platform::openSettingsStore(home.path());
    std::filesystem::path entry = home.path() / "autostart" / "Quorvel1.0.desktop";
    PlainCheck box;
    test::RecordingShell shell;

    // The box is set first because the handler reads its new state to choose between writing and
    // clearing; the default executable is the path later expected in the Exec line.
    void click(bool checked, TextView executable = "/usr/local/bin/quorvel") {
        box.setChecked(checked);
        OnAutostartClicked(*store, shell, box, executable);
    }
    /// The box as the next start would set it, from a store opened afresh.
    bool boxAtNextStart() {
        // Opening the store afresh shows only what was persisted, not anything held by the open
        // one.
        auto fresh = platform::openSettingsStore(home.path());
        PlainCheck atStart;
        SetAutostartBox(*fresh, atStart);
        return atStart.checked();
    }
    std::pair<Text, Text> lastBox() const {
        // Gives an empty pair when no message was shown, so a comparison fails instead of reading
        // past the end.
        return shell.boxes.empty() ? std::pair<Text, Text>{} : shell.boxes.back();
    }
    static std::pair<Text, Text> message(TextView text) {
        return {Text(text), Text(texts::kMessageCaption)};
    }
    /// The autostart value as the settings operations see it.
    std::optional<std::string> runValue() {
        // The program's value under the Run key at the LocalMachine root; expected values end in a
        // NUL, as a stored string does.
        return test::readRaw(*store, RegistryRoot::LocalMachine, kRunKey, "Quorvel1.0");
    }
    std::optional<std::string> entryProgram() const {
        if (!std::filesystem::exists(entry)) return std::nullopt;
        // Nullopt when there is no entry; otherwise the program named in its Exec line, with the
        // quotes removed, as the blanks test shows.
        return platform::execProgramOf(test::readFile(entry));
    }
};

TEST_F(AutostartTest, CheckingWritesAValidEntryAndClearingRemovesIt) {
    SetAutostartBox(*store, box);
    EXPECT_FALSE(box.checked());

    click(true);
    EXPECT_EQ(shell.boxes, (std::vector{message(texts::kAutostartSet)}));
    EXPECT_TRUE(box.checked());
    EXPECT_EQ(entryProgram(), "/usr/local/bin/quorvel");
    // The newlines on both sides check that Exec is a whole line holding the bare path.
    EXPECT_NE(test::readFile(entry).find("\nExec=/usr/local/bin/quorvel\n"), std::string::npos);
    EXPECT_TRUE(boxAtNextStart());
    // Validation runs only where the validator at kDesktopFileValidate is installed.
    if (std::filesystem::exists(test::kDesktopFileValidate)) {
        const auto [code, printed] = test::validateDesktopFile(entry);
        EXPECT_EQ(code, 0) << printed;
    }
    // Written through a temporary file that does not stay behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(entry.parent_path()),
                            std::filesystem::directory_iterator{}),
              1);

    click(false);
    EXPECT_EQ(lastBox(), message(texts::kAutostartCleared));
    EXPECT_FALSE(box.checked());
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(boxAtNextStart());
}

TEST_F(AutostartTest, APathWithBlanksIsQuotedInTheEntryAndUnchangedAsTheValue) {
    const Text path = "/opt/My Apps/Quorvel 1.0/quorvel";
    click(true, path);
    EXPECT_EQ(lastBox(), message(texts::kAutostartSet));
    EXPECT_NE(test::readFile(entry).find("\nExec=\"/opt/My Apps/Quorvel 1.0/quorvel\"\n"),
              std::string::npos);
    // The value keeps the path exactly as given, blanks and all, plus the terminating NUL.
    EXPECT_EQ(runValue(), path + '\0');
    if (std::filesystem::exists(test::kDesktopFileValidate)) {
        const auto [code, printed] = test::validateDesktopFile(entry);
        EXPECT_EQ(code, 0) << printed;
    }
}

TEST_F(AutostartTest, AGbkPathIsWrittenAsUtf8) {
    const Text path = "/opt/\xc4\xda\xb4\xe6/quorvel";  // "内存"
    click(true, path);
    // The entry holds the UTF-8 form of the path's GBK bytes, while the Run value keeps the GBK
    // bytes unchanged.
    EXPECT_EQ(entryProgram(), "/opt/\xe5\x86\x85\xe5\xad\x98/quorvel");
    EXPECT_EQ(runValue(), path + '\0');
}

TEST_F(AutostartTest, AnEntryWrittenBySomeoneElseChecksTheBoxAndClearingDeletesIt) {
    // Anything at the entry's path counts as autostart, whatever it holds, even bytes that are not
    // text.
    const std::pair<const char*, std::string> cases[] = {
        {"another program's entry", "[Desktop Entry]\nType=Application\nName=x\nExec=/bin/other\n"},
        {"empty file", ""},
        {"garbage", std::string("\xff\xfe\0\x01[Desktop", 10)},
    };
    for (const auto& [label, contents] : cases) {
        test::writeFile(entry, contents);
        SetAutostartBox(*store, box);
        EXPECT_TRUE(box.checked()) << label;
        // Root 4 with kAutostartPath reports the value as present whenever the entry file exists.
        EXPECT_TRUE(RegistryValueExists(*store, 4, kAutostartPath)) << label;
        // Clearing deletes the file even though the program did not write it.
        click(false);
        EXPECT_EQ(lastBox(), message(texts::kAutostartCleared)) << label;
        EXPECT_FALSE(std::filesystem::exists(entry)) << label;
    }
}

TEST_F(AutostartTest, AMovedProgramStartsCheckedAndWritesItsNewPath) {
    // The old path left the box checked; clearing and then checking again rewrites Exec with the
    // current path.
    click(true, "/old/place/quorvel");
    ASSERT_TRUE(boxAtNextStart());
    click(false, "/new/place/quorvel");
    click(true, "/new/place/quorvel");
    EXPECT_EQ(entryProgram(), "/new/place/quorvel");
}

TEST_F(AutostartTest, ClearingWithoutAnEntryDeletesASubkeyOfThatNameAndNothingElse) {
    // Writing and then deleting Inner leaves an empty key with the program's value name, which
    // keyExists still finds.
    ASSERT_TRUE(WriteRegistryText(*store, 4, Text(kRunKey) + "\\Quorvel1.0\\Inner", "x"));
    ASSERT_TRUE(DeleteRegistryItem(*store, 4, Text(kRunKey) + "\\Quorvel1.0\\Inner"));
    ASSERT_TRUE(WriteRegistryText(*store, 4, Text(kRunKey) + "\\Other", "/bin/other"));
    ASSERT_TRUE(test::keyExists(*store, RegistryRoot::LocalMachine, kAutostartPath));
    SetAutostartBox(*store, box);
    EXPECT_FALSE(box.checked());  // a key is not the value

    // Clearing removes that key but leaves the sibling value Other.
    click(false);
    EXPECT_EQ(lastBox(), message(texts::kAutostartCleared));
    EXPECT_FALSE(test::keyExists(*store, RegistryRoot::LocalMachine, kAutostartPath));
    EXPECT_TRUE(RegistryValueExists(*store, 4, Text(kRunKey) + "\\Other"));
}

TEST_F(AutostartTest, OtherValuesUnderTheRunKeyLiveInTheStore) {
    ASSERT_TRUE(WriteRegistryText(*store, 4, Text(kRunKey) + "\\Other", "/bin/other"));
    // Values other than the program's are kept in the store, not in the entry file.
    EXPECT_TRUE(RegistryValueExists(*store, 4, Text(kRunKey) + "\\Other"));
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_TRUE(DeleteRegistryItem(*store, 4, Text(kRunKey) + "\\Other"));
    EXPECT_FALSE(RegistryValueExists(*store, 4, Text(kRunKey) + "\\Other"));
}

TEST_F(AutostartTest, ClearingWhatIsNotThereStillReportsItCleared) {
    // With nothing to remove, clearing is still reported as done and leaves the box unchecked.
    click(false);
    EXPECT_EQ(shell.boxes, (std::vector{message(texts::kAutostartCleared)}));
    EXPECT_FALSE(box.checked());
}

// The user's Run key is the same entry: one autostart folder per user.
TEST_F(AutostartTest, OnlyTheProgramsValueUnderARunKeyIsTheEntry) {
    // Any entry file, even one holding only a header, makes the value exist.
    test::writeFile(entry, "[Desktop Entry]\n");
    // The case of the path does not matter, and root 3 reaches the entry as root 4 does.
    const std::pair<std::int32_t, std::string> cases[] = {
        {4, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\\QUORVEL1.0"},
        {4, "software\\microsoft\\windows\\currentversion\\run\\quorvel1.0"},
        {3, std::string(kAutostartPath)},
    };
    for (const auto& [root, path] : cases) {
        EXPECT_TRUE(RegistryValueExists(*store, root, path)) << path;
    }
    // Root 5, a RunOnce key, a longer value name and a bare name without the key path are all not
    // the entry.
    const std::pair<std::int32_t, std::string> others[] = {
        {5, std::string(kAutostartPath)},
        {4, "software\\microsoft\\windows\\CurrentVersion\\RunOnce\\Quorvel1.0"},
        {4, std::string(kRunKey) + "\\Quorvel1.00"},
        {4, "Quorvel1.0"},
    };
    for (const auto& [root, path] : others) {
        EXPECT_FALSE(RegistryValueExists(*store, root, path)) << path;
    }
    // Number reads see text, as for any REG_SZ.
    EXPECT_EQ(ReadRegistryNumber(*store, 4, kAutostartPath, 7), 7);
}

TEST_F(AutostartTest, TheEntryWorksEvenWhenTheSettingsDatabaseCannotBeOpened) {
    // A file where the store's folder would be stops the settings database from opening; the entry
    // alone still records autostart.
    test::writeFile(home.path() / "Quorvel1.0", "not a folder");
    click(true);
    EXPECT_EQ(lastBox(), message(texts::kAutostartSet));
    EXPECT_TRUE(boxAtNextStart());
    click(false);
    EXPECT_EQ(lastBox(), message(texts::kAutostartCleared));
}

// The entry is a file the program writes by a fixed name: what another
// program left there is replaced, never followed nor opened.
TEST_F(AutostartTest, ALinkOrPipeAtTheEntryIsReplacedAndItsTargetKeepsItsBytes) {
    const auto target = home.path() / "target";
    // Each case plants, at the entry path, a link to a real file or a pipe; the real file's bytes
    // must stay unchanged.
    const struct {
        const char* what;
        void (*plant)(const std::filesystem::path& at, const std::filesystem::path& target);
    } cases[] = {
        {"a link", [](const auto& at, const auto& to) { std::filesystem::create_symlink(to, at); }},
        {"a pipe", [](const auto& at, const auto&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(entry);
        std::filesystem::create_directories(entry.parent_path());
        test::writeFile(target, "[Desktop Entry]\nExec=/somewhere/else\n");
        c.plant(entry, target);
        EXPECT_TRUE(boxAtNextStart()) << c.what << ": anything there is the autostart state";
        EXPECT_EQ(runValue(), std::string(1, '\0')) << c.what << ": its program is read from nothing";
        click(true);
        EXPECT_EQ(lastBox(), message(texts::kAutostartSet)) << c.what;
        // symlink_status does not follow links, so a regular file here means the link was
        // replaced, not written through.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(entry))) << c.what;
        EXPECT_EQ(entryProgram(), "/usr/local/bin/quorvel") << c.what;
        EXPECT_EQ(test::readFile(target), "[Desktop Entry]\nExec=/somewhere/else\n") << c.what;
    }
}

// A write killed before its rename leaves a temporary file; the next write
// clears it once it is old enough that no write can still be under way.
TEST_F(AutostartTest, TemporariesOfAKilledWriteAreClearedByTheNextOne) {
    // Named like the temporaries a write leaves next to the entry before its rename.
    const auto stale = entry.parent_path() / ".Quorvel1.0.desktop.Ab12Cd";
    const auto fresh = entry.parent_path() / ".Quorvel1.0.desktop.Ef34Gh";
    test::writeFile(stale, "half an entry");
    test::writeFile(fresh, "a write under way");
    // One hour old counts as stale; the fresh file keeps its current time and must survive.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(stale, longAgo);
    click(true);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "a write of another copy may still need it";
    std::size_t others = 0;
    for (const auto& file : std::filesystem::directory_iterator(entry.parent_path())) {
        // Counts every file except the entry and the fresh temporary; the stale one is gone, so
        // anything counted was left behind by this write.
        others += file.path() != entry && file.path() != fresh;
    }
    EXPECT_EQ(others, 0u) << "the write left no temporary of its own";
}

// A store that refuses: the box says so and shows the real state again.

TEST_F(AutostartTest, AFailedWriteSaysSoAndUnchecksTheBox) {
    // Either a file blocking the autostart folder or an empty executable path makes the write
    // fail.
    const std::pair<const char*, Text> cases[] = {
        {"autostart folder is a file", "/usr/local/bin/quorvel"},
        {"the program's path is unknown", ""},
    };
    test::writeFile(home.path() / "autostart", "a file where the folder should be");
    for (const auto& [label, executable] : cases) {
        click(true, executable);
        EXPECT_EQ(lastBox(), message(texts::kAutostartSetFailed)) << label;
        EXPECT_FALSE(box.checked()) << label;
        EXPECT_FALSE(boxAtNextStart()) << label;
    }
    // With the folder free again, an empty path alone must still fail and write no entry.
    std::filesystem::remove(home.path() / "autostart");
    click(true, "");
    EXPECT_EQ(lastBox(), message(texts::kAutostartSetFailed));
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(AutostartTest, AFailedDeleteSaysSoAndChecksTheBoxAgain) {
    click(true);
    ASSERT_TRUE(std::filesystem::exists(entry));
    // A read-only folder stops the entry from being deleted.
    ASSERT_EQ(::chmod(entry.parent_path().c_str(), 0555), 0);
    test::WithoutPermissionOverride asAUser;
    const auto probe = entry.parent_path() / "probe";
    // A process that can override permissions could still write, which the probe file would
    // reveal; in that case the folder mode is restored and the test is skipped.
    if (!asAUser.active() || std::ofstream(probe).is_open()) {
        std::filesystem::remove(probe);
        ::chmod(entry.parent_path().c_str(), 0755);
        GTEST_SKIP() << "cannot make a folder unwritable here";
    }
    click(false);
    EXPECT_EQ(lastBox(), message(texts::kAutostartClearFailed));
    EXPECT_TRUE(box.checked());
    EXPECT_TRUE(std::filesystem::exists(entry));
    ::chmod(entry.parent_path().c_str(), 0755);
}

/// The wired handlers of the program: the user's config folder, the path of
/// the running executable.
TEST(WireAutostart, HandlersUseTheUsersConfigAndTheRunningExecutable) {
    test::TempDir home;
    // XDG_CONFIG_HOME points at the temporary folder only while wireAutostart runs and is then
    // restored or unset, so the handlers must take the folder when they are wired.
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string previous = saved == nullptr ? "" : saved;
    ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);

    VirtualEventLoop loop;
    SharedState state;
    test::VirtualFramework framework(loop, [] {}, std::chrono::seconds{1});
    Application application(framework, state);
    PlainMainWindow window(loop.makeTimerBackend(), loop.makeTimerBackend(),
                           loop.makeTimerBackend());
    test::RecordingShell shell;
    Wiring wiring(application, window.controls(), shell);
    wireAutostart(wiring);
    if (saved == nullptr) {
        ::unsetenv("XDG_CONFIG_HOME");
    } else {
        ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
    }

    ASSERT_TRUE(wiring.parts.setAutostartBox && wiring.parts.onAutostartClicked);
    window.选择框3.setChecked(true);
    // With no entry in the new folder, setting the box unchecks it.
    wiring.parts.setAutostartBox();
    EXPECT_FALSE(window.选择框3.checked());

    window.选择框3.setChecked(true);
    // Clicking with the box checked writes the entry with the running executable's path, the one
    // /proc/self/exe links to.
    wiring.parts.onAutostartClicked();
    const auto file = home.path() / "autostart" / "Quorvel1.0.desktop";
    const auto program = platform::execProgramOf(test::readFile(file));
    EXPECT_EQ(program, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(platform::executablePath(), program);
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].first, texts::kAutostartSet);
}

}  // namespace
}  // namespace qv
