/*
 * Decides whether the process's environment may choose its folders, and finds the home folder
 * accordingly. environmentTrust distrusts a process the kernel marked AT_SECURE, and root whose
 * HOME is missing or owned by another user. trustedVariable reads the environment only when it is
 * trusted, and homeFolder falls back to the password entry.
 */
#include "platform/linux/user_folders.h"

#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qv::platform {
namespace {

bool runsAsRootWithAnotherHome() {
    if (::geteuid() != 0) return false;
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return false;
    struct stat info {};
    // A HOME that cannot be stat'ed counts as not root's own, so the environment is distrusted
    // then too.
    return ::stat(home, &info) != 0 || info.st_uid != 0;
}

std::filesystem::path passwordHome() {
    if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr &&
                                                        user->pw_dir[0] == '/') {
        return user->pw_dir;
    }
    // The password entry's folder must be absolute as well; otherwise the root folder is used.
    return "/";
}

}  // namespace

bool startedWithRaisedRights() { return ::getauxval(AT_SECURE) != 0; }

EnvironmentTrust environmentTrust() {
    if (startedWithRaisedRights() || runsAsRootWithAnotherHome()) return EnvironmentTrust::Untrusted;
    return EnvironmentTrust::Trusted;
}

std::string trustedVariable(const char* name) {
    if (environmentTrust() == EnvironmentTrust::Untrusted) return {};
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::filesystem::path homeFolder() {
    if (const std::string home = trustedVariable("HOME"); !home.empty() && home.front() == '/') return home;
    return passwordHome();
}

}  // namespace qv::platform
