#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <type_traits>
#include <vector>

#include "core/text.h"
#include "platform/libraries.h"

// Functions the program calls by name at run time: each is bound at its
// first call and kept until the orderly end. Each user hands the binder its
// own table (the skin engine's five functions; on Windows the trim pass's
// process functions).

namespace qv::runtime {

/// One entry of a table: where the function comes from and, once bound, its
/// address and the module it was taken from.
struct ExternalFunction {
    TextView library;  ///< empty: the system's standard libraries
    TextView function;
    void* address = nullptr;
    platform::ModuleHandle module = nullptr;
};

/// The fatal error's message, naming the library and the function.
Text bindingFailureMessage(TextView library, TextView function);

/// Binds the entries of one table. A library name with ":" is loaded as it
/// stands; any other first from the program's own directory, then by name in
/// the system's standard order, then from each of the table's last folders
/// in turn. The first module that loads is the only one asked for the
/// function. A missing library or function is the fatal error.
class ExternalFunctionBinder final : public platform::BoundFunctions {
public:
    /// Ends the program; it must not return.
    using FatalError = std::function<void(const Text& message)>;
    /// Keeps a release for the orderly end.
    using ReleaseRegistrar = std::function<void(std::function<void()> release)>;

    /// `lastFolders`: folders (path texts without a trailing separator)
    /// searched after every place the system searches, such as the per-user
    /// folder the skin engine is written to when the system folder is
    /// refused; no table needs one to be found elsewhere.
    ExternalFunctionBinder(platform::Libraries& libraries, std::span<const platform::NamedFunction> table,
                           FatalError fatal, ReleaseRegistrar addRelease, std::vector<Text> lastFolders = {});

    /// The address to call, binding the entry first when it is unbound; one
    /// release per bound entry is handed to the registrar. Null only when the
    /// fatal handler returned (a test's).
    void* address(std::size_t entry) override;
    template <class Id>
        requires std::is_enum_v<Id>
    void* address(Id id) {
        return address(static_cast<std::size_t>(id));
    }

    /// The entry's address as the function type it is called through.
    template <class Function, class Id>
    Function function(Id id) {
        return reinterpret_cast<Function>(address(static_cast<std::size_t>(id)));
    }

    /// A function of the module that entry `id` was bound from, looked up by
    /// name; null when the entry is not bound yet or the module lacks it. No
    /// error either way: for calls that a module may or may not offer.
    template <class Id>
    void* companion(Id id, TextView name) {
        const ExternalFunction& bound = m_table.at(static_cast<std::size_t>(id));
        return bound.module ? m_libraries.findFunction(bound.module, name) : nullptr;
    }

    template <class Id>
    const ExternalFunction& entry(Id id) const {
        return m_table.at(static_cast<std::size_t>(id));
    }

private:
    platform::ModuleHandle loadModule(TextView library);
    bool bind(ExternalFunction& entry);

    platform::ModuleHandle loadFromLastFolders(TextView library);

    platform::Libraries& m_libraries;
    FatalError m_fatal;
    ReleaseRegistrar m_addRelease;
    std::vector<ExternalFunction> m_table;
    std::vector<Text> m_lastFolders;
};

}  // namespace qv::runtime
