#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/processes.h"

// The pure pieces of the Linux trim layer: the parser of /proc entries, the
// bounded collection of process identifiers, and the errno of a trim in the
// layer's terms. The walk over a process's mappings is the page-out helper's
// own (helper/pageout/pageout_walk.h), shared so that both page out alike.

namespace qv::platform::proctrim {

/// What an errno of pidfd_open, of opening /proc/<pid>/maps or of
/// process_madvise says about the process, in the layer's terms; 0 is
/// success.
ProcessFailure failureOf(int error);

/// A directory entry of /proc that names a process: decimal digits only, no
/// leading zero, within 32 bits.
std::optional<std::uint32_t> parseProcessId(std::string_view name);

/// Keeps the `capacity` lowest identifiers offered, whatever order they come
/// in, in the caller's buffer: no allocation.
class LowestIds {
public:
    LowestIds(std::uint32_t* buffer, std::size_t capacity) : m_ids(buffer), m_capacity(capacity) {}
    void offer(std::uint32_t id);
    /// Sorts what was kept, ascending, and returns how many there are.
    std::size_t finish();

private:
    std::uint32_t* m_ids;
    std::size_t m_capacity;
    std::size_t m_count = 0;
};

}  // namespace qv::platform::proctrim
