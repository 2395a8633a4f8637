#pragma once

namespace tovarine {

namespace hostkit {
class KeyPoster;
}

/// The process's key poster over the display, made on first use and kept.
/// Main thread.
hostkit::KeyPoster& systemKeyPoster();

} // namespace tovarine
