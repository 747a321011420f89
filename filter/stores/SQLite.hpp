#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

// A prepared statement. Every value travels as a bound parameter (positions from 1);
// text is copied by SQLite when it is bound. Finalized when destroyed.
class SQLiteStatement {
  public:
    explicit SQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;
    ~SQLiteStatement();

    void bindDouble(int position, double value);
    void bindInt(int position, std::int32_t value);
    void bindInt64(int position, std::int64_t value);
    void bindText(int position, std::string_view value);
    void bindNull(int position);
    void bindText(int position, const std::optional<std::string>& value);  // NULL when absent
    // Text SQLite reads in place instead of copying: it must stay unchanged until the
    // statement is reset with its bindings cleared.
    void bindTextInPlace(int position, std::string_view value);
    void bindTextInPlace(int position, const std::optional<std::string>& value);

    // One step: true while a row is there, false when done or on failure.
    bool step();
    // The raw result code of the last step (SQLITE_ROW, SQLITE_DONE, an error).
    int lastResult() const { return lastResult_; }
    // True when the last step ran to the end of the rows (not stopped by a failure).
    bool isDone() const;
    void reset();
    void clearBindings();

    bool columnIsNull(int column) const;
    std::optional<std::string> columnText(int column) const;  // absent when NULL
    // The text without a copy, valid until the next step; absent when NULL.
    std::optional<std::string_view> columnView(int column) const;
    std::int32_t columnInt(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;

  private:
    sqlite3_stmt* statement_;
    int lastResult_ = 0;
};

// One database connection, closed when destroyed.
class SQLiteDatabase {
  public:
    // Opens read-write, created when missing, for use from one thread at a time (the
    // caller serialises its calls); absent on failure. Neither open follows a symbolic
    // link anywhere in the path.
    static std::unique_ptr<SQLiteDatabase> open(const std::string& path);
    // Opens an existing database for reading only, for one thread at a time (no mutex of
    // its own); absent on failure.
    static std::unique_ptr<SQLiteDatabase> openForReading(const std::string& path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // True when the file is a database whose schema can be read (opening succeeds on any
    // file: a damaged one shows only when it is first read).
    bool readable();
    // Runs SQL that needs no parameters; true on success.
    bool execute(const std::string& sql);
    std::optional<SQLiteStatement> prepare(std::string_view sql);
    // The rowid of the latest row inserted on this connection.
    std::int64_t lastInsertId() const;
    // Rows changed by the latest statement that finished on this connection.
    std::int64_t changes() const;
    // A number that changes whenever another connection commits to the database.
    std::optional<std::int64_t> dataVersion();

    // Write-ahead-log checkpoints taken out of commits: no commit copies the log back into
    // the database any more, the owner calls checkpoint() on its own schedule instead.
    void takeCheckpointsOffCommits();
    // Pages in the write-ahead log after the latest commit, as far as it is known.
    int logPages() const { return logPages_; }
    // A passive checkpoint: copies what no reader still needs and never waits for one.
    void checkpoint();

  private:
    static std::unique_ptr<SQLiteDatabase> open(const std::string& path, int flags);
    static int afterCommit(void* self, sqlite3*, const char*, int pages);
    explicit SQLiteDatabase(sqlite3* db) : db_(db) {}
    sqlite3* db_;
    int logPages_ = 0;
};

}  // namespace velmora
