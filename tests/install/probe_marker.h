#pragma once

// What a probe loaded into a process leaves behind: a file in the probe
// folder, named after what loaded it and the process, holding the process's
// effective capabilities, so that a test sees where foreign code landed and
// with which rights.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace qv::probe {

inline void markLoaded(const char* kind) {
    char status[8192] = {};
    const int in = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    const ssize_t got = in < 0 ? 0 : ::read(in, status, sizeof status - 1);
    if (in >= 0) ::close(in);
    const char* effective = got > 0 ? std::strstr(status, "CapEff:") : nullptr;
    char line[64] = "CapEff: unknown\n";
    if (effective != nullptr) std::snprintf(line, sizeof line, "%.24s", effective);
    char path[512];
    std::snprintf(path, sizeof path, "%s/%s-%d", QUORVEL_PROBE_DIR, kind, static_cast<int>(::getpid()));
    const int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return;
    const ssize_t written = ::write(out, line, std::strlen(line));
    (void)written;
    ::close(out);
}

}  // namespace qv::probe
