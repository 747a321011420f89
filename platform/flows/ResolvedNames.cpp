/*
 * Turns DNS replies into entries that map a process and an address to a name, and answers lookups
 * from them. learnReply() parses a reply and passes each address to learn(), which stores it and
 * evicts old entries; nameFor() only reads. Parsing needs no lock, while the map and its order
 * queue change together under one mutex. The caller supplies the time, so entries age by that
 * clock value alone.
 */
#include "platform/flows/ResolvedNames.hpp"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cctype>

namespace velmora {
namespace {

constexpr std::size_t kHeaderSize = 12;

/// Reads a (possibly compressed) name at `pos`; advances `pos` past it in the message.
bool readName(const Bytes& m, std::size_t& pos, std::string* out) {
    std::size_t at = pos;
    bool jumped = false;
    int hops = 0;
    std::string name;
    while (true) {
        if (at >= m.size()) return false;
        std::uint8_t len = m[at];
        if ((len & 0xc0) == 0xc0) {
            // Pointers can form a loop, so the name is rejected after 32 jumps.
            if (at + 1 >= m.size() || ++hops > 32) return false;
            // The low 6 bits and the next byte form an offset from the message start: 0xc0 0x0c
            // gives 12, the first byte after the header.
            std::size_t target = static_cast<std::size_t>(len & 0x3f) << 8 | m[at + 1];
            // Only the first jump sets pos: the record goes on after that pointer, wherever the
            // name's remaining labels lie.
            if (!jumped) pos = at + 2;
            jumped = true;
            at = target;
            continue;
        }
        if (len & 0xc0) return false;
        ++at;
        if (len == 0) break;
        if (at + len > m.size()) return false;
        if (!name.empty()) name.push_back('.');
        for (std::size_t i = 0; i < len; ++i)
            name.push_back(static_cast<char>(std::tolower(m[at + i])));
        at += len;
    }
    if (!jumped) pos = at;
    if (out) *out = std::move(name);
    return true;
}

// Does no bounds check; callers must make sure that at + 1 is inside the message.
std::uint16_t read16(const Bytes& m, std::size_t at) {
    return static_cast<std::uint16_t>(m[at] << 8 | m[at + 1]);
}

}  // namespace

std::optional<DNSAnswerAddresses> readAnswerAddresses(const Bytes& m) {
    if (m.size() < kHeaderSize) return std::nullopt;
    if (!(m[2] & 0x80)) return std::nullopt;  // a query, not a response
    if (read16(m, 4) != 1) return std::nullopt;
    std::size_t answers = read16(m, 6);
    std::size_t pos = kHeaderSize;
    DNSAnswerAddresses result;
    if (!readName(m, pos, &result.name) || pos + 4 > m.size()) return std::nullopt;
    pos += 4;
    for (std::size_t i = 0; i < answers; ++i) {
        // The record's own name is skipped, so an address reached through an alias is still filed
        // under the name in the question. The 10 bytes are type, class, time to live and data
        // length (2 + 2 + 4 + 2).
        if (!readName(m, pos, nullptr) || pos + 10 > m.size()) return std::nullopt;
        std::uint16_t type = read16(m, pos), klass = read16(m, pos + 2);
        std::size_t length = read16(m, pos + 8);
        pos += 10;
        // A record cut short rejects the whole reply, including addresses already read.
        if (pos + length > m.size()) return std::nullopt;
        char text[INET6_ADDRSTRLEN] = {};
        if (klass == 1 && type == 1 && length == 4 &&
            inet_ntop(AF_INET, &m[pos], text, sizeof text))
            result.addresses.emplace_back(text);
        if (klass == 1 && type == 28 && length == 16 &&
            inet_ntop(AF_INET6, &m[pos], text, sizeof text))
            result.addresses.emplace_back(text);
        pos += length;
    }
    return result;
}

// A capacity of 0 becomes 1, as learn() would otherwise evict each entry it had just stored.
ResolvedNames::ResolvedNames(std::chrono::seconds window, std::size_t capacity)
    : window_(window), capacity_(capacity == 0 ? 1 : capacity) {}

void ResolvedNames::learnReply(int pid, const Bytes& reply, Clock::time_point now) {
    std::optional<DNSAnswerAddresses> answer = readAnswerAddresses(reply);
    if (!answer || answer->name.empty()) return;
    for (const std::string& address : answer->addresses) learn(pid, address, answer->name, now);
}

void ResolvedNames::learn(int pid, const std::string& address, const std::string& name,
                          Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Key key{pid, address};
    entries_[key] = Entry{name, now};
    order_.emplace_back(key, now);
    // With capacity 2, learning A, B, A again and then C makes three entries. The first A in the
    // queue is stale and only leaves the queue; B matches its entry and is evicted, so A and C
    // remain.
    while (entries_.size() > capacity_ && !order_.empty()) {
        auto [oldKey, at] = order_.front();
        order_.pop_front();
        auto it = entries_.find(oldKey);
        // Only the newest sighting of a key counts; older queue entries are stale.
        if (it != entries_.end() && it->second.learnedAt == at) entries_.erase(it);
    }
    // Keep the order queue from growing without bound when keys are refreshed often.
    if (order_.size() > 2 * capacity_) {
        std::deque<std::pair<Key, Clock::time_point>> fresh;
        for (auto& item : order_) {
            auto it = entries_.find(item.first);
            if (it != entries_.end() && it->second.learnedAt == item.second) fresh.push_back(item);
        }
        order_.swap(fresh);
    }
}

std::optional<std::string> ResolvedNames::nameFor(int pid, const std::string& address,
                                                  Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(Key{pid, address});
    // An entry exactly as old as the window still counts. Expired ones stay in the map until
    // learn() evicts or refreshes them.
    if (it == entries_.end() || now - it->second.learnedAt > window_) return std::nullopt;
    return it->second.name;
}

}  // namespace velmora
