#pragma once

#include <span>
#include <vector>

#include "app/wiring.h"
#include "platform/libraries.h"
#include "platform/processes.h"
#include "runtime/binder.h"

// Functions bound by name at run time, and the process layer that may need
// them, made once per run on the wiring.

namespace qv {

/// A binder of `table` for this run: a function that cannot be bound is the
/// program's fatal error, and every bound entry is released by the orderly
/// end. All binders of a run share its libraries. `lastFolders` are searched
/// after the system's places (see runtime::ExternalFunctionBinder).
runtime::ExternalFunctionBinder& BindByName(Wiring& wiring, std::span<const platform::NamedFunction> table,
                                            std::vector<Text> lastFolders = {});

/// The trim pass's process layer for this run, made at the first call. Where
/// the system keeps its process functions in libraries (Windows), they are
/// bound by name through BindByName; elsewhere the layer calls the system
/// directly.
platform::ProcessApi& SystemProcesses(Wiring& wiring);

}  // namespace qv
