#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace lumivale::testing {

// Sets the computer's time zone to zone for the life of the object, then restores it.
struct TimeZone {
    QByteArray saved;
    bool had;
    explicit TimeZone(const char* zone) : saved(qgetenv("TZ")), had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone() {
        if (had)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;
};

} // namespace lumivale::testing
