#include "model/Date.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

namespace velmora {

Date Date::now() {
    using namespace std::chrono;
    auto since = system_clock::now().time_since_epoch();
    return Date{duration_cast<duration<double>>(since).count()};
}

Date startOfLocalDay(Date moment) {
    auto seconds = static_cast<std::time_t>(std::floor(moment.secondsSince1970));
    std::tm local{};
    if (localtime_r(&seconds, &local) != nullptr) {
        local.tm_hour = 0;
        local.tm_min = 0;
        local.tm_sec = 0;
        local.tm_isdst = -1;  // let the time zone say whether midnight was summer time
        std::time_t midnight = std::mktime(&local);
        if (midnight != static_cast<std::time_t>(-1)) return Date{static_cast<double>(midnight)};
    }
    // No usable time zone data: the UTC day is the best remaining answer.
    return Date{std::floor(moment.secondsSince1970 / 86400.0) * 86400.0};
}

}  // namespace velmora
