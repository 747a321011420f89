#pragma once
// The app's preferences in a QSettings INI file (by default VelmoraVPN/VelmoraVPNFirewall.conf
// in the user's XDG config directory), with the registered defaults of the key table and a
// signal for every change. The file holds text; each key is read back as the type the key
// table gives it, and text that does not read as that type reads as a plain string, so a typed
// read of the key's own type finds nothing and the caller's default applies. Keys outside the
// table are kept and read as text.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QSettings>
#include <QString>

#include "app/core/PreferenceStore.hpp"

namespace velmora {

class SettingsPreferenceStore final : public QObject, public PreferenceStore {
    Q_OBJECT

  public:
    // The user's settings file; the table's defaults are registered.
    explicit SettingsPreferenceStore(QObject* parent = nullptr);
    // An INI file of the caller's choice (tests).
    explicit SettingsPreferenceStore(const QString& iniPath, QObject* parent = nullptr);
    ~SettingsPreferenceStore() override;

    void registerDefaults(const std::map<std::string, PreferenceValue>& defaults);

    std::optional<PreferenceValue> value(const std::string& key) const override;
    void set(const std::string& key, PreferenceValue value) override;
    void remove(const std::string& key) override;
    void observe(std::function<void(const std::string& key)> observer) override;

    // Writes pending changes to the file now (QSettings also does so on its own).
    void sync();
    QString fileName() const;

  signals:
    void changed(const QString& key);

  private:
    void notify(const std::string& key);

    std::unique_ptr<QSettings> settings_;
    std::map<std::string, PreferenceValue> defaults_;
    std::vector<std::function<void(const std::string&)>> observers_;
};

}  // namespace velmora
