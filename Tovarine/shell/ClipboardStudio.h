#pragma once

#include <memory>

namespace tovarine {

class AppRuntime;
class ClipboardStudioPanelController;
class ShellFocusAudit;

/// The studio as the application shows it: the panel with the studio view over the
/// runtime's view models, its command menu, and the controller that shows and hides
/// it, bound to the main view model's opening and closing steps. The settings
/// window being up keeps the panel from hiding when it stops being key. The runtime
/// must outlive the controller. Main thread only.
std::shared_ptr<ClipboardStudioPanelController> makeClipboardStudio(AppRuntime& runtime, ShellFocusAudit& focusAudit);

} // namespace tovarine
