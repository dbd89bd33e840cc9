#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/text.h"
#include "platform/linux/sqlite_library.h"

// Prepared statements and write transactions of the settings store. A
// failure is kept by the connection only until its next call (sqlite3_errmsg
// and friends), so it is taken right where it happens.

namespace qv::platform::sqlite {

/// A failure of the database as the connection told it.
struct DatabaseError {
    int code = SQLITE_OK;  // the extended result code
    int systemError = 0;   // errno of the failed system call, 0 when none
    std::string message;
};

/// The connection's latest failure; call it right after the call that failed.
inline DatabaseError takeError(const SqliteFunctions& sqlite, sqlite3* db) {
    if (db == nullptr) return {SQLITE_NOMEM, 0, "out of memory"};
    return {sqlite.extended_errcode(db), sqlite.system_errno(db), sqlite.errmsg(db)};
}

enum class Step { Row, Done, Error };

/// One prepared statement; a failed bind or prepare makes every later step
/// an error, so callers check once at the end.
class Statement {
public:
    Statement(const SqliteFunctions& sqlite, sqlite3* db, const char* sql) : m_sqlite(sqlite) {
        m_ok = m_sqlite.prepare_v2(db, sql, -1, &m_statement, nullptr) == SQLITE_OK;
    }
    ~Statement() { m_sqlite.finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value) {
        if (m_ok) m_ok = m_sqlite.bind_int64(m_statement, index, value) == SQLITE_OK;
        return *this;
    }
    Statement& bind(int index, std::span<const std::byte> bytes) {
        if (!m_ok) return *this;
        // A null pointer would bind NULL, which equals nothing; empty is a blob.
        const int rc = bytes.empty()
                           ? m_sqlite.bind_zeroblob(m_statement, index, 0)
                           : m_sqlite.bind_blob64(m_statement, index, bytes.data(), bytes.size(),
                                                  SQLITE_TRANSIENT);
        m_ok = rc == SQLITE_OK;
        return *this;
    }
    Statement& bind(int index, TextView text) { return bind(index, std::as_bytes(std::span(text))); }

    Step step() {
        if (!m_ok) return Step::Error;
        const int rc = m_sqlite.step(m_statement);
        if (rc == SQLITE_ROW) return Step::Row;
        if (rc == SQLITE_DONE) return Step::Done;
        m_ok = false;
        return Step::Error;
    }
    /// Ready to run again with new bindings, as long as nothing failed.
    void reset() {
        if (m_ok) m_ok = m_sqlite.reset(m_statement) == SQLITE_OK;
    }
    std::int64_t integer(int column) { return m_sqlite.column_int64(m_statement, column); }
    std::span<const std::byte> blob(int column) {
        const void* data = m_sqlite.column_blob(m_statement, column);
        const int size = m_sqlite.column_bytes(m_statement, column);
        if (data == nullptr || size <= 0) return {};
        return {static_cast<const std::byte*>(data), static_cast<std::size_t>(size)};
    }
    std::string text(int column) {
        const auto* data = m_sqlite.column_text(m_statement, column);
        return data == nullptr ? std::string{} : std::string(reinterpret_cast<const char*>(data));
    }

private:
    const SqliteFunctions& m_sqlite;
    sqlite3_stmt* m_statement = nullptr;
    bool m_ok = false;
};

inline bool execute(const SqliteFunctions& sqlite, sqlite3* db, const char* sql) {
    return sqlite.exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

/// BEGIN IMMEDIATE takes the write lock at once (waiting out other writers),
/// so a transaction that reads first can never be refused half-way.
class Transaction {
public:
    Transaction(const SqliteFunctions& sqlite, sqlite3* db) : m_sqlite(sqlite), m_db(db) {
        m_open = execute(sqlite, db, "BEGIN IMMEDIATE");
    }
    ~Transaction() {
        if (m_open) execute(m_sqlite, m_db, "ROLLBACK");
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool open() const { return m_open; }
    bool commit() {
        if (!m_open) return false;
        m_open = !execute(m_sqlite, m_db, "COMMIT");
        return !m_open;
    }

private:
    const SqliteFunctions& m_sqlite;
    sqlite3* m_db;
    bool m_open = false;
};

}  // namespace qv::platform::sqlite
