#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora {

enum class LogLevel { info, error, fault };
const char* logLevelName(LogLevel level);

// One argument of a log message: a whole number, a floating-point number or a text.
class LogArg {
  public:
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    LogArg(T value) : value_(static_cast<std::int64_t>(value)) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>, int> = 0>
    LogArg(T value) : value_(static_cast<std::uint64_t>(value)) {}
    LogArg(double value) : value_(value) {}
    LogArg(const char* value) : value_(std::string(value ? value : "(null)")) {}
    LogArg(std::string_view value) : value_(std::string(value)) {}
    LogArg(const std::string& value) : value_(value) {}

    // The argument as the conversion shows it; `flags` are printf flags, width, precision.
    std::string text(std::string_view flags, char conversion) const;

  private:
    std::variant<std::int64_t, std::uint64_t, double, std::string> value_;
};

// Formats an os_log-style message: "%{public}s" shows its argument, "%{private}s" prints
// "<private>", a text without a marker is private as on the platform, and numbers ("%ld",
// "%d", "%lu", "%f", ...) are public unless marked private. "%%" is a percent sign.
// Missing arguments print as "<missing>".
std::string formatLogMessage(std::string_view format, const std::vector<LogArg>& args);

struct LogRecord {
    LogLevel level;
    std::string subsystem;
    std::string category;
    std::string message;  // already formatted, private arguments redacted
};

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void write(const LogRecord& record) = 0;
};

// syslog(3) with the subsystem as ident and the category as the message's first word;
// with `alsoStderr` (the foreground service) every line goes to stderr as well.
class SystemLogSink final : public LogSink {
  public:
    SystemLogSink(std::string ident, bool alsoStderr);
    void write(const LogRecord& record) override;

  private:
    std::string ident_;  // syslog keeps the pointer
    bool alsoStderr_;
};

// Keeps every record, for tests.
class MemoryLogSink final : public LogSink {
  public:
    void write(const LogRecord& record) override;
    std::vector<LogRecord> records() const;
    // True when a record with this level and exact message was written.
    bool contains(LogLevel level, std::string_view message) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<LogRecord> records_;
};

class Logger {
  public:
    Logger(std::string subsystem, std::string category, std::shared_ptr<LogSink> sink);

    template <class... A>
    void info(std::string_view format, const A&... args) {
        log(LogLevel::info, format, {LogArg(args)...});
    }
    template <class... A>
    void error(std::string_view format, const A&... args) {
        log(LogLevel::error, format, {LogArg(args)...});
    }
    template <class... A>
    void fault(std::string_view format, const A&... args) {
        log(LogLevel::fault, format, {LogArg(args)...});
    }
    void log(LogLevel level, std::string_view format, std::vector<LogArg> args);

    // Replaces the sink and returns the previous one (tests put a MemoryLogSink in).
    std::shared_ptr<LogSink> setSink(std::shared_ptr<LogSink> sink);

  private:
    std::string subsystem_;
    std::string category_;
    mutable std::mutex mutex_;
    std::shared_ptr<LogSink> sink_;
};

inline constexpr const char* kExtensionLogSubsystem = "net.velmoravpn.firewall.filter";
inline constexpr const char* kExtensionLogCategory = "filter";

// The extension's one logger, made on first use, writing to syslog.
Logger& extensionLogger();

// Swaps a MemoryLogSink into the extension logger for the life of a test.
class ScopedLogCapture {
  public:
    ScopedLogCapture();
    ~ScopedLogCapture();
    MemoryLogSink& sink() { return *sink_; }

  private:
    std::shared_ptr<MemoryLogSink> sink_;
    std::shared_ptr<LogSink> previous_;
};

}  // namespace velmora
