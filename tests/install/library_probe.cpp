// A library of someone else's: preloaded (LD_PRELOAD), audited (LD_AUDIT)
// or planted as a drive-C library, it marks every process it gets into.

#include "probe_marker.h"

namespace {

__attribute__((constructor)) void loaded() { qv::probe::markLoaded("library"); }

}  // namespace

/// Makes the library a valid audit library too.
extern "C" __attribute__((visibility("default"))) unsigned la_version(unsigned version) { return version; }
