/*
 * Lays out the results pane, a divider and the preview side by side, and keeps the preview in step
 * with the view model. Model signals do not rebuild the preview directly: they set a pending flag
 * and a zero timer, so a burst of them costs one rebuild. The rebuild gathers the model's current
 * state and the actions into one set of fields and hands it to a single long-lived pane. Showing
 * the view runs a pending rebuild at once. Sharing goes through the view itself, which reports
 * failures back to the model.
 */
#include "browser/ClipBrowserView.h"

#include "main/MainClipboardViewModel.h"
#include "preview/ClipPreviewPane.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>

namespace tovarine {

// `parent` must not be null, as its palette gives the colour. The colour is copied once, at 65%
// opacity, so a later palette change in the parent does not reach the line.
QFrame* makeColumnDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    QColor line = parent->palette().color(QPalette::Mid);
    line.setAlphaF(0.65f);
    dividerPalette.setColor(QPalette::Window, line);
    divider->setPalette(dividerPalette);
    return divider;
}

ClipBrowserView::ClipBrowserView(MainClipboardViewModel& viewModel, ClipListPresentationViewModel& presentation,
                                 hostkit::DesktopApplications& applications, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_applications(applications)
    , m_actions(std::move(actions))
{
    setMinimumWidth(minimumWidth);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Reads `m_actions`, since the `actions` parameter has already been moved from.
    m_pane = new ClipResultsPane(viewModel, presentation, m_actions.pane, m_navigator, this);
    layout->addWidget(m_pane);

    layout->addWidget(makeColumnDivider(this));

    m_previewHost = new QWidget(this);
    m_previewHost->setMinimumWidth(ClipPreviewPane::kMinimumWidth);
    m_previewHost->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* hostLayout = new QHBoxLayout(m_previewHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the preview the width left over by the results pane and the divider.
    layout->addWidget(m_previewHost, 1);

    using VM = MainClipboardViewModel;
    for (auto signal :
         {&VM::selectedPreviewChanged, &VM::selectedOpenInOptionsChanged, &VM::selectedShareOptionsChanged,
          &VM::selectedSaveOptionsChanged, &VM::clipsChanged, &VM::selectedClipIDChanged})
        connect(&viewModel, signal, this, &ClipBrowserView::schedulePreviewRebuild);
    // Called directly so that the preview pane exists when the constructor returns.
    rebuildPreview();
}

ClipBrowserView::~ClipBrowserView() = default;

void ClipBrowserView::schedulePreviewRebuild()
{
    if (m_previewRebuildPending)
        return;
    m_previewRebuildPending = true;
    // The view is the timer's context, so the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // `showEvent` may have rebuilt in the meantime and cleared the flag; the timer then has
        // nothing left to do.
        if (m_previewRebuildPending)
            rebuildPreview();
    });
}

void ClipBrowserView::rebuildPreview()
{
    // Cleared before the model is read, so a change signalled during the rebuild schedules another
    // one instead of being lost.
    m_previewRebuildPending = false;
    MainClipboardViewModel& model = m_viewModel;
    // The values are a snapshot, but the model's actions run on whatever is selected when they are
    // triggered. They hold the model by reference, so it must outlive the pane. With no clips the
    // preview shows no selection, whatever the model still holds as its selected preview.
    ClipPreviewPane::Fields fields{
        .preview = model.clips().isEmpty() ? ClipPreviewViewState::noSelection() : model.selectedPreview(),
        .openInOptions = model.selectedOpenInOptions(),
        .shareOptions = model.selectedShareOptions(),
        .openInDefaultAction = [&model] { model.openSelectedInDefaultApplication(); },
        .openInApplicationAction =
            [&model](const OpenInApplicationViewState& application) { model.openSelected(application); },
        .openInOtherApplicationAction = [&model] { model.openSelectedWithOtherApplication(); },
        .shareAction = [this](QWidget* anchor) { shareSelectedClip(anchor); },
        .copyAction = [&model] { model.copySelected(); },
        .canEditText = model.canEditSelectedText(),
        .editTextAction = m_actions.editTextAction,
        .canSave = model.canSaveSelected(),
        .saveAction = m_actions.saveSelectedAction,
        .pastePlainTextAction = m_actions.pane.pasteAsPlainTextAction,
        .pinAction = [&model] { model.togglePinSelected(); },
        .canRename = model.canRenameSelected(),
        .renameAction = [&model] { model.requestRenameSelected(); },
        .deleteAction = [&model] { model.deleteSelected(); },
    };
    // One pane for the view's life: what the reader scrolled, selected or opened stays.
    if (m_preview) {
        m_preview->setFields(std::move(fields));
        return;
    }
    m_preview = new ClipPreviewPane(std::move(fields), m_applications, m_previewHost);
    m_previewHost->layout()->addWidget(m_preview);
}

void ClipBrowserView::showEvent(QShowEvent* event)
{
    // A change while hidden is shown in the first frame, not one turn after it.
    if (m_previewRebuildPending)
        rebuildPreview();
    QWidget::showEvent(event);
}

// With nothing to share or no presenter set, this returns early and an earlier action error stays
// as it was.
void ClipBrowserView::shareSelectedClip(QWidget* anchor)
{
    const QList<ClipShareItem> items = m_viewModel.shareItemsForSelectedClip();
    if (items.isEmpty() || !m_actions.pane.presentShare)
        return;
    try {
        m_actions.pane.presentShare(items, anchor, std::nullopt);
    } catch (const std::exception& error) {
        // Only exceptions derived from `std::exception` are reported; the return keeps the error
        // just reported from being cleared below.
        m_viewModel.reportSharePresentationError(error);
        return;
    }
    m_viewModel.clearActionError();
}

} // namespace tovarine
