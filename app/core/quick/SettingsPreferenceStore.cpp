/*
 * Keeps preferences as text in a QSettings INI file and gives them back typed. set() turns a value
 * into text, and value() parses it by the type in the key table, falling back to the registered
 * defaults when nothing is stored. set() and remove() both end in notify(), which calls the
 * observers first and then emits changed().
 */
#include "SettingsPreferenceStore.hpp"

#include "app/core/PreferenceKeys.hpp"

namespace velmora {

namespace {

QString keyText(const std::string& key) {
    return QString::fromStdString(key);
}

// What the file holds for a value: its text, the same for the file and QSettings' own cache.
QString storedText(const PreferenceValue& value) {
    struct {
        QString operator()(bool v) const {
            return v ? QStringLiteral("true") : QStringLiteral("false");
        }
        QString operator()(std::int64_t v) const { return QString::number(v); }
        // 17 significant digits bring every finite double back as the same number; fewer could
        // alter it on the round trip.
        QString operator()(double v) const { return QString::number(v, 'g', 17); }
        QString operator()(const std::string& v) const { return QString::fromStdString(v); }
    } toText;
    return std::visit(toText, value);
}

// The text read back as the key's declared type; text of another form stays text.
PreferenceValue readBack(const std::string& key, const QString& text) {
    const PreferenceKey* entry = preferenceKey(key);
    const PreferenceType type = entry ? entry->type : PreferenceType::text;
    bool ok = false;
    switch (type) {
        case PreferenceType::boolean:
            // Only these exact spellings count; "1" or "True" comes back as text.
            if (text == QLatin1String("true")) return true;
            if (text == QLatin1String("false")) return false;
            break;
        case PreferenceType::integer: {
            // The whole text has to parse: "42" gives 42, while "42x" leaves ok false and ends as
            // a string below.
            const qlonglong number = text.toLongLong(&ok);
            if (ok) return static_cast<std::int64_t>(number);
            break;
        }
        case PreferenceType::real: {
            const double number = text.toDouble(&ok);
            if (ok) return number;
            break;
        }
        case PreferenceType::text:
            break;
    }
    return text.toStdString();
}

}  // namespace

SettingsPreferenceStore::SettingsPreferenceStore(QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                            QStringLiteral("VelmoraVPN"),
                                            QStringLiteral("VelmoraVPNFirewall"))) {
    registerPreferenceDefaults(*this);
}

SettingsPreferenceStore::SettingsPreferenceStore(const QString& iniPath, QObject* parent)
    : QObject(parent), settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {
    registerPreferenceDefaults(*this);
}

SettingsPreferenceStore::~SettingsPreferenceStore() {
    settings_->sync();
}

void SettingsPreferenceStore::registerDefaults(
    const std::map<std::string, PreferenceValue>& defaults) {
    // A later registration of a key replaces its earlier default, and no observer is told.
    for (const auto& [key, value] : defaults) defaults_[key] = value;
}

std::optional<PreferenceValue> SettingsPreferenceStore::value(const std::string& key) const {
    const QVariant stored = settings_->value(keyText(key));
    if (stored.isValid()) return readBack(key, stored.toString());
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return std::nullopt;
}

void SettingsPreferenceStore::set(const std::string& key, PreferenceValue value) {
    settings_->setValue(keyText(key), storedText(value));
    // Sent even when the new text equals the old, so observers can't take a call as proof of a
    // difference.
    notify(key);
}

void SettingsPreferenceStore::remove(const std::string& key) {
    settings_->remove(keyText(key));
    notify(key);
}

void SettingsPreferenceStore::observe(std::function<void(const std::string&)> observer) {
    observers_.push_back(std::move(observer));
}

void SettingsPreferenceStore::sync() {
    settings_->sync();
}

QString SettingsPreferenceStore::fileName() const {
    return settings_->fileName();
}

void SettingsPreferenceStore::notify(const std::string& key) {
    // A copy, so an observer may add another while it runs.
    auto observers = observers_;
    // An observer added during this loop is first called for the next change.
    for (const auto& observer : observers) observer(key);
    emit changed(keyText(key));
}

}  // namespace velmora
