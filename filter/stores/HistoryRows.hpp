#pragma once
// How connection records and DNS events become rows of the history database, and how the
// rows and totals of the four queries read back.

#include <string>

#include "filter/stores/HistoryTotalsCache.hpp"
#include "filter/stores/SQLite.hpp"
#include "model/ConnectionRecord.hpp"
#include "model/DNS.hpp"
#include "model/History.hpp"

namespace velmora {

inline constexpr const char* kSelectEvents =
    "SELECT id, ts, app_key, app_name, direction, proto, remote_addr, remote_host, remote_port,\n"
    "       scope, route, verdict, reason, bytes_in, bytes_out, duration, stage\n"
    "FROM events WHERE ";
// Byte sums use TOTAL (a floating-point sum) instead of SUM: SUM fails the whole query
// with "integer overflow" once the counts of a group pass the 64-bit limit.
inline constexpr const char* kSelectAppTotals =
    "SELECT app_key, MAX(app_name), COUNT(*), COUNT(DISTINCT COALESCE(remote_host, "
    "remote_addr)),\n"
    "       TOTAL(bytes_in), TOTAL(bytes_out), SUM(CASE WHEN verdict = 'blocked' THEN 1 ELSE 0 "
    "END), MIN(ts), MAX(ts)\n"
    "FROM events WHERE ";
inline constexpr const char* kSelectDestinations =
    "SELECT COALESCE(remote_host, remote_addr, 'Unknown') AS d, MAX(remote_addr), direction, "
    "COUNT(*),\n"
    "       SUM(CASE WHEN verdict = 'blocked' THEN 1 ELSE 0 END), TOTAL(bytes_in), "
    "TOTAL(bytes_out), MAX(ts), MAX(scope)\n"
    "FROM events WHERE ";
inline constexpr const char* kSelectDNSEvents =
    "SELECT ts, app_name, name, qtype, blocked, reason, category FROM dns_events WHERE ";

// Binds the 16 values of one events row at positions first to first + 15. The texts are read
// in place: the record must stay unchanged until the statement is reset and cleared.
void bindEventRow(SQLiteStatement& insert, const ConnectionRecord& record, int first = 1);
// Binds the 7 values of one DNS events row at positions first to first + 6, the same way.
void bindDNSEventRow(SQLiteStatement& insert, const DNSEvent& event, int first = 1);

// The values the totals read of a record written with id `id` (views into the record).
TotalsRow totalsRowOf(const ConnectionRecord& record, std::int64_t id);
// A TOTAL() sum as a byte count: negative reads as 0, and sums past the 64-bit range stay at
// its top instead of wrapping.
std::uint64_t summedBytes(double total);

HistoryEvent readHistoryEvent(const SQLiteStatement& row);
AppTotal readAppTotal(const SQLiteStatement& row);
DestinationTotal readDestinationTotal(const SQLiteStatement& row);
DNSEvent readDNSEvent(const SQLiteStatement& row);

// The search text with white space (spaces, tabs and other space characters, not line
// breaks) trimmed at both ends.
std::string trimmedSearch(const std::string& text);

}  // namespace velmora
