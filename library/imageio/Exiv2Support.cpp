/*
 * Sets Exiv2's process-wide state once, with threads that arrive meanwhile waiting until it is
 * done, and encodes file paths for it.
 */
#include "imageio/Exiv2Support.h"

#include <QFile>
#include <mutex>

namespace lumivale::Exiv2Support {

void prepare() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::enableBMFF(true);
        Exiv2::XmpParser::initialize();
    });
}

std::string localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace lumivale::Exiv2Support
