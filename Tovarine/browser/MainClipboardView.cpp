/*
 * Lays out the clipboard studio panel as a sidebar, a divider and a browser area, and keeps its
 * banners, feedback, sheets and confirmations in step with the view models. Control runs in a
 * loop: a callback from a child widget calls a model, the model's changed signal runs one of the
 * rebuild, follow or sync methods, and that method compares the model's state with the widgets it
 * holds. These methods can therefore run repeatedly without opening a second copy of what is
 * already shown. Sheets and confirmations wait until the view is visible, so the show event runs
 * their sync methods again. Search focus is passed on as a growing number shared by this view and
 * the browser.
 */
#include "browser/MainClipboardView.h"

#include "browser/ClipBrowserView.h"
#include "browser/EmptyStateView.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "browser/MainSidebar.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/ClipPreviewPane.h"
#include "preview/ClipSheets.h"
#include "preview/TextClipEditorPanel.h"
#include "settings/FirstRunOnboardingView.h"
#include "settings/TovarineSettingsView.h"
#include "shell/SelectedClipPanelShortcuts.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "shell/StudioCommandMenu.h"

#include "HostKit/MotionPreference.h"
#include "identity/AppBrand.h"
#include "main/MainClipboardViewModel.h"
#include "platform/AppCommandControlling.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/FeedbackEmailOpener.h"
#include "presentation/PermissionsSettingsViewModel.h"
#include "presentation/SettingsViewModel.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QApplication>
#include <QWindow>

namespace tovarine {
namespace {

constexpr int feedbackSideInset = 20;
constexpr int feedbackBottomInset = 18;
constexpr int feedbackAnimationMilliseconds = 180;

// Compared with the object name of each newly focused window. If the two stop matching, focusing
// the panel no longer asks for search focus.
QString studioPanelWindowName()
{
    // A widget's window carries the widget's name with "Window" appended.
    return QStringLiteral("TovarineClipboardStudioPanelWindow");
}

QString attentionBannerMessage(PermissionKind kind)
{
    switch (kind) {
    case PermissionKind::Accessibility:
        return QStringLiteral("Paste permission changed. Paste into other apps is unavailable until ") +
               AppBrand::name() + QStringLiteral(" runs in an X11 session whose display server offers XTEST.");
    case PermissionKind::InputMonitoring:
        return QStringLiteral("Input Monitoring permission changed. Text Expansion is unavailable until ") +
               AppBrand::name() + QStringLiteral(" runs in an X11 session whose display server offers RECORD.");
    }
    // Reached only by a value outside the cases above. Without a default label the compiler can
    // warn when a new kind is added and not handled here.
    return {};
}

QString feedbackAccessibleName(const ShortcutFeedbackViewState& feedback)
{
    // With shortcut "Ctrl+S", message "Saved" and guidance "Open the folder", the name reads
    // "Ctrl+S Saved. Open the folder". Without guidance it ends after the message.
    QString name = feedback.shortcut + QLatin1Char(' ') + feedback.message;
    if (feedback.guidance)
        name += QStringLiteral(". ") + *feedback.guidance;
    return name;
}

/// A window-modal dialog around a view that runs `onClose` for Escape or a window
/// close and stays until its host dismisses it.
class HostedSheet final : public QDialog {
public:
    // The layout makes `content` a child of the dialog, so the content is destroyed with it and
    // needs no separate deletion by the host.
    HostedSheet(QWidget* content, std::function<void()> onClose, QWidget* parent)
        : QDialog(parent)
        , m_onClose(std::move(onClose))
    {
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }

    void dismiss()
    {
        // The callback goes first, so nothing that follows from hiding can reach the host.
        // Deleting the dialog is left to the caller.
        m_onClose = nullptr;
        hide();
    }

protected:
    void reject() override
    {
        // QDialog sends both Escape and a window close here. The base method is not called, so the
        // dialog stays open until the host dismisses it. The callback is copied because it can
        // lead to dismiss(), which empties m_onClose while the function is still running.
        if (const std::function<void()> onClose = m_onClose)
            onClose();
    }

private:
    std::function<void()> m_onClose;
};

template <class Sheet> void dismissSheet(QPointer<Sheet>& sheet)
{
    if (!sheet)
        return;
    // The shared pointer is emptied before the sheet is dismissed, so a nested call finds nothing
    // left to close. Deletion is deferred because the request may come from a button inside the
    // sheet, whose event handler must still return.
    Sheet* closing = sheet;
    sheet = nullptr;
    closing->dismiss();
    closing->deleteLater();
}

/// A sheet over the view model shown while `wanted` holds: made once, closed
/// (calling nothing) when it stops.
template <class Sheet> void syncSheet(bool wanted, QPointer<Sheet>& sheet, MainClipboardViewModel& model, QWidget* host)
{
    // The sheet's presence follows `wanted` alone. While it stays true, an open sheet is kept as
    // it is, even if the model's target has changed in the meantime.
    if (!wanted) {
        dismissSheet(sheet);
        return;
    }
    if (!sheet) {
        sheet = new Sheet(model, host);
        sheet->show();
    }
}

void dismissBox(QPointer<QMessageBox>& box)
{
    if (!box)
        return;
    QMessageBox* closing = box;
    box = nullptr;
    // Dropping the connections before hiding keeps the finished handler from running, so a box
    // closed because the model changed counts neither as a confirmation nor as a cancel.
    closing->disconnect();
    closing->hide();
    closing->deleteLater();
}

} // namespace

// The view models and the command controller are kept as references, and child callbacks use them
// later, so they must outlive this view. The browser has to exist before the first
// rebuildContent(), which reads its hidden state without a null check.
MainClipboardView::MainClipboardView(MainClipboardViewModel& viewModel, SettingsViewModel& settingsViewModel,
                                     ClipListPresentationViewModel& clipListPresentationViewModel,
                                     FirstRunOnboardingViewModel& onboardingViewModel,
                                     AppCommandControlling& commandController, const QString& appVersionLabel,
                                     MainClipboardViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_settingsViewModel(settingsViewModel)
    , m_presentation(clipListPresentationViewModel)
    , m_onboardingViewModel(onboardingViewModel)
    , m_commandController(commandController)
    , m_services(std::move(services))
    , m_textEditorPanelController(new TextClipEditorPanelController(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Services are read from m_services because the `services` parameter has already been moved
    // from. The sidebar also receives a pointer to the motion service, which must stay valid while
    // the sidebar can use it.
    m_sidebar =
        new MainSidebar(viewModel, m_services.settings,
                        MainSidebarHost{
                            .showSettings = [this] { m_settingsViewModel.showSettings(SettingsSection::General); },
                            .openFeedback = [this] { m_settingsViewModel.feedbackOpener().openFeedback(); },
                            .showCategoryNameSheet =
                                [this](const CategoryNameSheetContext& context) { showCategoryNameSheet(context); },
                            .appVersionLabel = appVersionLabel,
                            .commandMenu = m_services.commandMenu,
                            .motion = &m_services.motion,
                        },
                        this);
    // The signal reports only later changes, so the current shortcut is handed over once by hand.
    m_sidebar->setShortcut(settingsViewModel.shortcut());
    connect(&settingsViewModel, &SettingsViewModel::shortcutChanged, this,
            [this] { m_sidebar->setShortcut(m_settingsViewModel.shortcut()); });
    layout->addWidget(m_sidebar, 0, Qt::AlignTop);
    m_sidebar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // An aligned layout item keeps to its size hint instead of filling its cell. Clearing the
    // alignment lets the expanding vertical policy stretch the sidebar over the full height.
    layout->setAlignment(m_sidebar, Qt::Alignment());

    layout->addWidget(makeColumnDivider(this));

    // The browser area: its content on the window background, the feedback above it.
    m_browserArea = new QWidget(this);
    m_browserArea->setBackgroundRole(QPalette::Window);
    m_browserArea->setAutoFillBackground(true);
    m_contentLayout = new QVBoxLayout(m_browserArea);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_browser = makeBrowser(m_browserArea);
    m_contentLayout->addWidget(m_browser, 1);
    // The feedback indicator lies outside the layout, so the area's resize events are watched in
    // order to place it again.
    m_browserArea->installEventFilter(this);
    layout->addWidget(m_browserArea, 1);

    using VM = MainClipboardViewModel;
    // The error and the paste recovery decide together between the full attention state and a
    // banner, so a change in either one rebuilds the content.
    for (auto signal : {&VM::errorMessageChanged, &VM::pasteRecoveryChanged})
        connect(&viewModel, signal, this, &MainClipboardView::rebuildContent);
    connect(&settingsViewModel.permissionsViewModel(), &PermissionsSettingsViewModel::attentionKindChanged, this,
            &MainClipboardView::rebuildContent);
    connect(&viewModel, &VM::shortcutFeedbackChanged, this, &MainClipboardView::followFeedback);

    for (auto signal : {&VM::renameTargetChanged, &VM::expansionShortcutEditorChanged, &VM::moveCategoryPickerChanged,
                        &VM::showsOnboardingChanged})
        connect(&viewModel, signal, this, &MainClipboardView::syncSheets);
    connect(&onboardingViewModel, &FirstRunOnboardingViewModel::isReplayingChanged, this,
            &MainClipboardView::syncSheets);
    connect(&settingsViewModel, &SettingsViewModel::isShowingSettingsChanged, this, &MainClipboardView::syncSheets);
    // An error can change while the sheet is open. It is passed to the existing sheet, so the name
    // being typed is not lost by recreating it.
    connect(&viewModel, &VM::categoryNameErrorChanged, this, [this] {
        if (m_categoryNameSheet)
            m_categoryNameSheet->setErrorMessage(m_viewModel.categoryNameError());
    });
    for (auto signal : {&VM::isShowingBulkDeleteConfirmationChanged, &VM::isShowingEmptyTrashConfirmationChanged})
        connect(&viewModel, signal, this, &MainClipboardView::syncConfirmations);

    // Focus requests.
    connect(&viewModel, &VM::showsOnboardingChanged, this, [this] {
        // Qt runs slots in the order they were connected. syncSheets() was connected to this
        // signal earlier, so the onboarding sheet is already dismissed when focus is requested.
        if (!m_viewModel.showsOnboarding())
            requestSearchFocus();
    });
    connect(&settingsViewModel, &SettingsViewModel::isShowingSettingsChanged, this, [this] {
        if (!m_settingsViewModel.isShowingSettings())
            requestSearchFocus();
    });
    // This signal covers every window of the application, so the slot filters by window name.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &MainClipboardView::onFocusWindowChanged);

    // Picks up an error, recovery or feedback that was set before the signals were connected.
    // Sheets and confirmations get the same catch-up in showEvent().
    rebuildContent();
    followFeedback();
}

MainClipboardView::~MainClipboardView()
{
    // The sheets and confirmations are children; none may call back while they go.
    dismissSheet(m_renameSheet);
    dismissSheet(m_expansionSheet);
    dismissSheet(m_moveSheet);
    dismissSheet(m_categoryNameSheet);
    dismissSheet(m_onboardingSheet);
    // The cast holds because syncSheets() stores only a HostedSheet here. The dialog is silenced
    // but not deleted, since it is a child that QWidget's destructor destroys.
    if (m_settingsDialog)
        static_cast<HostedSheet*>(m_settingsDialog.data())->dismiss();
    dismissBox(m_bulkDeleteConfirmation);
    dismissBox(m_emptyTrashConfirmation);
}

ClipBrowserView* MainClipboardView::browser() const
{
    // Null while the attention state replaces the list. isHidden() looks at the browser's own
    // state, so a browser that was shown is still returned when only the surrounding panel is
    // hidden.
    return m_browser && !m_browser->isHidden() ? m_browser.data() : nullptr;
}

ClipBrowserView* MainClipboardView::makeBrowser(QWidget* parent)
{
    ClipBrowserView::Actions actions{
        .pane =
            {
                .pasteAction =
                    [this] {
                        pasteSelectedClipsRefreshingPermissions(m_viewModel, m_commandController,
                                                                &m_settingsViewModel.permissionsViewModel());
                    },
                .pasteClipAction = [this](const ClipID& id) { pasteClip(id); },
                .pasteAsPlainTextAction = [this] { pasteAsPlainText(); },
                .saveClipAction =
                    [this](const ClipID& id) {
                        // Saving works on the selection, so the clip is selected first. If that
                        // fails nothing is saved, rather than whatever happened to be selected
                        // before.
                        if (m_viewModel.selectClip(id))
                            saveSelected();
                    },
                .groupSelectionAction = [this] { return groupSelectedClips(); },
                .refreshAction = [this] { m_viewModel.refresh(); },
                .presentShare =
                    [this](const QList<ClipShareItem>& items, QWidget* anchor, std::optional<QPoint> at) {
                        m_services.sharePresenter.present(items, anchor, at);
                    },
            },
        .saveSelectedAction = [this] { saveSelected(); },
        .editTextAction = [this] { editText(); },
    };
    auto* browser =
        new ClipBrowserView(m_viewModel, m_presentation, m_services.applications, std::move(actions), parent);
    // Starts the browser at the current request number, so later requests continue the same count.
    browser->setSearchFocusRequest(m_searchFocusRequest);
    return browser;
}

void MainClipboardView::requestSearchFocus()
{
    // Each request gets a new number, so two in a row stay distinct, for example 4 and then 5,
    // where a flag set to true twice would show no change.
    ++m_searchFocusRequest;
    if (m_browser)
        m_browser->setSearchFocusRequest(m_searchFocusRequest);
    // The search field is away with the list: the attention state's way back has the keyboard.
    if (m_attention)
        m_attention->actionButton()->setFocus(Qt::OtherFocusReason);
}

void MainClipboardView::onFocusWindowChanged(QWindow* window)
{
    // The window is null when the application loses focus altogether. Focus moving to the
    // application's other windows is ignored too.
    if (!window || window->objectName() != studioPanelWindowName())
        return;
    requestSearchFocus();
}

void MainClipboardView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing requests focus here. Later ones rely on the focus window signal.
    if (!m_hasAppeared) {
        m_hasAppeared = true;
        requestSearchFocus();
    }
    // Both methods return early while the view is hidden, so this is where state that changed in
    // the meantime gets its dialogs. Qt already reports the widget as visible at this point.
    syncSheets();
    syncConfirmations();
}

bool MainClipboardView::eventFilter(QObject* watched, QEvent* event)
{
    // The area has its new size by the time this event is delivered. The event is only observed
    // and goes on to the area as usual.
    if (watched == m_browserArea && event->type() == QEvent::Resize)
        placeFeedback();
    return QWidget::eventFilter(watched, event);
}

// Content --------------------------------------------------------------------------

void MainClipboardView::rebuildContent()
{
    // A banner's own button may have caused this: the old parts go once its event is over.
    for (QWidget* old : {static_cast<QWidget*>(m_attentionBanner), static_cast<QWidget*>(m_pasteRecoveryBanner),
                         static_cast<QWidget*>(m_attention)}) {
        if (!old)
            continue;
        // Removed from the layout and hidden at once, so the old part takes no space beside its
        // replacement while its deletion is pending.
        m_contentLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    m_attentionBanner = nullptr;
    m_pasteRecoveryBanner = nullptr;
    m_attention = nullptr;

    // Read before the branches below change it. It tells a return from the attention state, which
    // needs its focus back, from a mere banner change, which must not take the focus.
    const bool wasAttention = m_browser->isHidden();
    const std::optional<QString>& errorMessage = m_viewModel.errorMessage();
    // A paste recovery outranks the full error state. An error alone hides the browser, while an
    // error with a recovery keeps the browser usable and appears as a banner above it.
    if (errorMessage && !m_viewModel.pasteRecovery()) {
        m_browser->hide();
        m_attention = new EmptyStateView(AppBrand::name() + QStringLiteral(" needs attention"),
                                         QStringLiteral("exclamationmark.triangle"), *errorMessage, m_browserArea);
        m_attention->setAction(QStringLiteral("Back to Clips"), [this] { m_viewModel.clearActionError(); });
        // The stretch of 1 gives this state the space that the hidden browser leaves.
        m_contentLayout->insertWidget(0, m_attention, 1);
        m_attention->show();
        // The keyboard goes with the list to the way back, not to the sidebar.
        m_attention->actionButton()->setFocus(Qt::OtherFocusReason);
    } else {
        PermissionsSettingsViewModel& permissions = m_settingsViewModel.permissionsViewModel();
        // Counts the banners above the browser. With both present, the attention banner gets 0 and
        // the recovery banner 1; a recovery banner alone gets 0.
        int index = 0;
        // One reading decides the banner and its message.
        if (const std::optional<PermissionKind> kind = permissions.attentionKind()) {
            m_attentionBanner = new PermissionRecoveryBanner(
                attentionBannerMessage(*kind), {}, [&permissions] { permissions.recheck(); },
                [&permissions] { permissions.dismissAttention(); }, {}, m_browserArea);
            m_contentLayout->insertWidget(index++, m_attentionBanner);
            m_attentionBanner->show();
        }
        if (const std::optional<PasteRecoveryViewState>& recovery = m_viewModel.pasteRecovery()) {
            m_pasteRecoveryBanner = new PermissionRecoveryBanner(
                recovery->message, {}, [&permissions] { permissions.recheck(); },
                [this] { m_viewModel.clearActionError(); }, [this] { m_viewModel.copyPasteRecoveryClip(); },
                m_browserArea);
            m_contentLayout->insertWidget(index, m_pasteRecoveryBanner);
            m_pasteRecoveryBanner->show();
        }
        m_browser->show();
        // The focus left with the browser (to the sidebar): it comes back to the search field.
        if (wasAttention)
            requestSearchFocus();
    }
    // Widgets created later stack above earlier siblings, so the indicator has to be lifted over
    // the new parts again.
    if (m_feedback)
        m_feedback->raise();
}

// Shortcut feedback ----------------------------------------------------------------

void MainClipboardView::followFeedback()
{
    const std::optional<ShortcutFeedbackViewState>& feedback = m_viewModel.shortcutFeedback();
    // The same id means the indicator is already up, so a repeated signal does not restart its
    // animation.
    if (feedback && m_feedback && m_feedback->feedback().id == feedback->id)
        return;
    // Nothing to show or take away (the view's first look): the desktop's motion
    // setting is not asked, as opening it costs the start.
    if (!feedback && !m_feedback)
        return;
    const bool reduceMotion = m_services.motion.reduceMotion();

    if (m_feedback) {
        ShortcutFeedbackIndicator* leaving = m_feedback;
        // Once released from the member, the leaving indicator is skipped by placeFeedback(), so a
        // resize cannot pull it back while it slides out.
        m_feedback = nullptr;
        if (feedback) {
            // A newer feedback takes the place at once.
            leaving->hide();
            leaving->deleteLater();
        } else {
            leaving->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* effect = new QGraphicsOpacityEffect(leaving);
            leaving->setGraphicsEffect(effect);
            auto* group = new QParallelAnimationGroup(leaving);
            auto* fade = new QPropertyAnimation(effect, "opacity", group);
            fade->setStartValue(1.0);
            fade->setEndValue(0.0);
            fade->setDuration(feedbackAnimationMilliseconds);
            if (!reduceMotion) {
                auto* move = new QPropertyAnimation(leaving, "pos", group);
                move->setStartValue(leaving->pos());
                // The end position lies just below the visible area. In an area 600 high, a 40
                // high indicator slides from y 542 to y 600. With reduced motion it only fades.
                move->setEndValue(QPoint(leaving->x(), m_browserArea->height()));
                move->setDuration(feedbackAnimationMilliseconds);
            }
            connect(group, &QAbstractAnimation::finished, leaving, &QObject::deleteLater);
            group->start();
        }
    }
    if (!feedback)
        return;

    auto* indicator = new ShortcutFeedbackIndicator(*feedback, m_browserArea);
    // Clicks pass through to the list underneath, so a passing message never blocks it.
    indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator->setFocusPolicy(Qt::NoFocus);
    indicator->setAccessibleName(feedbackAccessibleName(*feedback));
    m_feedback = indicator;
    // Must come before the slide is set up, because the slide takes the indicator's current
    // position as its end value.
    placeFeedback();
    indicator->show();
    indicator->raise();

    auto* effect = new QGraphicsOpacityEffect(indicator);
    effect->setOpacity(0.0);
    indicator->setGraphicsEffect(effect);
    auto* group = new QParallelAnimationGroup(indicator);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(feedbackAnimationMilliseconds);
    if (!reduceMotion) {
        auto* move = new QPropertyAnimation(indicator, "pos", group);
        move->setStartValue(QPoint(indicator->x(), m_browserArea->height()));
        move->setEndValue(indicator->pos());
        move->setDuration(feedbackAnimationMilliseconds);
    }
    // Settled, the indicator draws without the effect.
    connect(group, &QAbstractAnimation::finished, indicator, [indicator] { indicator->setGraphicsEffect(nullptr); });
    group->start();
}

void MainClipboardView::placeFeedback()
{
    if (!m_feedback)
        return;
    // In an area of 800 by 600, a hint of 300 by 40 is placed at x 250, y 542. In an area 200
    // wide, 160 remain, so the indicator shrinks to 160 at x 20. The lower bound of 0 prevents a
    // negative width when the area is narrower than both insets.
    const int available = std::max(0, m_browserArea->width() - 2 * feedbackSideInset);
    const QSize hint = m_feedback->sizeHint();
    const int width = std::min(hint.width(), available);
    m_feedback->setGeometry((m_browserArea->width() - width) / 2,
                            m_browserArea->height() - feedbackBottomInset - hint.height(), width, hint.height());
}

// Sheets -----------------------------------------------------------------------------

void MainClipboardView::syncSheets()
{
    // Sheets belong to the shown panel; a hidden view presents them once it shows.
    if (!isVisible())
        return;

    // The first run and a replay share one sheet, which goes only when neither holds.
    if (m_viewModel.showsOnboarding() || m_onboardingViewModel.isReplaying()) {
        if (!m_onboardingSheet) {
            m_onboardingSheet =
                new FirstRunOnboardingView(m_onboardingViewModel, m_settingsViewModel.startAtLoginViewModel(), this);
            connect(m_onboardingSheet, &FirstRunOnboardingView::closeRequested, this,
                    &MainClipboardView::closeOnboardingByUser);
            m_onboardingSheet->show();
        }
    } else {
        dismissSheet(m_onboardingSheet);
    }

    // When an external presenter is set, no dialog opens here, and one already open is closed by
    // the branch below.
    if (m_settingsViewModel.isShowingSettings() && !m_settingsViewModel.externalSettingsPresenter()) {
        if (!m_settingsDialog) {
            m_settingsView = new TovarineSettingsView(m_settingsViewModel);
            // Closing the dialog only clears the model's flag. The resulting signal brings control
            // back here, and the branch below takes the dialog away.
            m_settingsDialog = new HostedSheet(
                m_settingsView, [this] { m_settingsViewModel.setShowingSettings(false); }, this);
            m_settingsDialog->setWindowTitle(QStringLiteral("Settings"));
            m_settingsDialog->show();
        }
    } else if (m_settingsDialog) {
        QDialog* closing = m_settingsDialog;
        m_settingsDialog = nullptr;
        // The settings view is a child of the dialog and goes with it, so the pointer is dropped
        // at the same time.
        m_settingsView = nullptr;
        static_cast<HostedSheet*>(closing)->dismiss();
        closing->deleteLater();
    }

    syncSheet(m_viewModel.renameTarget().has_value(), m_renameSheet, m_viewModel, this);
    syncSheet(m_viewModel.expansionShortcutEditor().has_value(), m_expansionSheet, m_viewModel, this);
    syncSheet(m_viewModel.moveCategoryPicker().has_value(), m_moveSheet, m_viewModel, this);

    const std::optional<CategoryNameSheetContext> context = m_categoryNameSheetContext;
    // Title, button and initial name are fixed when the sheet is made, so a sheet for another
    // context cannot be reused. Going from renaming one category to renaming another dismisses the
    // old sheet here and creates the new one below.
    if (m_categoryNameSheet && (!context || m_categoryNameSheet->property("contextID").toString() != context->id()))
        dismissSheet(m_categoryNameSheet);
    if (context && !m_categoryNameSheet) {
        const bool create = context->isCreate();
        m_categoryNameSheet = new CategoryNameSheet(
            create ? QStringLiteral("New Category") : QStringLiteral("Rename Category"),
            create ? QStringLiteral("Create a local category for organizing clips.")
                   : QStringLiteral("Update the local category name."),
            create ? QStringLiteral("Create") : QStringLiteral("Rename"), m_viewModel.categoryNameError(),
            [this] { dismissCategoryNameSheet(); }, [this](const QString& name) { saveCategoryName(name); },
            context->initialName, this);
        m_categoryNameSheet->setProperty("contextID", context->id());
        m_categoryNameSheet->show();
    }
}

void MainClipboardView::closeOnboardingByUser()
{
    // A replay is ended through its own model and leaves the first-run flag untouched.
    if (m_onboardingViewModel.isReplaying())
        m_onboardingViewModel.dismissReplay();
    else
        m_viewModel.setShowsOnboarding(false);
}

void MainClipboardView::showCategoryNameSheet(const CategoryNameSheetContext& context)
{
    // The context is stored even while the view is hidden; the sheet then opens with the next show
    // event.
    m_categoryNameSheetContext = context;
    syncSheets();
}

void MainClipboardView::dismissCategoryNameSheet()
{
    // The context is cleared first, since its absence is what makes syncSheets() close the sheet.
    // Focus is requested once the sheet is gone.
    m_categoryNameSheetContext.reset();
    syncSheets();
    requestSearchFocus();
}

void MainClipboardView::saveCategoryName(const QString& name)
{
    if (!m_categoryNameSheetContext)
        return;
    // A copy, so the values stay valid even if the member is reset during the model call. The
    // renamed category is dereferenced only when the context is not a creation.
    const CategoryNameSheetContext context = *m_categoryNameSheetContext;
    const std::optional<UserClipCategory> saved = context.isCreate()
                                                      ? m_viewModel.createUserCategory(name)
                                                      : m_viewModel.renameUserCategory(*context.renamedCategory, name);
    // On failure the context stays set, so the sheet remains open with the typed name and shows
    // the model's reason.
    if (saved)
        dismissCategoryNameSheet();
    else if (m_categoryNameSheet)
        m_categoryNameSheet->setErrorMessage(m_viewModel.categoryNameError());
}

// Confirmations ----------------------------------------------------------------------

void MainClipboardView::syncConfirmations()
{
    if (!isVisible())
        return;

    struct Confirmation {
        // A reference to the view's own member, so storing a box through it is what later calls
        // see.
        QPointer<QMessageBox>& box;
        bool showing;
        QString title;
        QString message;
        QString buttonTitle;
        std::function<void()> confirm;
        std::function<void()> cancel;
        std::function<void()> clearFlag;
    };
    // The lambdas outlive this call. Capturing this reference binds them to the view model itself,
    // not to a local variable.
    MainClipboardViewModel& model = m_viewModel;
    const Confirmation confirmations[] = {
        {m_bulkDeleteConfirmation, model.isShowingBulkDeleteConfirmation(), model.bulkDeleteConfirmationTitle(),
         model.bulkDeleteConfirmationMessage(), model.bulkDeleteConfirmationButtonTitle(),
         [&model] { model.confirmBulkDeleteSelected(); }, [&model] { model.cancelBulkDeleteSelected(); },
         [&model] { model.setShowingBulkDeleteConfirmation(false); }},
        {m_emptyTrashConfirmation, model.isShowingEmptyTrashConfirmation(), QStringLiteral("Empty Trash?"),
         QStringLiteral("This will permanently delete every clip in Trash. This cannot be undone."),
         QStringLiteral("Empty Trash"), [&model] { model.confirmEmptyTrash(); }, [&model] { model.cancelEmptyTrash(); },
         [&model] { model.setShowingEmptyTrashConfirmation(false); }},
    };
    for (const Confirmation& confirmation : confirmations) {
        if (!confirmation.showing) {
            dismissBox(confirmation.box);
            continue;
        }
        // An open box keeps the texts it was created with, even if the model's wording changes
        // meanwhile.
        if (confirmation.box)
            continue;
        auto* box = new QMessageBox(this);
        box->setWindowModality(Qt::WindowModal);
        box->setIcon(QMessageBox::Warning);
        box->setWindowTitle(confirmation.title);
        // The title is shown as rich text, so characters such as < and & are escaped to appear
        // literally.
        box->setText(QStringLiteral("<b>%1</b>").arg(confirmation.title.toHtmlEscaped()));
        box->setTextFormat(Qt::RichText);
        box->setInformativeText(confirmation.message.toHtmlEscaped());
        QPushButton* destructive = box->addButton(confirmation.buttonTitle, QMessageBox::DestructiveRole);
        destructive->setObjectName(QStringLiteral("confirm"));
        QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancel"));
        box->setEscapeButton(cancel);
        // Both Enter and Escape lead to Cancel, so deleting takes a deliberate choice of the other
        // button.
        box->setDefaultButton(cancel);
        QPointer<QMessageBox>& slot = confirmation.box;
        slot = box;
        // Runs for either button and for Escape. The actions are copied because the table above is
        // gone by then, while `slot` still refers to the view's member.
        connect(box, &QMessageBox::finished, this,
                [this, box, destructive, &slot, confirm = confirmation.confirm, cancelAction = confirmation.cancel,
                 clearFlag = confirmation.clearFlag] {
                    // Cleared before the action runs, so a sync triggered by the action does not
                    // find this finished box and try to dismiss it.
                    if (slot == box)
                        slot = nullptr;
                    box->disconnect();
                    box->deleteLater();
                    // The box can still be asked because deleteLater() waits for the event loop.
                    // Anything but the destructive button counts as a cancel.
                    if (box->clickedButton() == destructive)
                        confirm();
                    else
                        cancelAction();
                    clearFlag();
                });
        // Returns at once, unlike exec(), so the result arrives only through the finished handler.
        box->open();
    }
}

// Actions ----------------------------------------------------------------------------

void MainClipboardView::pasteClip(const ClipID& id)
{
    PermissionsSettingsViewModel& permissions = m_settingsViewModel.permissionsViewModel();
    // Permissions are read again before pasting, so the attempt starts from their current state.
    // The panel hides only after a successful paste, and an error leads to a second reading that
    // can bring up the attention banner.
    permissions.refresh();
    if (m_viewModel.pasteClip(id))
        m_commandController.hideClipboardStudio(false);
    if (m_viewModel.errorMessage())
        permissions.refresh();
}

void MainClipboardView::pasteAsPlainText()
{
    PermissionsSettingsViewModel& permissions = m_settingsViewModel.permissionsViewModel();
    // Follows the same order as pasteClip(), but works on the selection.
    permissions.refresh();
    if (m_viewModel.pasteSelectedAsPlainText())
        m_commandController.hideClipboardStudio(false);
    if (m_viewModel.errorMessage())
        permissions.refresh();
}

void MainClipboardView::saveSelected()
{
    // Takes the route of the Save shortcut, so the buttons and the keyboard behave alike.
    performSelectedClipShortcut(SelectedClipPanelShortcutAction::Save, m_viewModel, m_commandController,
                                m_services.savePresenter);
}

void MainClipboardView::editText()
{
    // If the model refuses the edit, the panel stays open and no editor appears. Otherwise the
    // panel hides before the editor shows. The editor's controller is a child of this view, so
    // hiding the panel leaves it alive.
    if (!m_viewModel.requestEditSelectedText())
        return;
    m_commandController.hideClipboardStudio(false);
    m_textEditorPanelController->show(m_viewModel);
}

bool MainClipboardView::groupSelectedClips()
{
    // The result goes back to the browser's pane, which calls this through its group action.
    return runSelectedClipCommand(SelectedClipPanelShortcutAction::Group, m_viewModel, &m_settingsViewModel,
                                  m_commandController, m_services.savePresenter, m_services.logger);
}

} // namespace tovarine
