#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/text.h"

// Libraries loaded and asked for functions by name at run time.

namespace qv::platform {

/// A loaded library module; null when nothing was loaded. Each successful
/// load counts one reference, which one release gives back.
using ModuleHandle = void*;

class Libraries {
public:
    virtual ~Libraries() = default;
    /// Loads a library. A name with a drive ("C:\...") or a directory part is
    /// loaded from exactly that place; a bare name goes through the standard
    /// order, which includes the system directory "C:\WINDOWS\system32"
    /// (while there is a drive: see makeLibraries).
    virtual ModuleHandle loadLibrary(TextView name) = 0;
    /// Loads the library `name` (a bare file name) from the program's own
    /// directory, as the system spells that directory: no text conversion
    /// comes between, so a directory whose name has no GBK spelling is
    /// still found. Null when it is not there.
    virtual ModuleHandle loadFromProgramDirectory(TextView name) = 0;
    /// The system's own libraries, for functions bound without a library name.
    virtual ModuleHandle standardLibraries() = 0;
    /// The address of the function `name` in `module`, or null.
    virtual void* findFunction(ModuleHandle module, TextView name) = 0;
    virtual void releaseLibrary(ModuleHandle module) = 0;
    /// The directory of the program's executable, without a trailing separator.
    virtual Text programDirectory() const = 0;
};

/// A function to be bound by name: the library it lives in (empty: the
/// system's standard libraries) and its name.
struct NamedFunction {
    TextView library;
    TextView function;
};

/// The functions of a table of NamedFunction, bound by name at their first
/// call. A function that cannot be bound is the program's fatal error.
class BoundFunctions {
public:
    virtual ~BoundFunctions() = default;
    /// The address of the table's entry `entry`, bound first if need be.
    virtual void* address(std::size_t entry) = 0;
};

/// The libraries of this platform, with drive "C:\" at `driveRoot` (see
/// makeFileSystem; empty: no drive, and nothing is loaded from one).
std::unique_ptr<Libraries> makeLibraries(std::string driveRoot);

}  // namespace qv::platform
