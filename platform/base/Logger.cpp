/*
 * Turns a format and typed arguments into one finished message, with private values already
 * replaced, and passes it to whichever sink the logger holds. Logger::log() formats first, then
 * takes its own reference to the sink and writes through it, so sinks see only finished text. The
 * sink can be swapped at run time, which is how ScopedLogCapture diverts the shared extension
 * logger into memory and later puts the earlier sink back.
 */
#include "platform/base/Logger.hpp"

#include <syslog.h>

#include <cstdio>
#include <iostream>

namespace velmora {

const char* logLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::info:
            return "info";
        case LogLevel::error:
            return "error";
        case LogLevel::fault:
            return "fault";
    }
    return "info";
}

namespace {
// The spec is built at run time, so the caller must pass the exact type it names. Output beyond
// 127 characters is cut off.
template <class T>
std::string printed(const std::string& spec, T value) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
    return buffer;
}

bool isFloatConversion(char c) {
    return std::string_view("fFeEgGaA").find(c) != std::string_view::npos;
}
}  // namespace

// Rebuilds a printf spec from the stored type, so a wrong letter in the format cannot misread the
// value. A double under "%d" prints with "%g", a signed 3 under "%f" becomes 3.000000, and an
// unsigned 255 under "%x" goes through "%llx" to give "ff". Text is returned whole, without width
// or precision.
std::string LogArg::text(std::string_view flags, char conversion) const {
    if (const auto* text = std::get_if<std::string>(&value_)) return *text;
    // `flags` holds only printf flags, width and precision; the length comes from the value.
    const bool real = std::holds_alternative<double>(value_);
    const bool asFloat = isFloatConversion(conversion);
    std::string spec;
    spec.reserve(flags.size() + 4);
    spec.push_back('%');
    spec.append(flags);
    if (asFloat || real) {
        spec.push_back(asFloat ? conversion : 'g');
    } else {
        spec.append("ll");
        const bool hex = conversion == 'x' || conversion == 'X';
        spec.push_back(hex ? conversion : std::holds_alternative<std::int64_t>(value_) ? 'd' : 'u');
    }
    if (const auto* number = std::get_if<double>(&value_)) return printed(spec, *number);
    if (const auto* whole = std::get_if<std::int64_t>(&value_)) {
        return asFloat ? printed(spec, double(*whole))
                       : printed(spec, static_cast<long long>(*whole));
    }
    auto whole = std::get<std::uint64_t>(value_);
    return asFloat ? printed(spec, double(whole))
                   : printed(spec, static_cast<unsigned long long>(whole));
}

// Walks the format once, with `next` pointing at the argument for the coming conversion.
// "%{public}s took %ld ms" with "scan" and 12 gives "scan took 12 ms"; without the marker it
// starts with "<private>".
std::string formatLogMessage(std::string_view format, const std::vector<LogArg>& args) {
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        enum class Privacy { unmarked, shown, hidden } privacy = Privacy::unmarked;
        // j is at most format.size(), where substr() yields an empty view instead of throwing.
        if (format.substr(j, 8) == "{public}") {
            privacy = Privacy::shown;
            j += 8;
        } else if (format.substr(j, 9) == "{private}") {
            privacy = Privacy::hidden;
            j += 9;
        }
        std::string flags;
        while (j < format.size() &&
               std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos) {
            flags += format[j++];
        }
        // Length modifiers carry no meaning: each argument knows its own width.
        while (j < format.size() &&
               std::string_view("lhqjzt").find(format[j]) != std::string_view::npos) {
            ++j;
        }
        if (j >= format.size()) {  // a lone trailing "%..." is kept as written
            out.append(format.substr(i));
            break;
        }
        char conversion = format[j];
        bool isText = conversion == 's' || conversion == '@';
        // Tested before privacy, so a private conversion without an argument also prints
        // "<missing>".
        if (next >= args.size()) {
            out += "<missing>";
        } else if (privacy == Privacy::hidden || (isText && privacy == Privacy::unmarked)) {
            out += "<private>";
        } else {
            out += args[next].text(flags, conversion);
        }
        // Hidden arguments are consumed too, which keeps the later ones matched to their
        // conversions.
        ++next;
        i = j;
    }
    return out;
}

SystemLogSink::SystemLogSink(std::string ident, bool alsoStderr)
    : ident_(std::move(ident)), alsoStderr_(alsoStderr) {
    // openlog() sets state for the whole process, so the sink made last decides the ident of them
    // all.
    openlog(ident_.c_str(), LOG_PID, LOG_DAEMON);
}

void SystemLogSink::write(const LogRecord& record) {
    int priority = record.level == LogLevel::info    ? LOG_INFO
                   : record.level == LogLevel::error ? LOG_ERR
                                                     : LOG_CRIT;
    // The message goes in as an argument, never as the format, because it may contain percent
    // signs.
    syslog(priority, "%s %s", record.category.c_str(), record.message.c_str());
    if (alsoStderr_) {
        std::fprintf(stderr, "%s %s [%s] %s\n", record.subsystem.c_str(), record.category.c_str(),
                     logLevelName(record.level), record.message.c_str());
    }
}

void MemoryLogSink::write(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    records_.push_back(record);
}

// Returns a copy, so the caller can walk it while other threads keep writing.
std::vector<LogRecord> MemoryLogSink::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

bool MemoryLogSink::contains(LogLevel level, std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& record : records_) {
        if (record.level == level && record.message == message) return true;
    }
    return false;
}

void MemoryLogSink::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
}

Logger::Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), sink_(std::move(sink)) {}

void Logger::log(LogLevel level, std::string_view format, std::vector<LogArg> args) {
    LogRecord record{level, subsystem_, category_, formatLogMessage(format, args)};
    // The reference taken under the lock keeps the sink alive if setSink() replaces it meanwhile,
    // and a slow write does not hold the lock. A record may therefore still reach the old sink
    // just after a swap. A null sink drops the record.
    std::shared_ptr<LogSink> sink;
    {
        std::lock_guard lock(mutex_);
        sink = sink_;
    }
    if (sink) sink->write(record);
}

std::shared_ptr<LogSink> Logger::setSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(mutex_);
    std::swap(sink, sink_);
    return sink;
}

Logger& extensionLogger() {
    static Logger logger(kExtensionLogSubsystem, kExtensionLogCategory,
                         std::make_shared<SystemLogSink>(kExtensionLogSubsystem, false));
    return logger;
}

ScopedLogCapture::ScopedLogCapture() : sink_(std::make_shared<MemoryLogSink>()) {
    previous_ = extensionLogger().setSink(sink_);
}

// Restores what was there at construction, so nested captures must end in reverse order.
ScopedLogCapture::~ScopedLogCapture() {
    extensionLogger().setSink(previous_);
}

}  // namespace velmora
