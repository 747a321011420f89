/*
 * Wraps SQLite's C handles in owning objects: a connection prepares statements, and a statement is
 * bound, stepped, read by column and finalized when destroyed. Columns hold values only after a
 * step that returned true. Failures come back as false or an absent value, not as exceptions.
 * Commits and checkpoints share one count of log pages, kept by the connection.
 */
#include "filter/stores/SQLite.hpp"

#include <sqlite3.h>

#include <utility>

namespace velmora {

// The moved-from statement holds null, which sqlite3_finalize ignores, so one object finalizes the
// handle.
SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), lastResult_(other.lastResult_) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    // Without this test a self-assignment would finalize the statement it then keeps.
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        lastResult_ = other.lastResult_;
    }
    return *this;
}

SQLiteStatement::~SQLiteStatement() {
    sqlite3_finalize(statement_);
}

void SQLiteStatement::bindDouble(int position, double value) {
    sqlite3_bind_double(statement_, position, value);
}
void SQLiteStatement::bindInt(int position, std::int32_t value) {
    sqlite3_bind_int(statement_, position, value);
}
void SQLiteStatement::bindInt64(int position, std::int64_t value) {
    sqlite3_bind_int64(statement_, position, value);
}
void SQLiteStatement::bindText(int position, std::string_view value) {
    // SQLITE_TRANSIENT has SQLite copy the bytes during the call, so the caller's text may go at
    // once. A view whose data() is null binds NULL, not an empty text.
    sqlite3_bind_text64(statement_, position, value.data(), value.size(), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}
void SQLiteStatement::bindNull(int position) {
    sqlite3_bind_null(statement_, position);
}
void SQLiteStatement::bindText(int position, const std::optional<std::string>& value) {
    if (value) {
        bindText(position, std::string_view(*value));
    } else {
        bindNull(position);
    }
}

void SQLiteStatement::bindTextInPlace(int position, std::string_view value) {
    // SQLITE_STATIC makes no copy: the bytes must stay alive and unchanged until the parameter is
    // bound again or cleared, or the statement is finalized. A reset alone does not release them.
    sqlite3_bind_text64(statement_, position, value.data(), value.size(), SQLITE_STATIC,
                        SQLITE_UTF8);
}
void SQLiteStatement::bindTextInPlace(int position, const std::optional<std::string>& value) {
    if (value) {
        bindTextInPlace(position, std::string_view(*value));
    } else {
        bindNull(position);
    }
}

bool SQLiteStatement::step() {
    // False means either finished or failed; the kept result lets isDone() tell them apart.
    lastResult_ = sqlite3_step(statement_);
    return lastResult_ == SQLITE_ROW;
}
bool SQLiteStatement::isDone() const {
    return lastResult_ == SQLITE_DONE;
}
void SQLiteStatement::reset() {
    // Bindings survive a reset, and so does lastResult_: isDone() still answers for the last step.
    sqlite3_reset(statement_);
}
void SQLiteStatement::clearBindings() {
    sqlite3_clear_bindings(statement_);
}

bool SQLiteStatement::columnIsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}
std::optional<std::string> SQLiteStatement::columnText(int column) const {
    auto view = columnView(column);
    if (!view) return std::nullopt;
    return std::string(*view);
}
std::optional<std::string_view> SQLiteStatement::columnView(int column) const {
    // The type is asked before the text is fetched, since it is undefined once a column has been
    // converted.
    if (columnIsNull(column)) return std::nullopt;
    // Text first, then length: the fetch may convert the value to UTF-8, and the length must count
    // the converted bytes. The view lasts until the next step, reset or finalize.
    const auto* text = sqlite3_column_text(statement_, column);
    int length = sqlite3_column_bytes(statement_, column);
    if (!text) return std::string_view();
    return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}
std::int32_t SQLiteStatement::columnInt(int column) const {
    return sqlite3_column_int(statement_, column);
}
std::int64_t SQLiteStatement::columnInt64(int column) const {
    return sqlite3_column_int64(statement_, column);
}
double SQLiteStatement::columnDouble(int column) const {
    return sqlite3_column_double(statement_, column);
}

namespace {
// SQLite keeps memory statistics behind one global mutex taken on every allocation, and
// each bound text is an allocation: nothing here reads the statistics, so they are off.
// This must come before the library initialises.
void configureOnce() {
    // A local static runs once even when several threads open databases together; the others wait
    // for it.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)configured;
}
}  // namespace

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path, int flags) {
    configureOnce();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);  // a handle is returned even on failure
        return nullptr;
    }
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(db));
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::open(const std::string& path) {
    // Read-write, created when missing, and no symbolic link anywhere in the path is
    // followed. A connection is only ever used from its store's one serial queue, so
    // SQLite's own lock on every call (its full-mutex mode) would guard nothing.
    return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX |
                          SQLITE_OPEN_NOFOLLOW);
}

std::unique_ptr<SQLiteDatabase> SQLiteDatabase::openForReading(const std::string& path) {
    return open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW);
}

SQLiteDatabase::~SQLiteDatabase() {
    // With statements still alive, close_v2 defers the real close until the last of them is
    // finalized.
    sqlite3_close_v2(db_);
}

bool SQLiteDatabase::readable() {
    // Opening does not read the file, so a query is needed to find out whether it is a database.
    // count(*) gives a row even for an empty schema, so no row means failure.
    auto statement = prepare("SELECT count(*) FROM sqlite_master");
    return statement && statement->step();
}

bool SQLiteDatabase::execute(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

int SQLiteDatabase::afterCommit(void* self, sqlite3*, const char*, int pages) {
    // Runs after each commit in WAL mode, with the pages now in the log; an error returned here
    // would reach the committing statement.
    static_cast<SQLiteDatabase*>(self)->logPages_ = pages;
    return SQLITE_OK;
}

void SQLiteDatabase::takeCheckpointsOffCommits() {
    // The hook replaces the one behind automatic checkpoints.
    sqlite3_wal_hook(db_, &SQLiteDatabase::afterCommit, this);
}

void SQLiteDatabase::checkpoint() {
    int logged = 0, copied = 0;
    // Passive mode copies what it can without waiting for readers or writers. With 1000 pages
    // logged and 600 copied, 400 remain. Outside WAL mode both counts are -1 and the old value
    // stays.
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied) ==
            SQLITE_OK &&
        logged >= 0 && copied >= 0)
        logPages_ = logged - copied;
}

std::int64_t SQLiteDatabase::lastInsertId() const {
    return sqlite3_last_insert_rowid(db_);
}

std::int64_t SQLiteDatabase::changes() const {
    return sqlite3_changes64(db_);
}

std::optional<std::int64_t> SQLiteDatabase::dataVersion() {
    // The value changes when another connection commits, not on this one's own commits, so only
    // values read through the same connection compare.
    auto statement = prepare("PRAGMA data_version");
    if (!statement || !statement->step()) return std::nullopt;
    return statement->columnInt64(0);
}

std::optional<SQLiteStatement> SQLiteDatabase::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    // The length is passed because a view need not end in NUL. Empty or comment-only SQL succeeds
    // with a null statement, which counts as failure here.
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
            SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        return std::nullopt;
    }
    return SQLiteStatement(statement);
}

}  // namespace velmora
