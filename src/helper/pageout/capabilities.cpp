/*
 * Narrows the helper's Linux capabilities through raw capget and capset. settleRights clears the
 * ambient set and rewrites the other sets so that only CAP_SYS_NICE and CAP_FOWNER stay, and only
 * as permitted. RaisedRights then copies what was kept into the effective set for its own lifetime
 * and empties that set again on destruction. settleRights must run first, because RaisedRights
 * raises only what its HeldRights reports.
 */
#include "helper/pageout/capabilities.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace qv::pageout {
namespace {

struct CapabilitySets {
    // Version 3 spans _LINUX_CAPABILITY_U32S_3 words of bits, and pid 0 addresses the calling
    // thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

bool read(CapabilitySets& sets) { return ::syscall(SYS_capget, &sets.header, sets.data) == 0; }
bool write(CapabilitySets& sets) { return ::syscall(SYS_capset, &sets.header, sets.data) == 0; }

bool holds(const CapabilitySets& sets, int capability) {
    return (sets.data[CAP_TO_INDEX(capability)].permitted & CAP_TO_MASK(capability)) != 0;
}

void setPermitted(CapabilitySets& sets, int capability) {
    sets.data[CAP_TO_INDEX(capability)].permitted |= CAP_TO_MASK(capability);
}

/// The effective set: the held rights while raised, nothing otherwise.
bool setEffective(const HeldRights& held, bool raised) {
    CapabilitySets sets;
    if (!read(sets)) return false;
    // Every effective bit is cleared before the chosen ones are set, so a call with raised false
    // leaves nothing effective.
    for (auto& word : sets.data) word.effective = 0;
    if (raised && held.sysNice) sets.data[CAP_TO_INDEX(CAP_SYS_NICE)].effective |= CAP_TO_MASK(CAP_SYS_NICE);
    if (raised && held.fowner) sets.data[CAP_TO_INDEX(CAP_FOWNER)].effective |= CAP_TO_MASK(CAP_FOWNER);
    return write(sets);
}

}  // namespace

HeldRights settleRights(Grant grant) {
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    CapabilitySets sets;
    HeldRights held;
    if (read(sets) && grant == Grant::ProgramFile) {
        held.sysNice = holds(sets, CAP_SYS_NICE);
        held.fowner = holds(sets, CAP_FOWNER);
    }
    // kept starts all zero, so writing it clears every bit not set below.
    CapabilitySets kept;
    if (held.sysNice) setPermitted(kept, CAP_SYS_NICE);
    if (held.fowner) setPermitted(kept, CAP_FOWNER);
    // Effective and inheritable stay empty; the permitted set shrinks to the two.
    if (!write(kept)) return {};
    return held;
}

RaisedRights::RaisedRights(const HeldRights& held) {
    // m_raised records whether raising worked, and the destructor lowers only then.
    if (held.sysNice || held.fowner) m_raised = setEffective(held, true);
}

RaisedRights::~RaisedRights() {
    if (m_raised) setEffective({}, false);
}

}  // namespace qv::pageout
