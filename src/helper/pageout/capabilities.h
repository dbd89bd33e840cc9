#pragma once

// The page-out helper's two capabilities: CAP_SYS_NICE lets process_madvise
// reach the user's other processes, CAP_FOWNER lets the kernel page out the
// pages of files the user may not write (the libraries and programs every
// process maps). Both stay in the permitted set alone; they are raised into
// the effective set for the length of one kernel call, so no other line of
// the helper can use them.

namespace qv::pageout {

/// What the helper may raise.
struct HeldRights {
    bool sysNice = false;
    bool fowner = false;
};

/// Where the capabilities the helper holds came from.
enum class Grant {
    ProgramFile,  // its file's capabilities (AT_SECURE) or root's own
    Inherited,    // handed down by an unprivileged caller: not ours to use
};

/// Keeps CAP_SYS_NICE and CAP_FOWNER in the permitted set (when held and
/// granted with the program file) and drops every other capability from
/// every set: effective, inheritable, ambient.
HeldRights settleRights(Grant grant);

/// Raises the held rights into the effective set for its own lifetime.
class RaisedRights {
public:
    explicit RaisedRights(const HeldRights& held);
    ~RaisedRights();
    RaisedRights(const RaisedRights&) = delete;
    RaisedRights& operator=(const RaisedRights&) = delete;

private:
    bool m_raised = false;
};

}  // namespace qv::pageout
