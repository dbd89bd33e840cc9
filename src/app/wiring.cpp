/*
 * Two wiring sets: the full window program, or only the figures and the optimiser.
 */
#include "app/wiring.h"

namespace qv {

void wireSubsystems(Wiring& wiring) {
    wireMonitor(wiring);
    wireOptimize(wiring);
    wireAutostart(wiring);
    wireSkin(wiring);
}

void wireFiguresAndOptimiser(Wiring& wiring) {
    wireMonitor(wiring);
    wireOptimize(wiring);
}

}  // namespace qv
