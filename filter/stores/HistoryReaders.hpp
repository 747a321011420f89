#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filter/stores/SQLite.hpp"
#include "platform/base/Dispatch.hpp"

namespace velmora {

// Read-only connections to the history database that run the parts of one query side by
// side. WAL lets them read while the store's own connection is idle; the store calls run()
// from its queue, so no write of its own can commit while the parts are running, and all
// of them read the same rows.
class HistoryReaders {
  public:
    // One part of a query, run on a connection of its own; false when its statement failed.
    using Part = std::function<bool(SQLiteDatabase&)>;

    HistoryReaders(std::string path, Queue& pool);
    ~HistoryReaders();
    HistoryReaders(const HistoryReaders&) = delete;
    HistoryReaders& operator=(const HistoryReaders&) = delete;

    // Runs every part and returns once all have run: true when the connections opened and
    // every part succeeded. The pool takes parts as it has threads free; the calling thread
    // runs every part not yet taken, so a busy pool (or one that runs nothing until a test
    // steps it) only makes the query slower, never stuck.
    bool run(std::vector<Part> parts);

  private:
    std::string path_;
    Queue& pool_;
    std::vector<std::unique_ptr<SQLiteDatabase>> connections_;
};

}  // namespace velmora
