/*
 * Binds a table's named external functions lazily. address() returns a cached address, or else
 * loads the entry's library, looks the function up and caches both, calling the fatal handler when
 * either is missing. Each successful bind hands the registrar one release of its module.
 */
#include "runtime/binder.h"

#include "core/conversions.h"
#include "runtime/binder_texts.h"

namespace qv::runtime {

Text bindingFailureMessage(TextView library, TextView function) {
    Text message(texts::kBindFailedLibrary);
    // An entry with no library is named in the message by the system-libraries text.
    message += library.empty() ? texts::kSystemLibraries : library;
    message += texts::kBindFailedFunction;
    message += function;
    return message;
}

ExternalFunctionBinder::ExternalFunctionBinder(platform::Libraries& libraries,
                                               std::span<const platform::NamedFunction> table,
                                               FatalError fatal, ReleaseRegistrar addRelease,
                                               std::vector<Text> lastFolders)
    : m_libraries(libraries),
      m_fatal(std::move(fatal)),
      m_addRelease(std::move(addRelease)),
      m_lastFolders(std::move(lastFolders)) {
    m_table.reserve(table.size());
    for (const platform::NamedFunction& named : table) {
        m_table.push_back(ExternalFunction{.library = named.library, .function = named.function});
    }
}

void* ExternalFunctionBinder::address(std::size_t index) {
    ExternalFunction& entry = m_table.at(index);
    // A bound entry returns at once, so each entry is bound and registered for release at most
    // once. A failed bind is tried again on the next call.
    if (entry.address) return entry.address;
    if (bind(entry)) return entry.address;
    m_fatal(bindingFailureMessage(entry.library, entry.function));
    return nullptr;
}

platform::ModuleHandle ExternalFunctionBinder::loadModule(TextView library) {
    if (library.empty()) return m_libraries.standardLibraries();
    // A name containing ':' is taken as a full path and loaded only as given, never searched for.
    if (library.find(':') != TextView::npos) return m_libraries.loadLibrary(library);
    if (auto module = m_libraries.loadFromProgramDirectory(library)) return module;
    if (auto module = m_libraries.loadLibrary(library)) return module;
    return loadFromLastFolders(library);
}

platform::ModuleHandle ExternalFunctionBinder::loadFromLastFolders(TextView library) {
    for (const Text& folder : m_lastFolders) {
        if (auto module = m_libraries.loadLibrary(ConcatText({folder, "\\", library}))) return module;
    }
    return nullptr;
}

bool ExternalFunctionBinder::bind(ExternalFunction& entry) {
    const platform::ModuleHandle module = loadModule(entry.library);
    if (!module) return false;
    void* address = m_libraries.findFunction(module, entry.function);
    if (!address) {
        // The module loaded for this lookup is released again, since no entry keeps it.
        m_libraries.releaseLibrary(module);
        return false;
    }
    entry.address = address;
    entry.module = module;
    if (m_addRelease) {
        // The release holds a reference to the Libraries object, which therefore has to outlive
        // the registrar's call to it.
        m_addRelease([&libraries = m_libraries, module] { libraries.releaseLibrary(module); });
    }
    return true;
}

}  // namespace qv::runtime
