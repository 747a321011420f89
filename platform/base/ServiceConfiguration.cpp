/*
 * Converts the service's settings to and from JSON and reads and replaces the file that holds
 * them. One table ties each JSON key to its member in a change and in a full configuration;
 * applying, parsing and encoding all go through it, so they agree on the keys. A read parses the
 * file's text into a change and lays that over an all-false configuration. Changing the file
 * starts with the same read, then writes the whole result back.
 */
#include "platform/base/ServiceConfiguration.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/base/Files.hpp"
#include "platform/base/ProcessEnvironment.hpp"

namespace velmora {
namespace {

// The file is tiny; anything larger is not ours.
constexpr std::size_t kMaximumSize = 4096;

struct Field {
    const char* key;
    std::optional<bool> ServiceConfigurationChange::*change;
    bool ServiceConfiguration::*value;
};

// The row order is the key order in the encoded text, since ordered_json keeps insertion order. A
// setting without a row is refused by the parser, skipped by appliedTo and left out of both
// encodings.
constexpr Field kFields[] = {
    {kContentFilterInstalledKey, &ServiceConfigurationChange::contentFilterInstalled,
     &ServiceConfiguration::contentFilterInstalled},
    {kContentFilterEnabledKey, &ServiceConfigurationChange::contentFilterEnabled,
     &ServiceConfiguration::contentFilterEnabled},
    {kDNSProxyInstalledKey, &ServiceConfigurationChange::dnsProxyInstalled,
     &ServiceConfiguration::dnsProxyInstalled},
    {kDNSProxyEnabledKey, &ServiceConfigurationChange::dnsProxyEnabled,
     &ServiceConfiguration::dnsProxyEnabled},
};

const Field* fieldNamed(const std::string& key) {
    for (const Field& field : kFields) {
        if (key == field.key) return &field;
    }
    return nullptr;
}

}  // namespace

ServiceConfiguration ServiceConfigurationChange::appliedTo(
    ServiceConfiguration configuration) const {
    for (const Field& field : kFields) {
        // Tests whether the optional holds a value, not whether that value is true, so a change
        // can switch something off: contentFilterEnabled = false over {true, true, false, false}
        // gives {true, false, false, false}.
        if (const auto& value = this->*field.change) configuration.*field.value = *value;
    }
    return configuration;
}

std::optional<ServiceConfigurationChange> parseServiceConfigurationChange(std::string_view text,
                                                                          std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<ServiceConfigurationChange> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (text.size() > kMaximumSize) return refuse("the configuration is too large");
    // The false argument turns parse exceptions off; malformed text comes back as a discarded
    // value, tested next.
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) return refuse("the configuration is not JSON");
    if (!json.is_object()) return refuse("the configuration is not a JSON object");
    ServiceConfigurationChange change;
    // The first bad entry refuses the whole text, so no partial change gets out. An empty object
    // passes and yields a change that sets nothing.
    for (const auto& [key, value] : json.items()) {
        const Field* field = fieldNamed(key);
        if (!field) return refuse("unknown key \"" + key + "\"");
        // Must precede get<bool>(), which throws on another type; 1 and "true" are both refused
        // here.
        if (!value.is_boolean()) return refuse("\"" + key + "\" is not true or false");
        change.*field->change = value.get<bool>();
    }
    return change;
}

std::string encodeServiceConfiguration(const ServiceConfiguration& configuration) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const Field& field : kFields) json[field.key] = configuration.*field.value;
    return json.dump(2) + "\n";
}

std::string encodeServiceConfigurationChange(const ServiceConfigurationChange& change) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const Field& field : kFields) {
        // A value of false is still written, while an unset one is left out: only dnsProxyEnabled
        // = false gives {"dnsProxyEnabled":false}, and an empty change gives {}.
        if (const auto& value = change.*field.change) json[field.key] = *value;
    }
    return json.dump();
}

std::string serviceConfigurationDirectory() {
    // The same setting as the control socket's, so a development run keeps both together.
    return environmentValue("VELMORA_RUNTIME_DIR")
        .value_or(kInstalledServiceConfigurationDirectory);
}

std::string serviceConfigurationPath(const std::string& directory) {
    return joinPath(directory, kServiceConfigurationFileName);
}

std::string ensureServiceConfigurationDirectory(const std::string& directory) {
    // Creates the last path component only, so a missing parent is reported as an error.
    if (::mkdir(directory.c_str(), 0755) == 0 || errno == EEXIST) return {};
    return "cannot create " + directory + ": " + std::strerror(errno);
}

ServiceConfigurationRead readServiceConfiguration(const std::string& path) {
    ServiceConfigurationRead read;
    if (!pathExists(path)) return read;
    std::optional<std::string> text = readFile(path);
    if (!text) {
        read.outcome = ServiceConfigurationRead::Outcome::invalid;
        read.error = path + " cannot be read";
        return read;
    }
    std::string why;
    auto change = parseServiceConfigurationChange(*text, &why);
    if (!change) {
        read.outcome = ServiceConfigurationRead::Outcome::invalid;
        read.error = path + ": " + why;
        return read;
    }
    read.outcome = ServiceConfigurationRead::Outcome::valid;
    // Starting from all false lets a file that holds only some of the keys still give a complete
    // configuration.
    read.configuration = change->appliedTo({});
    return read;
}

std::string writeServiceConfiguration(const std::string& path,
                                      const ServiceConfiguration& configuration) {
    return writeFileAtomically(path, encodeServiceConfiguration(configuration), 0644).error;
}

std::string changeServiceConfiguration(const std::string& path,
                                       const ServiceConfigurationChange& change) {
    // With no file yet, a change of contentFilterInstalled = true writes all four keys, that one
    // true and the other three false.
    return writeServiceConfiguration(
        path, change.appliedTo(readServiceConfiguration(path).configuration));
}

}  // namespace velmora
