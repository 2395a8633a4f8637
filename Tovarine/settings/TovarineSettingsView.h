#pragma once

#include "presentation/SettingsSection.h"
#include "settings/SettingsPaneActions.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovarine {

class SettingsSidebar;
class SettingsViewModel;
namespace settingsstyle {
class ArrowlessScrollArea;
}

/// What the settings window's panes reach outside the model through. Each one left
/// empty gets the desktop's own: the default handler of a link, the application
/// picker over installed applications, the file manager.
struct SettingsViewEnvironment {
    std::function<void(const QUrl&)> openURL;
    ExclusionApplicationChooser chooseApplication;
    FileRevealAction reveal;
};

/// The whole content of the settings window, 820 by 520: the sections' sidebar, a
/// divider, and the selected section's pane, built anew whenever the selection
/// changes and scrolled when taller than the window. The arrow keys that no control
/// takes move to the previous or next section. Main thread only.
class TovarineSettingsView final : public QWidget {
    Q_OBJECT

public:
    explicit TovarineSettingsView(SettingsViewModel& viewModel, SettingsViewEnvironment environment = {},
                                  QWidget* parent = nullptr);
    ~TovarineSettingsView() override;

    SettingsSidebar* sidebar() const { return m_sidebar; }
    /// The pane now shown; an empty widget for Feedback.
    QWidget* pane() const { return m_pane; }
    /// The section whose pane is shown.
    SettingsSection shownSection() const { return m_shownSection; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onSelectedSectionChanged();
    void showPane(SettingsSection section);
    QWidget* makePane(SettingsSection section);

    SettingsViewModel& m_viewModel;
    SettingsViewEnvironment m_environment;
    SettingsSidebar* m_sidebar = nullptr;
    settingsstyle::ArrowlessScrollArea* m_detail = nullptr;
    QWidget* m_pane = nullptr;
    SettingsSection m_shownSection = SettingsSection::General;
};

} // namespace tovarine
