/*
 * Passes the application version and kernel version to userAgentString afresh on each call,
 * caching nothing.
 */
#include "AppUserAgent.hpp"

#include <QCoreApplication>
#include <QSysInfo>

#include "app/core/UserAgent.hpp"

namespace velmora {

std::string appUserAgent() {
    return userAgentString(QCoreApplication::applicationVersion().toStdString(),
                           QSysInfo::kernelVersion().toStdString());
}

}  // namespace velmora
