#pragma once

#include "model/ClipFilter.h"
#include "model/KeyboardShortcut.h"
#include "preview/CategoryNameSheet.h"
#include "services/UserDefaults.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;
class QVBoxLayout;

namespace tovarine {

namespace hostkit {
class MotionPreference;
}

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
    /// Whether the desktop asks for reduced motion; none: the types show and hide at once.
    const hostkit::MotionPreference* motion = nullptr;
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

    /// How long the type rows take to unfold or fold.
    static constexpr int typesAnimationMilliseconds = 140;

    bool isTypesExpanded() const { return m_typesExpanded; }
    /// What the disclosure button does: shows or hides the type rows and stores the choice.
    /// The rows unfold or fold over `typesAnimationMilliseconds`, at once under reduced motion.
    void toggleTypesExpanded();
    /// The running unfold or fold of the type rows; null when none runs.
    QVariantAnimation* typesAnimation() const { return m_typesAnimation; }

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
    /// The type rows stay while they fold away.
    bool m_typesFolding = false;
    QPointer<QVariantAnimation> m_typesAnimation;
    MainSidebarShortcutHint* m_hint = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    QWidget* m_sections = nullptr;
};

} // namespace tovarine
