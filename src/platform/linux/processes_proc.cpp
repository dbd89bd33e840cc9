/*
 * Holds the pure helpers of the trim layer. failureOf sorts errno values into the layer's failure
 * kinds. parseProcessId reads /proc entry names. LowestIds keeps a max-heap in the caller's buffer
 * across offer calls, and finish then sorts that buffer.
 */
#include "platform/linux/processes_proc.h"

#include <algorithm>
#include <charconv>

namespace qv::platform::proctrim {

ProcessFailure failureOf(int error) {
    switch (error) {
        case 0: return {};
        case EPERM:
        case EACCES: return {ProcessFailureKind::NoPermission, error};
        case ESRCH:
        case ENOENT: return {ProcessFailureKind::Gone, error};
        case ENOSYS: return {ProcessFailureKind::Unsupported, error};
        default: return {ProcessFailureKind::Other, error};
    }
}

std::optional<std::uint32_t> parseProcessId(std::string_view name) {
    // A leading zero rejects "0" too, so pid 0 is never listed.
    if (name.empty() || name.front() == '0') return std::nullopt;
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
    // A name with trailing non-digits, or one that overflows 32 bits, is rejected.
    if (error != std::errc{} || end != name.data() + name.size()) return std::nullopt;
    return id;
}

void LowestIds::offer(std::uint32_t id) {
    if (m_capacity == 0) return;
    if (m_count < m_capacity) {
        m_ids[m_count++] = id;
        // A max-heap, so m_ids[0] is the largest id kept.
        std::push_heap(m_ids, m_ids + m_count);
        return;
    }
    // Once the buffer is full, an id equal to or above the largest kept is dropped.
    if (id >= m_ids[0]) return;  // the common case: /proc lists ascending
    std::pop_heap(m_ids, m_ids + m_count);
    m_ids[m_count - 1] = id;
    std::push_heap(m_ids, m_ids + m_count);
}

std::size_t LowestIds::finish() {
    // Sorting ends the heap order, so every offer must come before this call.
    std::sort_heap(m_ids, m_ids + m_count);
    return m_count;
}

}  // namespace qv::platform::proctrim
