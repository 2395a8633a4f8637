#pragma once

#include "settings/SettingsPaneActions.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tovarine {

class AppExclusionsSettingsViewModel;

/// The App Exclusions pane: what an exclusion does, the excluded applications
/// (or the empty or unavailable form), and "Add Application", which asks
/// `chooseApplication` and hands the chosen file to the model. Loads the list
/// every time it comes on screen. Keeps no state.
class AppExclusionsSettingsPane final : public QWidget {
    Q_OBJECT

public:
    AppExclusionsSettingsPane(AppExclusionsSettingsViewModel& viewModel, ExclusionApplicationChooser chooseApplication,
                              QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onAddApplication();
    void renderRows();
    void renderMessage();

    AppExclusionsSettingsViewModel& m_viewModel;
    const ExclusionApplicationChooser m_chooseApplication;
    QStackedWidget* m_listArea = nullptr;
    QWidget* m_emptyForm = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDescription = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace tovarine
