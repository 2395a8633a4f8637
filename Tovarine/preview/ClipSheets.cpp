/*
 * Implements three sheets on top of ClipSheet: choosing a category for a clip, renaming it, and
 * editing its expansion shortcut. The sheets keep no state of their own beyond their widgets:
 * input and button clicks go to MainClipboardViewModel, and its change signals bring the current
 * values back into the widgets. Each constructor builds the controls, connects the signals, then
 * runs its follow methods once, because the view model may already hold values by then. No sheet
 * closes itself; cancelling, too, is just a call to the view model.
 */
#include "preview/ClipSheets.h"

#include "main/MainClipboardViewModel.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovarine {

namespace {

constexpr int kMoveWidth = 320;
constexpr int kRenameWidth = 360;
constexpr int kExpansionWidth = 380;

/// One category of the move picker: its name and a chevron on a faint rounded card.
class MoveTargetRow final : public QAbstractButton {
public:
    explicit MoveTargetRow(const QString& name)
    {
        setText(name);
        setAccessibleName(name);
        QFont rowFont = font();
        rowFont.setPixelSize(13);
        rowFont.setWeight(QFont::DemiBold);
        setFont(rowFont);
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Name, both margins, chevron and the gap of 8 before it: a name 100 wide asks for 100 +
        // 24 + 12 + 8 = 144. The height repeats the fixed 36.
        return {QFontMetrics(font()).horizontalAdvance(text()) + 2 * kMargin + kChevron + 8, 36};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = paletteColor(PaletteColor::Primary, palette());
        // Scales the alpha, so a palette colour that is already translucent stays in proportion.
        fill.setAlphaF(fill.alphaF() * 0.06f);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(card, fill);
        const QRect content = rect().adjusted(kMargin, 0, -kMargin, 0);
        painter.setPen(paletteColor(PaletteColor::Primary, palette()));
        const QFontMetrics metrics(font());
        // The name gives up the chevron's width and the gap, and is elided to what is left. In a
        // sheet 320 wide with margins of 22 the row is 276, the content 252 and the name at most
        // 232.
        painter.drawText(content.adjusted(0, 0, -(kChevron + 8), 0), Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(text(), Qt::ElideRight, content.width() - kChevron - 8));
        const QIcon chevron = tintedSymbolIcon(u"chevron.right", paletteColor(PaletteColor::Secondary, palette()));
        // QRect::right() is the last pixel inside, not the edge after it, hence the + 1. For
        // content from 12 to 263 the chevron starts at 252 and ends on 263, flush with the
        // content.
        chevron.paint(&painter, QRect(content.right() - kChevron + 1, (height() - kChevron) / 2, kChevron, kChevron));
    }

private:
    static constexpr int kMargin = 12;
    static constexpr int kChevron = 12;
};

} // namespace

// Move.

ClipMoveCategorySheet::ClipMoveCategorySheet(MainClipboardViewModel& viewModel, QWidget* window)
    : ClipSheet(kMoveWidth, QStringLiteral("Move Clip"), QStringLiteral("Choose a category for the selected clip."),
                window)
    , m_viewModel(viewModel)
{
    // The rows get a container of their own, so rebuildTargets can find, delete and hide them
    // without touching the rest of the sheet.
    m_targets = new QWidget;
    auto* targets = new QVBoxLayout(m_targets);
    targets->setContentsMargins(0, 0, 0, 0);
    targets->setSpacing(8);
    body()->addWidget(m_targets);
    m_empty = new QLabel(QStringLiteral("No custom categories available."));
    m_empty->setObjectName(QStringLiteral("noCategories"));
    m_empty->setFont(textFont(TextStyle::Subheadline, std::nullopt, font()));
    m_empty->setContentsMargins(0, 8, 0, 8);
    QPalette secondary = m_empty->palette();
    secondary.setColor(QPalette::WindowText, paletteColor(PaletteColor::Secondary, palette()));
    m_empty->setPalette(secondary);
    body()->addWidget(m_empty);

    QHBoxLayout* row = buttonRow();
    row->addStretch(1);
    // This m_cancel is the button; the callback for Escape is kept separately in the base class
    // and set through setCancelAction.
    m_cancel = addButton(row, QStringLiteral("Cancel"), [this] { m_viewModel.cancelMoveCategoryPicker(); });
    m_cancel->setObjectName(QStringLiteral("cancel"));
    setCancelAction([this] { m_viewModel.cancelMoveCategoryPicker(); });

    connect(&m_viewModel, &MainClipboardViewModel::moveCategoryPickerChanged, this,
            &ClipMoveCategorySheet::rebuildTargets);
    rebuildTargets();
}

QList<QAbstractButton*> ClipMoveCategorySheet::targetButtons() const
{
    // The rows are read from the widget tree, so there is no second list to keep in step with it.
    return m_targets->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
}

void ClipMoveCategorySheet::rebuildTargets()
{
    // The loop walks a list made beforehand, so removing children does not disturb it.
    for (QAbstractButton* button : targetButtons())
        delete button;
    const auto& picker = m_viewModel.moveCategoryPicker();
    // Without an open picker the list is empty, and the sheet shows the same label as for a picker
    // without categories.
    const QList<ClipCategoryMoveTargetViewState> targets =
        picker ? picker->targets : QList<ClipCategoryMoveTargetViewState>();
    for (const ClipCategoryMoveTargetViewState& target : targets) {
        auto* button = new MoveTargetRow(target.displayName);
        // Copied for the handler, since `target` refers into a list that is gone when the click
        // comes.
        const UserClipCategoryID id = target.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { m_viewModel.confirmMoveSelected(id); });
        m_targets->layout()->addWidget(button);
    }
    // Exactly one of the two is visible: the rows or the label that says there are none.
    m_targets->setVisible(!targets.isEmpty());
    m_empty->setVisible(targets.isEmpty());
    // The height depends on the number of rows: three take 3 * 36 + 2 * 8 = 124.
    refit();
}

// Rename.

ClipRenameSheet::ClipRenameSheet(MainClipboardViewModel& viewModel, QWidget* window)
    : ClipSheet(kRenameWidth, QStringLiteral("Rename Clip"),
                QStringLiteral("Give this clip a short local title for easier search."), window)
    , m_viewModel(viewModel)
{
    // Return in the field saves directly, without going through the Save button.
    m_field = addField(QStringLiteral("Friendly title"), [this] { m_viewModel.saveRename(); });
    // textEdited fires for the user's edits but not for setText, so the text that followViewModel
    // writes is not sent back as a new draft.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_viewModel.setRenameTitleDraft(text); });

    QHBoxLayout* row = buttonRow();
    m_reset = addButton(row, QStringLiteral("Reset Title"), [this] {
        // A reset is a save with an empty draft. saveRename takes no title, so the draft has to be
        // emptied first.
        m_viewModel.setRenameTitleDraft(QString());
        m_viewModel.saveRename();
    });
    m_reset->setObjectName(QStringLiteral("reset"));
    row->addStretch(1);
    m_cancel = addButton(row, QStringLiteral("Cancel"), [this] { m_viewModel.cancelRename(); });
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save = addButton(row, QStringLiteral("Save"), [this] { m_viewModel.saveRename(); });
    m_save->setObjectName(QStringLiteral("save"));
    // Return outside the field clicks Save.
    setDefaultAction(m_save);
    setCancelAction([this] { m_viewModel.cancelRename(); });

    connect(&m_viewModel, &MainClipboardViewModel::renameTitleDraftChanged, this, &ClipRenameSheet::followViewModel);
    connect(&m_viewModel, &MainClipboardViewModel::renameTargetChanged, this, &ClipRenameSheet::followViewModel);
    followViewModel();
}

void ClipRenameSheet::followViewModel()
{
    // While the user types, the draft already equals the field. Skipping setText then keeps the
    // cursor in place and avoids selecting the text under the user's hands.
    if (m_field->text() != m_viewModel.renameTitleDraft()) {
        m_field->setText(m_viewModel.renameTitleDraft());
        // The studio shows the sheet before the model proposes the title: a proposed
        // title is selected, as desktop rename fields do, so typing replaces it.
        m_field->selectAll();
    }
    const auto& target = m_viewModel.renameTarget();
    // There is something to reset only if the clip already has a friendly title; without a target
    // the button is disabled as well.
    m_reset->setEnabled(target && target->existingFriendlyTitle.has_value());
}

// Expansion shortcut.

ClipExpansionShortcutSheet::ClipExpansionShortcutSheet(MainClipboardViewModel& viewModel, QWidget* window)
    : ClipSheet(kExpansionWidth, QStringLiteral("Expansion Shortcut"),
                QStringLiteral("Set a short code that expands this clip from anywhere Text Expansion is enabled."),
                window)
    , m_viewModel(viewModel)
{
    m_field =
        addField(QStringLiteral("Shortcut, for example ss"), [this] { m_viewModel.saveExpansionShortcutAssignment(); });
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_viewModel.setExpansionShortcutDraft(text); });
    m_enabled = new QCheckBox(QStringLiteral("Enabled"));
    m_enabled->setObjectName(QStringLiteral("enabled"));
    // Unlike textEdited, toggled also fires when followDrafts calls setChecked; the handler then
    // passes back the value that was just read from the view model.
    connect(m_enabled, &QCheckBox::toggled, this,
            [this](bool checked) { m_viewModel.setExpansionShortcutEnabledDraft(checked); });
    body()->addWidget(m_enabled);
    m_error = addErrorLabel(false);

    QHBoxLayout* row = buttonRow();
    m_remove = addButton(row, QStringLiteral("Remove"), [this] { m_viewModel.removeExpansionShortcutAssignment(); });
    m_remove->setObjectName(QStringLiteral("remove"));
    row->addStretch(1);
    m_cancel = addButton(row, QStringLiteral("Cancel"), [this] { m_viewModel.cancelExpansionShortcutEditor(); });
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_save = addButton(row, QStringLiteral("Save"), [this] { m_viewModel.saveExpansionShortcutAssignment(); });
    m_save->setObjectName(QStringLiteral("save"));
    setDefaultAction(m_save);
    setCancelAction([this] { m_viewModel.cancelExpansionShortcutEditor(); });

    // The editor, the two drafts and the error change independently. Each signal leads to the
    // method for its part, so a keystroke does not touch the header or the error line.
    connect(&m_viewModel, &MainClipboardViewModel::expansionShortcutEditorChanged, this,
            &ClipExpansionShortcutSheet::followEditor);
    connect(&m_viewModel, &MainClipboardViewModel::expansionShortcutDraftChanged, this,
            &ClipExpansionShortcutSheet::followDrafts);
    connect(&m_viewModel, &MainClipboardViewModel::expansionShortcutEnabledDraftChanged, this,
            &ClipExpansionShortcutSheet::followDrafts);
    connect(&m_viewModel, &MainClipboardViewModel::errorMessageChanged, this, &ClipExpansionShortcutSheet::followError);
    // Fills the sheet from the current state; the last call also fits the height.
    followEditor();
    followDrafts();
    followError();
}

// Adapts the wording to the open editor and falls back to the generic title and "Save" when there
// is none. Remove appears only for a clip that already has an assignment.
void ClipExpansionShortcutSheet::followEditor()
{
    const auto& editor = m_viewModel.expansionShortcutEditor();
    setHeaderTitle(editor ? editor->title() : QStringLiteral("Expansion Shortcut"));
    m_save->setText(editor ? editor->actionTitle() : QStringLiteral("Save"));
    m_remove->setVisible(editor && editor->existingAssignment.has_value());
}

void ClipExpansionShortcutSheet::followDrafts()
{
    // Writes only on a difference, because setText would move the cursor to the end during typing.
    if (m_field->text() != m_viewModel.expansionShortcutDraft())
        m_field->setText(m_viewModel.expansionShortcutDraft());
    if (m_enabled->isChecked() != m_viewModel.expansionShortcutEnabledDraft())
        m_enabled->setChecked(m_viewModel.expansionShortcutEnabledDraft());
}

void ClipExpansionShortcutSheet::followError()
{
    const auto& error = m_viewModel.errorMessage();
    // No error clears the old text too, so it cannot flash up with the next one.
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    // Showing or hiding the line changes the height needed, and the sheet's height is fixed until
    // it is fitted again.
    refit();
}

} // namespace tovarine
