#pragma once

#include <memory>

namespace tovarine {

class AppDelegate;
class AppRuntime;

/// The application: owns the one runtime, built at once, and the delegate that
/// configures the application from it once the event loop runs. The runtime is also
/// the one `AppRuntimeRegistry::current` names. Build it once, after the
/// QApplication, on the main thread; the delegate goes before the runtime.
class TovarineApp final {
public:
    TovarineApp();
    ~TovarineApp();
    TovarineApp(const TovarineApp&) = delete;
    TovarineApp& operator=(const TovarineApp&) = delete;

    AppRuntime& runtime() const { return *m_runtime; }
    AppDelegate& delegate() const { return *m_delegate; }

    /// A later start asked for the studio.
    void reopen() const;

private:
    std::unique_ptr<AppRuntime> m_runtime;
    std::unique_ptr<AppDelegate> m_delegate;
};

} // namespace tovarine
