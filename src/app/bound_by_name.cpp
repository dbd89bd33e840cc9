/*
 * Binds named external functions for the Wiring. One set of libraries is made on first use and
 * shared, and every binder and process API is owned by the wiring, so each lives as long as the
 * wiring does.
 */
#include "app/bound_by_name.h"

#include "platform/files.h"

namespace qv {
namespace {

platform::Libraries& RunLibraries(Wiring& wiring) {
    // Made only once, from the default drive root; later calls return the same libraries.
    if (!wiring.libraries) {
        using LibrariesPointer = std::unique_ptr<platform::Libraries>;
        wiring.libraries =
            wiring.own<LibrariesPointer>(platform::makeLibraries(platform::defaultDriveRoot())).get();
    }
    return *wiring.libraries;
}

}  // namespace

runtime::ExternalFunctionBinder& BindByName(Wiring& wiring, std::span<const platform::NamedFunction> table,
                                            std::vector<Text> lastFolders) {
    Application& application = wiring.application;
    // A binding failure is reported through application.fatal. Each release callback is handed to
    // the application so that it runs at its orderly end.
    return wiring.own<runtime::ExternalFunctionBinder>(
        RunLibraries(wiring), table, [&application](const Text& message) { application.fatal(message); },
        [&application](std::function<void()> release) { application.addLibraryRelease(std::move(release)); },
        std::move(lastFolders));
}

platform::ProcessApi& SystemProcesses(Wiring& wiring) {
    // Made once. Its function tables are bound through BindByName with no last folders.
    if (!wiring.processes) {
        using ProcessesPointer = std::unique_ptr<platform::ProcessApi>;
        auto bind = [&wiring](std::span<const platform::NamedFunction> table) -> platform::BoundFunctions& {
            return BindByName(wiring, table);
        };
        wiring.processes =
            wiring.own<ProcessesPointer>(platform::makeSystemProcessApi({.bindByName = bind})).get();
    }
    return *wiring.processes;
}

}  // namespace qv
