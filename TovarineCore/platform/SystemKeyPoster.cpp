/*
 * Builds the process's key poster on the first call and keeps returning it.
 */
#include "platform/SystemKeyPoster.h"

#include "HostKit/KeyPoster.h"

namespace tovarine {

hostkit::KeyPoster& systemKeyPoster()
{
    static const std::unique_ptr<hostkit::KeyPoster> poster = hostkit::createKeyPoster();
    return *poster;
}

} // namespace tovarine
