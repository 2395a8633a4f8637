#pragma once

#include "presentation/SettingsSection.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tovarine {

/// One section of the sidebar: its symbol and title on the accent colour while
/// selected, a plain row otherwise; the whole row is clickable and runs `select`.
/// Its accessible name is the title; selected rows report themselves checked.
class SettingsSidebarRow final : public QAbstractButton {
    Q_OBJECT

public:
    SettingsSidebarRow(SettingsSection section, bool isSelected, std::function<void()> select,
                       QWidget* parent = nullptr);

    SettingsSection section() const { return m_section; }
    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    /// A click reports through `select`, never by toggling the row itself.
    void nextCheckState() override {}
    /// The arrow keys belong to the window, which moves between sections with them.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    SettingsSection m_section;
    /// Focus that came from the keyboard shows a ring; a window's first focus does not.
    bool m_showsFocus = false;
};

/// The settings window's sidebar: one row per section, the selected one (General
/// when none) highlighted. A row's click runs `selectSection`; each time the
/// sidebar comes on screen it writes the selection back through
/// `writeSelection`, General when there is none.
class SettingsSidebar final : public QWidget {
    Q_OBJECT

public:
    SettingsSidebar(std::optional<SettingsSection> selectedSection,
                    std::function<void(std::optional<SettingsSection>)> writeSelection,
                    std::function<void(SettingsSection)> selectSection, const QList<SettingsSection>& sections,
                    QWidget* parent = nullptr);

    void setSelectedSection(std::optional<SettingsSection> section);
    QList<SettingsSidebarRow*> rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<SettingsSection> m_selectedSection;
    const std::function<void(std::optional<SettingsSection>)> m_writeSelection;
    QList<SettingsSidebarRow*> m_rows;
};

} // namespace tovarine
