#include "optimize/pressure_trigger.h"

namespace qv {

bool PressureTrigger::passDue(Clock::time_point now, double pressurePercent) {
    if (!(pressurePercent > m_threshold)) {
        // Below again: the next crossing is a new one.
        m_lastPass.reset();
        return false;
    }
    if (m_lastPass && now - *m_lastPass < m_repeat) return false;
    m_lastPass = now;
    return true;
}

}  // namespace qv
