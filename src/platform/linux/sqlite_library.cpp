/*
 * Keeps one process-wide load of libsqlite3 and hands out counted SqliteLibrary references to its
 * function table. loadSqliteLibrary opens the configured file and binds every needed symbol when
 * nothing is loaded, then counts a user and returns a pointer into the shared table. Dropping the
 * last reference calls sqlite3_shutdown and closes the module. Loading, dropping, changing the
 * file and counting users all take the same mutex.
 */
#include "platform/linux/sqlite_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace qv::platform {
namespace {

constexpr const char* kReportPrefix = "quorvel: settings store: ";

/// The one load shared by every reference in the process.
struct SharedLoad {
    std::mutex mutex;
    std::string file = kSqliteLibraryFile;
    void* module = nullptr;
    SqliteFunctions functions;
    int users = 0;
};

/// Never destroyed, so that a store released during exit still finds it.
SharedLoad& sharedLoad() {
    static auto* load = new SharedLoad;
    return *load;
}

void report(const std::string& message) {
    std::fprintf(stderr, "%s%s\n", kReportPrefix, message.c_str());
}

std::string lastDlError() {
    // dlerror gives null when no error has been recorded since its last call; the text then falls
    // back to "unknown error".
    const char* text = ::dlerror();
    return text == nullptr ? std::string("unknown error") : std::string(text);
}

template <typename Function>
void bindFunction(void* module, const char* name, Function& slot,
                  std::vector<std::string>& missing) {
    // A symbol that dlsym cannot find leaves its slot null and adds its name to `missing`, so one
    // message can list every absent function.
    slot = reinterpret_cast<Function>(::dlsym(module, name));
    if (slot == nullptr) missing.emplace_back(name);
}

std::vector<std::string> bindAll(void* module, SqliteFunctions& f) {
    std::vector<std::string> missing;
// The macro joins the field name to "sqlite3_": for example, open_v2 is looked up as
// "sqlite3_open_v2". Each field must therefore be spelled like its symbol.
#define QV_BIND_SQLITE(field) bindFunction(module, "sqlite3_" #field, f.field, missing)
    QV_BIND_SQLITE(open_v2);
    QV_BIND_SQLITE(close);
    QV_BIND_SQLITE(exec);
    QV_BIND_SQLITE(prepare_v2);
    QV_BIND_SQLITE(finalize);
    QV_BIND_SQLITE(bind_int64);
    QV_BIND_SQLITE(bind_blob64);
    QV_BIND_SQLITE(bind_zeroblob);
    QV_BIND_SQLITE(step);
    QV_BIND_SQLITE(column_int64);
    QV_BIND_SQLITE(column_blob);
    QV_BIND_SQLITE(column_bytes);
    QV_BIND_SQLITE(column_text);
    QV_BIND_SQLITE(changes);
    QV_BIND_SQLITE(busy_timeout);
    QV_BIND_SQLITE(shutdown);
    QV_BIND_SQLITE(reset);
    QV_BIND_SQLITE(extended_errcode);
    QV_BIND_SQLITE(errmsg);
    QV_BIND_SQLITE(system_errno);
#undef QV_BIND_SQLITE
    return missing;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

/// Loads and binds into `load`; the error text when that failed, with
/// nothing left loaded.
std::optional<std::string> loadInto(SharedLoad& load) {
    ::dlerror();
    // RTLD_NOW resolves the library's own symbols at load time, so a broken file fails here rather
    // than at a later call.
    void* module = ::dlopen(load.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return "cannot load " + load.file + ": " + lastDlError();
    // The table is bound in a local first, so `load` changes only after every symbol has been
    // found.
    SqliteFunctions functions;
    const auto missing = bindAll(module, functions);
    if (!missing.empty()) {
        ::dlclose(module);
        return load.file + " lacks " + joined(missing);
    }
    load.module = module;
    load.functions = functions;
    return std::nullopt;
}

void dropReference() {
    auto& load = sharedLoad();
    const std::lock_guard lock(load.mutex);
    // Only the last reference shuts SQLite down. With two users, the first drop leaves one and
    // returns.
    if (--load.users > 0) return;
    if (const int rc = load.functions.shutdown(); rc != SQLITE_OK) {
        // Unloading code that may still be in use would be worse than
        // keeping it: the next load reuses it.
        report("SQLite did not shut down (code " + std::to_string(rc) + "); it stays loaded");
        return;
    }
    if (::dlclose(load.module) != 0) report("cannot unload " + load.file + ": " + lastDlError());
    load.module = nullptr;
    // With the module cleared, the next loadSqliteLibrary sees nothing loaded and opens the file
    // again.
    load.functions = {};
}

}  // namespace

SqliteLibrary::SqliteLibrary(SqliteLibrary&& other) noexcept
    : m_functions(std::exchange(other.m_functions, nullptr)) {}

SqliteLibrary& SqliteLibrary::operator=(SqliteLibrary&& other) noexcept {
    if (this == &other) return *this;
    release();
    m_functions = std::exchange(other.m_functions, nullptr);
    return *this;
}

SqliteLibrary::~SqliteLibrary() { release(); }

void SqliteLibrary::release() {
    // A moved-from or already released handle holds null and must not lower the count.
    if (m_functions == nullptr) return;
    m_functions = nullptr;
    dropReference();
}

SqliteLoad loadSqliteLibrary() {
    auto& load = sharedLoad();
    const std::lock_guard lock(load.mutex);
    if (load.module == nullptr) {
        // A failed load returns before the count rises, so `users` counts only handles that were
        // actually given out.
        if (auto error = loadInto(load)) return {std::nullopt, std::move(*error)};
    }
    ++load.users;
    // The pointer aims into the shared table, which is never destroyed, so it stays usable while
    // this reference lives.
    return {SqliteLibrary(&load.functions), {}};
}

void setSqliteLibraryFile(std::string file) {
    auto& load = sharedLoad();
    const std::lock_guard lock(load.mutex);
    load.file = std::move(file);
}

int sqliteLibraryUsers() {
    auto& load = sharedLoad();
    const std::lock_guard lock(load.mutex);
    return load.users;
}

}  // namespace qv::platform
