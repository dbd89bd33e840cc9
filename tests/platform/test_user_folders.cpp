// Where the user's folders are, and who may say so: the settings store and
// drive C agree on the home folder, and root running with another user's
// HOME (as `sudo -E` leaves it) keeps to its own folders whatever the
// environment names.

#include <gtest/gtest.h>

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/settings_store.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// Every Environment clears all of these first, so a case sees only the variables it names; any
// left over from the test's own environment would leak into the folder lookups.
constexpr const char* kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "QUORVEL_DRIVE_C"};

/// Sets the variables for one case and puts the old ones back afterwards.
class Environment {
public:
    // Saves and then unsets each of kVariables before applying the case's values, so a variable
    // the map leaves out is absent rather than inherited.
    explicit Environment(const std::map<std::string, std::string>& values) {
        for (const char* name : kVariables) {
            if (const char* old = ::getenv(name)) m_saved[name] = old;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Unsets everything again before restoring, so a variable that was unset at construction ends
    // unset.
    ~Environment() {
        for (const char* name : kVariables) ::unsetenv(name);
        for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::string> m_saved;
};

// Home from the password entry of the effective user, which is the expected answer whenever HOME
// is unset or must not be trusted.
std::string passwordHome() { return ::getpwuid(::geteuid())->pw_dir; }

TEST(UserFolders, TheStoreAndDriveCAgreeOnTheHomeAndRootKeepsToItsOwn) {
    const fs::path scratch = fs::temp_directory_path() / ("quorvel-folders-" + std::to_string(::getpid()));
    const fs::path mine = scratch / "mine";
    const fs::path anothers = scratch / "another user's";
    fs::create_directories(mine);
    fs::create_directories(anothers);
    const bool root = ::geteuid() == 0;
    // As root, the other user's folder is handed to uid and gid 65534, so it is owned by someone
    // else; the root row then expects passwordHome's folders whatever HOME, the XDG variables and
    // the drive variable say.
    if (root) {
        ASSERT_EQ(::chown(anothers.c_str(), 65534, 65534), 0);
    }
    const std::string own = passwordHome();
    const struct {
        const char* what;
        std::map<std::string, std::string> environment;
        std::string configHome;
        std::string driveRoot;
        bool needsRoot;
    } cases[] = {
        {"HOME unset: the password entry's home for both", {}, own + "/.config",
         own + "/.local/share/Quorvel1.0/drive_c", false},
        {"HOME of its own", {{"HOME", mine.string()}}, (mine / ".config").string(),
         (mine / ".local/share/Quorvel1.0/drive_c").string(), false},
        {"XDG folders and drive C named", {{"HOME", mine.string()}, {"XDG_CONFIG_HOME", "/cfg"}, {"QUORVEL_DRIVE_C", "/drive"}},
         "/cfg", "/drive", false},
        {"a relative XDG folder is no folder", {{"HOME", mine.string()}, {"XDG_DATA_HOME", "data"}},
         (mine / ".config").string(), (mine / ".local/share/Quorvel1.0/drive_c").string(), false},
        {"root with another user's HOME: its own folders, nothing the environment names",
         {{"HOME", anothers.string()}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"QUORVEL_DRIVE_C", "/drive"}},
         own + "/.config", own + "/.local/share/Quorvel1.0/drive_c", true},
    };
    // Rows that need root are printed and skipped, not failed, when the test runs as another user.
    for (const auto& c : cases) {
        if (c.needsRoot && !root) {
            std::printf("skipped \"%s\": needs root\n", c.what);
            continue;
        }
        // Scoped to one iteration, so its destructor restores the variables before the next row
        // sets its own.
        const Environment environment(c.environment);
        EXPECT_EQ(defaultConfigHome().string(), c.configHome) << c.what;
        EXPECT_EQ(defaultDriveRoot(), c.driveRoot) << c.what;
    }
    fs::remove_all(scratch);
}

}  // namespace
}  // namespace qv::platform
