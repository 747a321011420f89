#pragma once
// The history export file: a header line and one line per connection event, newest first,
// 13 comma-separated fields, UTF-8 without a byte-order mark, each line ended by a line feed.
// With hiding on, host names and addresses are written in a hidden form, in their own columns
// and wherever they appear in the reason.
//
// The writer streams: it hands the text to a sink in chunks, so an export holds the rows once
// and never the whole file beside them.
//
//   HistoryCSVWriter csv([&](std::string_view chunk) { return file.write(chunk); });
//   for (const HistoryEvent& e : events) csv.add(e, hide);
//   bool ok = csv.finish();

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/History.hpp"

namespace velmora {

inline constexpr std::string_view kHistoryCSVHeader =
    "time,app,direction,protocol,host,address,port,network,route,result,reason,bytes_in,"
    "bytes_out";

// "a.b.c.d" -> "*.c.d"; names of fewer than three labels stay as they are.
std::string redactHost(std::string_view host);
// "192.168.1.20" -> "192.168.x.x", "2001:db8:85a3::1" -> "2001:db8::x", anything else "x".
std::string redactAddress(std::string_view address);
// The reason with every host name and address in it (the event's own, a rule's domain or
// address) in its hidden form; the rest of the sentence is kept.
std::string redactReason(std::string_view reason, const HistoryEvent& event);

// Appends one field as the file writes it: bare, or between double quotes (inner quotes
// doubled) when it holds a comma, a double quote, a line feed or a carriage return. A field
// that a spreadsheet would run as a formula (it begins with = + - @, a tab or a carriage
// return) gets a leading single quote and is quoted.
void appendCSVField(std::string& out, std::string_view field);

// "2025-03-14T09:26:53Z": UTC, to the whole second.
std::string iso8601(Date date);

class HistoryCSVWriter {
  public:
    // Takes each chunk of text in order; false stops the export (a failed write).
    using Sink = std::function<bool(std::string_view)>;

    // Writes the header line first.
    explicit HistoryCSVWriter(Sink sink, std::size_t chunkSize = 64 * 1024);

    void add(const HistoryEvent& event, bool hideAddresses);
    // Hands over what is left; false when any chunk was refused.
    bool finish();

    std::size_t rows() const { return rows_; }
    // The most text held at once, for the benchmark's memory check.
    std::size_t peakBuffer() const { return peak_; }

  private:
    void flushIfFull();

    Sink sink_;
    std::size_t chunkSize_;
    std::string buffer_;
    std::size_t rows_ = 0;
    std::size_t peak_ = 0;
    bool ok_ = true;
};

// The whole file as one text, for tests and small exports.
std::string historyCSV(const std::vector<HistoryEvent>& events, bool hideAddresses);

}  // namespace velmora
