#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tovarine {

class AppearanceSettingsViewModel;
class SettingsViewModel;
class SoftwareUpdateManaging;
class StartAtLoginSettingsViewModel;

namespace settingsstyle {
class SegmentedPicker;
}

/// The General section: the appearance choice, the Start at Login switch with its
/// message, and the update group. It keeps nothing: every value is read from the
/// models and the update manager at each redraw, every action goes to them, and a
/// control that was refused shows the stored value again. Each time the pane comes
/// on screen it reads the login item's status again. Main thread only.
class GeneralSettingsPane final : public QWidget {
    Q_OBJECT

public:
    using URLOpener = std::function<void(const QUrl&)>;

    /// `settings` announces the update manager's changes on the main thread.
    GeneralSettingsPane(URLOpener openURL, StartAtLoginSettingsViewModel& startAtLoginViewModel,
                        AppearanceSettingsViewModel& appearanceViewModel, SoftwareUpdateManaging& updateManager,
                        SettingsViewModel& settings, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildAppearanceGroup(QLayout* column);
    void buildLaunchGroup(QLayout* column);
    void buildUpdatesGroup(QLayout* column);
    void redrawAppearance();
    void redrawStartAtLogin();
    void redrawUpdates();

    URLOpener m_openURL;
    StartAtLoginSettingsViewModel& m_startAtLogin;
    AppearanceSettingsViewModel& m_appearance;
    SoftwareUpdateManaging& m_updateManager;

    settingsstyle::SegmentedPicker* m_appearancePicker = nullptr;
    QCheckBox* m_startAtLoginSwitch = nullptr;
    QLabel* m_startAtLoginMessage = nullptr;
    QLabel* m_updateTitle = nullptr;
    QLabel* m_updateCadence = nullptr;
    QLabel* m_lastChecked = nullptr;
    QLabel* m_updateStatus = nullptr;
    QPushButton* m_checkNow = nullptr;
    QPushButton* m_releaseNotes = nullptr;
    QPushButton* m_downloadManually = nullptr;
};

} // namespace tovarine
