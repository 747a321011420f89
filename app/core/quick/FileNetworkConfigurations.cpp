/*
 * Answers loads at once from a fresh read of the configuration file, while saves and removals
 * become partial changes in a queue. The front entry is the one being written, either in this
 * process or by a helper process fed through its standard input. finished() takes that entry off,
 * reports its result and goes on to the next, so each started write has to reach it exactly once.
 * The queue has no lock, so calls belong on the object's own thread.
 */
#include "app/core/quick/FileNetworkConfigurations.hpp"

#include <QProcess>
#include <memory>

#include "app/core/ServiceExtensionManager.hpp"
#include "platform/base/ProcessEnvironment.hpp"

#ifndef VELMORA_CONFIGURE_HELPER
#define VELMORA_CONFIGURE_HELPER "/usr/local/libexec/velmora-configure"
#endif

namespace velmora {
namespace {

// pkexec's own exit statuses: the dialog was dismissed, or the user is not authorised.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

constexpr const char* kNotAuthorisedMessage = "The change wasn't authorised.";
constexpr const char* kNotSavedMessage = "The firewall's configuration couldn't be saved.";

ConfigurationError otherError(std::string message) {
    return {ConfigurationError::Domain::other, 1, std::move(message)};
}

// Sets only the filter's two fields; the DNS proxy's stay as a newly made change has them.
ServiceConfigurationChange filterChange(bool installed, bool enabled) {
    ServiceConfigurationChange change;
    change.contentFilterInstalled = installed;
    change.contentFilterEnabled = enabled;
    return change;
}

ServiceConfigurationChange dnsProxyChange(bool installed, bool enabled) {
    ServiceConfigurationChange change;
    change.dnsProxyInstalled = installed;
    change.dnsProxyEnabled = enabled;
    return change;
}

// The helper's last line on its error output, without its name.
std::string helperMessage(const QByteArray& errors) {
    // Trimmed first, since a closing newline would make the last section empty.
    // "note\nvelmora-configure: disk full\n" becomes "disk full"; output with nothing left gets
    // the general message.
    QString text = QString::fromUtf8(errors).trimmed();
    text = text.section(QLatin1Char('\n'), -1);
    const QString prefix = QStringLiteral("velmora-configure: ");
    if (text.startsWith(prefix)) text = text.mid(prefix.size());
    if (text.isEmpty()) return kNotSavedMessage;
    return text.toStdString();
}

}  // namespace

ConfigurationFileOptions linuxConfigurationFileOptions() {
    ConfigurationFileOptions options;
    options.directory = serviceConfigurationDirectory();
    if (!environmentValue("VELMORA_RUNTIME_DIR")) {
        options.helperCommand = {QStringLiteral("pkexec"),
                                 QStringLiteral(VELMORA_CONFIGURE_HELPER)};
    }
    return options;
}

FileNetworkConfigurations::FileNetworkConfigurations(ConfigurationFileOptions options,
                                                     QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

// Only an invalid file gives an error, and `configuration` is then left untouched.
std::optional<ConfigurationError> FileNetworkConfigurations::read(
    ServiceConfiguration& configuration) const {
    auto read = readServiceConfiguration(serviceConfigurationPath(options_.directory));
    if (read.outcome == ServiceConfigurationRead::Outcome::invalid) return otherError(read.error);
    configuration = read.configuration;  // a missing file: nothing installed
    return std::nullopt;
}

void FileNetworkConfigurations::loadFilter(FilterLoaded done) {
    ServiceConfiguration file;
    if (auto error = read(file)) return done({}, error);
    FilterConfiguration configuration;
    if (file.contentFilterInstalled) {
        // The file keeps only the facts; the provider is always the service's own.
        configuration.providerConfiguration = FilterProviderConfiguration{
            true, false, kFilterExtensionIdentifier, kFilterOrganization};
        configuration.localizedDescription = kFilterConfigurationDescription;
    }
    // Copied whether or not a provider is installed, so the caller gets the flag as the file has
    // it.
    configuration.enabled = file.contentFilterEnabled;
    done(configuration, std::nullopt);
}

void FileNetworkConfigurations::loadDNSProxy(DNSProxyLoaded done) {
    ServiceConfiguration file;
    if (auto error = read(file)) return done({}, error);
    DNSProxyConfiguration configuration;
    if (file.dnsProxyInstalled) {
        configuration.providerProtocol = DNSProxyProviderProtocol{kFilterExtensionIdentifier};
        configuration.localizedDescription = kDNSProxyConfigurationDescription;
    }
    configuration.enabled = file.dnsProxyEnabled;
    done(configuration, std::nullopt);
}

void FileNetworkConfigurations::saveFilter(FilterConfiguration configuration, Done done) {
    // Only the presence of a provider is written, as the installed flag. Its details are dropped
    // here, and loadFilter() fills them in again from the constants.
    write(filterChange(configuration.providerConfiguration.has_value(), configuration.enabled),
          std::move(done));
}

void FileNetworkConfigurations::removeFilter(Done done) {
    write(filterChange(false, false), std::move(done));
}

void FileNetworkConfigurations::saveDNSProxy(DNSProxyConfiguration configuration, Done done) {
    // As with the filter, the protocol's presence alone stands for "installed".
    write(dnsProxyChange(configuration.providerProtocol.has_value(), configuration.enabled),
          std::move(done));
}

void FileNetworkConfigurations::removeDNSProxy(Done done) {
    write(dnsProxyChange(false, false), std::move(done));
}

void FileNetworkConfigurations::write(ServiceConfigurationChange change, Done done) {
    changes_.push_back({change, std::move(done)});
    // A size of one after the push means that nothing was being written. With a write under way
    // the size is at least two, and finished() gets to this change later.
    if (changes_.size() == 1) writeNext();
}

void FileNetworkConfigurations::writeNext() {
    if (changes_.empty()) return;
    if (options_.helperCommand.isEmpty()) {
        writeDirectly(changes_.front());
    } else {
        writeThroughHelper(changes_.front());
    }
}

void FileNetworkConfigurations::finished(std::optional<ConfigurationError> error) {
    // Moved out first, because pop_front() destroys the entry and its callback is still to be
    // called.
    Change change = std::move(changes_.front());
    changes_.pop_front();
    if (change.done) change.done(error);
    writeNext();
}

// Works synchronously: a change that finds the queue empty has its `done` called before the save
// or removal returns. `change` refers to the queue's front, which finished() removes, so it must
// not be read after that call.
void FileNetworkConfigurations::writeDirectly(const Change& change) {
    std::string error =
        changeServiceConfiguration(serviceConfigurationPath(options_.directory), change.change);
    finished(error.empty() ? std::nullopt : std::optional(otherError(error)));
}

void FileNetworkConfigurations::writeThroughHelper(const Change& change) {
    auto* process = new QProcess(this);
    // Encoded now and captured by value, as the process starts later.
    auto input = QByteArray::fromStdString(encodeServiceConfigurationChange(change.change));
    connect(process, &QProcess::started, process, [process, input] {
        process->write(input);
        // The channel closes once the written data is out; a helper that reads to the end of its
        // input would otherwise keep waiting.
        process->closeWriteChannel();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A program that can't be started never emits finished, so this is its only report. A
        // crash emits both signals, and answering both would take a second entry off the queue.
        if (error != QProcess::FailedToStart) return;  // the others end in finished
        process->deleteLater();
        finished(otherError("The authorisation program couldn't be started."));
    });
    connect(process, &QProcess::finished, this,
            [this, process](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                // The exit code means nothing after a crash, so the exit status is judged first.
                if (status != QProcess::NormalExit) return finished(otherError(kNotSavedMessage));
                if (exitCode == 0) return finished(std::nullopt);
                if (exitCode == kPkexecDismissed || exitCode == kPkexecNotAuthorised) {
                    return finished(ConfigurationError{ConfigurationError::Domain::configuration,
                                                       kConfigurationPermissionDenied,
                                                       kNotAuthorisedMessage});
                }
                finished(otherError(helperMessage(process->readAllStandardError())));
            });
    QStringList arguments = options_.helperCommand;
    // takeFirst() needs a non-empty list, which writeNext() has checked. With the installed
    // options this leaves pkexec as the program and the helper's path as its one argument.
    const QString program = arguments.takeFirst();
    // Started last, so the handlers are connected before any failure can be reported.
    process->start(program, arguments);
}

}  // namespace velmora
