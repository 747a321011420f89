#pragma once
// "Open at login" on Linux: the user's XDG autostart entry
// (~/.config/autostart/velmora-firewall.desktop, or under $XDG_CONFIG_HOME). The entry is
// written whole to a temporary file and renamed into place, so a failed write leaves no half
// entry and a link planted at that name is replaced rather than followed.

#include <QString>

#include "app/core/LoginItem.hpp"

namespace velmora {

class XdgAutostart final : public LoginItem {
  public:
    // `program` is the executable the entry starts; `entryPath` defaults to the user's
    // autostart folder.
    explicit XdgAutostart(QString program, QString entryPath = {});

    bool enabled() const override;
    std::optional<std::string> setEnabled(bool enabled) override;

    const QString& entryPath() const { return entryPath_; }
    // The entry's text for a program: its Exec line quoted and escaped as the Desktop Entry
    // specification asks, so that spaces, quotes, dollars and percents stay part of the path.
    static QString entryText(const QString& program);

  private:
    QString program_;
    QString entryPath_;
};

}  // namespace velmora
