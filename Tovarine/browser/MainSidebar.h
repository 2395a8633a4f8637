#pragma once

#include "model/ClipFilter.h"
#include "model/KeyboardShortcut.h"
#include "preview/CategoryNameSheet.h"
#include "services/UserDefaults.h"

#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace tovarine {

class MainClipboardViewModel;
class MainSidebarFilterButton;
class MainSidebarShortcutHint;

/// What the studio hands the sidebar besides the view model.
struct MainSidebarHost {
    /// Opens the settings at their general section.
    std::function<void()> showSettings;
    std::function<void()> openFeedback;
    /// Asked to show the category name sheet for creating or renaming a category.
    std::function<void(const CategoryNameSheetContext&)> showCategoryNameSheet;
    QString appVersionLabel;
    /// The studio's command menu, opened from a button in the header; none: no button.
    QMenu* commandMenu = nullptr;
};

/// The studio's left column, 220 points wide with its insets: the product name with
/// the open-studio shortcut (and the command-menu button), the filters of the clip
/// history in sections (library, user categories, types, trash) with their counts,
/// and a footer for settings, the version and feedback. It renders the view model's
/// filters and forwards choices to it; the only state of its own is whether the
/// types are shown, kept in the settings file under "mainSidebarTypesExpanded"
/// (true when nothing is stored). Main thread only.
class MainSidebar final : public QWidget {
    Q_OBJECT

public:
    static QString typesExpandedKey() { return QStringLiteral("mainSidebarTypesExpanded"); }

    MainSidebar(MainClipboardViewModel& viewModel, UserDefaults settings, MainSidebarHost host,
                QWidget* parent = nullptr);

    /// The open-studio shortcut the header shows; follows the settings.
    void setShortcut(const KeyboardShortcut& shortcut);

    bool isTypesExpanded() const { return m_typesExpanded; }
    /// What the disclosure button does: shows or hides the type rows and stores the choice.
    void toggleTypesExpanded();

    /// The symbol drawn for `filter`.
    static QString sidebarSymbol(const ClipFilter& filter);

    /// The filter rows now shown, in order.
    QList<MainSidebarFilterButton*> filterButtons() const;
    MainSidebarFilterButton* filterButton(const ClipFilter& filter) const;
    MainSidebarShortcutHint* shortcutHint() const { return m_hint; }

private:
    void rebuildSections();
    QWidget* makeSection(const struct MainSidebarSection& section, QWidget* parent);
    QWidget* makeFooter();
    void beginCreateCategory();
    void beginRenameCategory(const UserClipCategoryID& id);
    void showRowMenu(MainSidebarFilterButton* row, const UserClipCategoryID& id, const QPoint& position);

    MainClipboardViewModel& m_viewModel;
    UserDefaults m_settings;
    MainSidebarHost m_host;
    bool m_typesExpanded = true;
    MainSidebarShortcutHint* m_hint = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    QWidget* m_sections = nullptr;
};

} // namespace tovarine
