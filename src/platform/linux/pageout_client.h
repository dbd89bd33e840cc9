#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "helper/pageout/pageout_protocol.h"
#include "platform/processes.h"

// The program's side of the page-out helper: started as a child with an
// empty environment and nothing open but its two pipes, asked one process
// at a time, and stopped (its input closed, then reaped) when the layer goes.

namespace qv::platform {

namespace protocol = pageout::protocol;

/// How long one answer may take: paging out a process of many gigabytes
/// takes the kernel a while, a helper that hangs is given up.
inline constexpr std::chrono::seconds kPageoutAnswerDeadline{60};

/// Where the helper is for `choice`: beside the running program, as the
/// system spells it, or at `path`; empty for none.
std::string pageoutHelperPath(PageoutHelper choice, const std::string& path);

class PageoutClient {
public:
    PageoutClient() = default;
    ~PageoutClient();
    PageoutClient(const PageoutClient&) = delete;
    PageoutClient& operator=(const PageoutClient&) = delete;

    /// Starts the helper at `path` and reads what it may do; 0, or the
    /// errno of what failed (ENOENT: no helper there; EPROTO: it said
    /// something else than a helper would).
    int start(const std::string& path);
    protocol::Rights rights() const { return m_rights; }

    /// The helper's answer for one process; nullopt when the helper is gone
    /// or did not answer in time (it is stopped then), with the errno in
    /// lastError().
    std::optional<protocol::Answer> pageOut(std::uint32_t pid);
    int lastError() const { return m_error; }

    void stop();

private:
    /// One line from the helper, without its newline, within the deadline.
    std::optional<std::string> readLine();

    pid_t m_pid = -1;
    int m_requests = -1;
    int m_answers = -1;
    std::string m_buffer;
    protocol::Rights m_rights;
    int m_error = 0;
};

}  // namespace qv::platform
