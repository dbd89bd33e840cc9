// A process with known resident memory, for the trim tests and benchmarks:
//   optimize_workload FILE OFFSET_MIB FILE_MIB ANON_MIB [PIECES [touch|on-request]]
// maps FILE_MIB of FILE from OFFSET_MIB (as PIECES separate mappings, 1 when
// not given) and reads every page, writes every page of ANON_MIB of anonymous
// memory, prints "ready" and waits for its standard input to close. With
// "touch" it reads every page of the file and writes every page of its
// anonymous memory again and again meanwhile (a process at work, whose pages
// come back as soon as a pass takes them); with "on-request" it does so once
// for each line on its standard input, answering "touched".

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kPage = 4096;

void* mapFile(const char* path, std::size_t offset, std::size_t length) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    void* area = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset));
    ::close(fd);
    return area == MAP_FAILED ? nullptr : area;
}

std::uint64_t readEveryPage(const void* area, std::size_t length) {
    const auto* bytes = static_cast<const volatile unsigned char*>(area);
    std::uint64_t sum = 0;
    for (std::size_t at = 0; at < length; at += kPage) sum += bytes[at];
    return sum;
}

/// Pages of differing content, so that a compressing swap cannot fold them.
void fillAnonymous(void* area, std::size_t length) {
    auto* words = static_cast<std::uint64_t*>(area);
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::getpid());
    for (std::size_t i = 0; i < length / sizeof(std::uint64_t); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        words[i] = state;
    }
}

void* mapAnonymous(std::size_t length) {
    if (length == 0) return nullptr;
    void* area = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return area == MAP_FAILED ? nullptr : area;
}

/// Whether the standard input has ended, without waiting for it.
bool inputEnded() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 0) <= 0) return false;
    char sink[64];
    return ::read(STDIN_FILENO, sink, sizeof sink) <= 0;
}

struct Area {
    const void* start;
    std::size_t length;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) return 2;
    const std::size_t offset = std::strtoull(argv[2], nullptr, 10) * kMiB;
    const std::size_t fileBytes = std::strtoull(argv[3], nullptr, 10) * kMiB;
    const std::size_t anonBytes = std::strtoull(argv[4], nullptr, 10) * kMiB;
    const std::size_t pieces = argc >= 6 ? std::strtoull(argv[5], nullptr, 10) : 1;
    const bool touching = argc == 7 && std::strcmp(argv[6], "touch") == 0;
    const bool onRequest = argc == 7 && std::strcmp(argv[6], "on-request") == 0;
    if (argc == 7 && !touching && !onRequest) return 2;
    if (pieces == 0 || fileBytes % (pieces * kPage) != 0) return 2;
    const std::size_t pieceBytes = fileBytes / pieces;
    std::vector<Area> areas;
    for (std::size_t piece = 0; fileBytes > 0 && piece < pieces; ++piece) {
        // Each piece lands below the one before, so the kernel cannot merge them.
        const void* area = mapFile(argv[1], offset + piece * pieceBytes, pieceBytes);
        if (area == nullptr) return 3;
        readEveryPage(area, pieceBytes);
        areas.push_back({area, pieceBytes});
    }
    void* anonymous = mapAnonymous(anonBytes);
    if (anonBytes > 0 && anonymous == nullptr) return 4;
    if (anonymous) fillAnonymous(anonymous, anonBytes);
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6) return 5;
    const auto touchAll = [&] {
        for (const Area& area : areas) readEveryPage(area.start, area.length);
        if (anonymous) fillAnonymous(anonymous, anonBytes);
    };
    while (touching && !inputEnded()) touchAll();
    char request = 0;
    while (onRequest && ::read(STDIN_FILENO, &request, 1) == 1) {
        if (request != '\n') continue;
        touchAll();
        if (::write(STDOUT_FILENO, "touched\n", 8) != 8) return 5;
    }
    char sink[64];
    while (::read(STDIN_FILENO, sink, sizeof sink) > 0) {
    }
    return 0;
}
