/*
 * Turns connection events into CSV text and, when hiding is on, shortens the host names and
 * addresses in it. HistoryCSVWriter::add appends one row to a buffer, with text passing through
 * appendCSVField and numbers written bare; once the buffer reaches the chunk size it goes to the
 * sink, and finish sends the rest. Hiding works in layers: redactReason cuts a sentence into
 * tokens, redactToken compares them with the event's own host and address or judges them by shape,
 * and redactHost or redactAddress builds the hidden form. A refused chunk is remembered and
 * reported by finish, so finish has to be the last call.
 */
#include "app/screens/history-settings/HistoryCSV.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace velmora {

namespace {

// The parts are views into `text` and last only as long as its characters. With keepEmpty there is
// one part more than there are separators, so an empty text gives one empty part; without it
// "a..b" gives two parts and an empty text none.
std::vector<std::string_view> split(std::string_view text, char separator, bool keepEmpty) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        std::string_view part =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (keepEmpty || !part.empty()) parts.push_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The characters a host name, an address or a rule's domain pattern is made of.
bool isTokenChar(char c) {
    return isDigit(c) || isLetter(c) || c == '.' || c == ':' || c == '-' || c == '_' || c == '*';
}

bool isIPv4(std::string_view text) {
    // Empty parts are kept so that "1.2.3." splits into four and then fails on the empty last one,
    // instead of being miscounted.
    auto parts = split(text, '.', true);
    if (parts.size() != 4) return false;
    return std::all_of(parts.begin(), parts.end(), [](std::string_view p) {
        return !p.empty() && p.size() <= 3 && std::all_of(p.begin(), p.end(), isDigit);
    });
}

// Eight groups, or fewer with "::"; a time of day ("09:26:53") is neither.
bool isIPv6(std::string_view text) {
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons < 2 || (colons != 7 && text.find("::") == text.npos)) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return isHex(c) || c == ':' || c == '.'; });
}

// A name or address without a port: its hidden form, or the text unchanged when it is neither.
std::string redactPlainToken(std::string_view token) {
    if (isIPv6(token) || isIPv4(token)) return redactAddress(token);
    // A dot alone does not make a name: "1.5" has no letter and stays, while "cdn.example.com"
    // goes to redactHost.
    const bool named =
        token.find('.') != token.npos && std::any_of(token.begin(), token.end(), isLetter);
    if (named) return redactHost(token);
    return std::string(token);
}

std::string redactToken(std::string_view token, const HistoryEvent& event) {
    // The event's own values are matched first, as exact text, so that they get the same hidden
    // form here as in their columns, whatever shape they have.
    if (event.remoteHost && !event.remoteHost->empty() && token == *event.remoteHost)
        return redactHost(token);
    if (event.remoteAddress && !event.remoteAddress->empty() && token == *event.remoteAddress)
        return redactAddress(token);
    const auto colon = token.find(':');
    if (colon != token.npos && token.find(':', colon + 1) == token.npos) {
        // host:port or address:port; the port stays.
        std::string_view port = token.substr(colon + 1);
        if (!port.empty() && std::all_of(port.begin(), port.end(), isDigit))
            return redactPlainToken(token.substr(0, colon)) + std::string(token.substr(colon));
        return std::string(token);
    }
    return redactPlainToken(token);
}

template <class Int>
void appendNumber(std::string& out, Int value) {
    // A 64-bit integer needs at most 20 characters, sign included, so to_chars cannot run out of
    // room and its error code is not read.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Holds for 0 to 99 only; a larger value would push the tens character past '9'.
void appendTwo(std::string& out, unsigned value) {
    out.push_back(static_cast<char>('0' + value / 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

std::string redactHost(std::string_view host) {
    // Empty labels are dropped, so a closing dot does not count as a label: "a.b.c." and "a.b.c"
    // both give "*.b.c".
    auto labels = split(host, '.', false);
    if (labels.size() < 3) return std::string(host);
    std::string out = "*.";
    out += labels[labels.size() - 2];
    out += '.';
    out += labels.back();
    return out;
}

std::string redactAddress(std::string_view address) {
    if (address.find(':') != address.npos) {
        auto groups = split(address, ':', true);
        std::string out(groups[0]);
        if (groups.size() > 1) {
            out += ':';
            out += groups[1];
        }
        return out + "::x";
    }
    auto parts = split(address, '.', false);
    // Text of an unknown shape, the empty text included, becomes "x" instead of being returned
    // unchanged as redactHost does with short names.
    if (parts.size() != 4) return "x";
    return std::string(parts[0]) + "." + std::string(parts[1]) + ".x.x";
}

std::string redactReason(std::string_view reason, const HistoryEvent& event) {
    std::string out;
    out.reserve(reason.size());
    std::size_t i = 0;
    while (i < reason.size()) {
        if (!isTokenChar(reason[i])) {
            out.push_back(reason[i++]);
            continue;
        }
        std::size_t end = i;
        while (end < reason.size() && isTokenChar(reason[end])) ++end;
        // A full stop or a colon after a name ends the sentence or clause; it is not part of
        // the name ("::" is, as the end of an IPv6 prefix).
        std::size_t last = end;
        while (last > i && reason[last - 1] == '.') --last;
        if (last > i + 1 && reason[last - 1] == ':' && reason[last - 2] != ':') --last;
        const std::string_view token = reason.substr(i, last - i);
        // Plain words hold neither a dot nor a colon: no name or address to hide.
        if (token.find_first_of(".:") == token.npos) {
            out.append(token);
        } else {
            out += redactToken(token, event);
        }
        // The trimmed punctuation goes back after the hidden form, so "cdn.example.com." ends up
        // as "*.example.com."
        out.append(reason.substr(last, end - last));
        i = end;
    }
    return out;
}

void appendCSVField(std::string& out, std::string_view field) {
    const bool formula =
        !field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' ||
                           field[0] == '@' || field[0] == '\t' || field[0] == '\r');
    const bool quoted = formula || field.find_first_of(",\"\n\r") != field.npos;
    if (!quoted) {
        out.append(field);
        return;
    }
    out.push_back('"');
    if (formula) out.push_back('\'');
    // The field =1,"a" comes out as "'=1,""a""": an opening quote, the single quote, the text with
    // its inner quotes doubled, and a closing quote.
    for (char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string iso8601(Date date) {
    // Rounds down, not toward zero, so half a second before 1970 is -1 and prints as
    // 1969-12-31T23:59:59Z.
    const auto total = static_cast<std::int64_t>(std::floor(date.secondsSince1970));
    std::int64_t days = total / 86400;
    std::int64_t secs = total % 86400;
    // Integer division rounds toward zero and leaves a negative remainder before 1970: -1 gives
    // day 0 and -1 seconds, which is moved to day -1 and 86399 seconds.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // The civil date of a day count (proleptic Gregorian calendar).
    const std::int64_t z = days + 719468;
    // Years are counted from 1 March so that the leap day falls last, in eras of 400 years or
    // 146097 days. For 2025-03-14 `days` is 20161 and z 739629, so era is 5, doe 9144, yoe 25, doy
    // 13 and mp 0, which gives day 14 and month 3. January and February come out as mp 10 and 11
    // and belong to the next calendar year, hence the increment of `year`.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) ++year;

    std::string out;
    out.reserve(20);
    if (year < 0) {
        out.push_back('-');
        year = -year;
    }
    std::string y = std::to_string(year);
    if (y.size() < 4) out.append(4 - y.size(), '0');
    out += y;
    out.push_back('-');
    appendTwo(out, month);
    out.push_back('-');
    appendTwo(out, day);
    out.push_back('T');
    appendTwo(out, static_cast<unsigned>(secs / 3600));
    out.push_back(':');
    appendTwo(out, static_cast<unsigned>(secs / 60 % 60));
    out.push_back(':');
    appendTwo(out, static_cast<unsigned>(secs % 60));
    out.push_back('Z');
    return out;
}

HistoryCSVWriter::HistoryCSVWriter(Sink sink, std::size_t chunkSize)
    : sink_(std::move(sink)), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {
    // The size is checked only after a whole row, so the extra space takes the row that crosses
    // the limit. The header waits in the buffer and leaves with the first chunk.
    buffer_.reserve(chunkSize_ + 1024);
    buffer_.append(kHistoryCSVHeader);
    buffer_.push_back('\n');
}

void HistoryCSVWriter::add(const HistoryEvent& e, bool hide) {
    const auto field = [this](std::string_view text) {
        appendCSVField(buffer_, text);
        buffer_.push_back(',');
    };
    const auto optionalText = [](const std::optional<std::string>& text) -> std::string_view {
        return text ? std::string_view(*text) : std::string_view();
    };
    field(iso8601(e.time));
    field(e.appName);
    field(toString(e.direction));
    field(toString(e.proto));
    std::string_view host = optionalText(e.remoteHost);
    std::string_view address = optionalText(e.remoteAddress);
    if (hide && !host.empty()) {
        field(redactHost(host));
    } else {
        field(host);
    }
    // An empty address must skip redactAddress, which would turn it into "x" and make a missing
    // address look like a hidden one.
    if (hide && !address.empty()) {
        field(redactAddress(address));
    } else {
        field(address);
    }
    if (e.remotePort) appendNumber(buffer_, *e.remotePort);
    buffer_.push_back(',');
    field(toString(e.scope));
    field(toString(e.route));
    field(toString(e.verdict));
    if (hide) {
        field(redactReason(e.reason, e));
    } else {
        field(e.reason);
    }
    appendNumber(buffer_, e.bytesIn);
    buffer_.push_back(',');
    appendNumber(buffer_, e.bytesOut);
    buffer_.push_back('\n');
    // Counts the rows added, not those the sink accepted, so the number describes the file only
    // after finish has returned true.
    ++rows_;
    flushIfFull();
}

void HistoryCSVWriter::flushIfFull() {
    peak_ = std::max(peak_, buffer_.size());
    if (buffer_.size() < chunkSize_) return;
    // After a refusal the sink is not called again, but the buffer is still emptied, so later rows
    // do not pile up in memory.
    if (ok_ && !sink_(buffer_)) ok_ = false;
    buffer_.clear();
}

bool HistoryCSVWriter::finish() {
    peak_ = std::max(peak_, buffer_.size());
    // An export without events still writes its header here.
    if (ok_ && !buffer_.empty() && !sink_(buffer_)) ok_ = false;
    buffer_.clear();
    return ok_;
}

std::string historyCSV(const std::vector<HistoryEvent>& events, bool hideAddresses) {
    std::string out;
    HistoryCSVWriter writer([&out](std::string_view chunk) {
        out.append(chunk);
        return true;
    });
    for (const HistoryEvent& e : events) writer.add(e, hideAddresses);
    writer.finish();
    return out;
}

}  // namespace velmora
