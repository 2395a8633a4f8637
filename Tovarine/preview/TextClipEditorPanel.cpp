/*
 * Runs the floating window in which a clip's text is edited. The controller builds a panel, puts a
 * popup in it and gives the popup callbacks for copy, save and cancel that lead back to the view
 * model. Typed text stays in the editor widget and reaches the view model's draft through
 * commitDraft, which has to run before code reads or changes that draft; followDraft carries
 * changes the other way. Closing the panel only hides it and signals, and the controller's
 * tearDown, run directly or a turn later, settles the draft and releases the panel.
 */
#include "preview/TextClipEditorPanel.h"

#include "HostKit/WindowHints.h"
#include "main/MainClipboardViewModel.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace tovarine {

namespace {

// The line has no parent yet; the layout it is added to gives it one and with that an owner.
QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setObjectName(QStringLiteral("divider"));
    // A plain line draws in the text colour; a divider is the faint separator line.
    line->setFixedHeight(1);
    // A plain frame is drawn in the WindowText colour, so changing that one role in a copy of the
    // palette recolours the line and leaves the other roles alone.
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, paletteColor(PaletteColor::Tertiary, palette));
    line->setPalette(palette);
    return line;
}

void setForeground(QWidget& widget, PaletteColor color)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, paletteColor(color, palette));
    widget.setPalette(palette);
}

/// A button whose content is a footer label.
QPushButton* footerButton(const QString& title, const std::optional<QString>& systemImage, const QString& shortcut,
                          const QString& accessibleName)
{
    auto* button = new QPushButton;
    button->setAutoDefault(false);
    // The button has no text of its own, since the title sits in a child label, so assistive tools
    // need this name.
    button->setAccessibleName(accessibleName);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(12, 4, 12, 4);
    auto* label = new TextEditorFooterButtonLabel(title, systemImage, shortcut);
    // Without this the label lying over the button could take the mouse events, and hover and
    // clicks would not reach the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    // A push button works out its size from its own text and icon, both empty here, so the room
    // comes from the label: 24 is the two side margins of 12, and 10 is the top and bottom margins
    // of 4 plus 2 spare.
    button->setMinimumSize(label->sizeHint() + QSize(24, 10));
    return button;
}

} // namespace

QWidget* symbolIcon(const QString& systemName, int size)
{
    auto* label = new QLabel;
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    // The symbol fills two thirds of the square, rounded down: a size of 28 gives 56 / 3 = 18.
    const int side = size * 2 / 3;
    // The QStringView argument selects the one-argument overload that returns an icon, not this
    // function.
    label->setPixmap(symbolIcon(QStringView(systemName)).pixmap(QSize(side, side), label->devicePixelRatioF()));
    label->setAccessibleName(systemName);
    return label;
}

void centerWindowOnPointerScreen(QWidget& window)
{
    const QPoint pointer = QCursor::pos();
    QScreen* chosen = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        // The pointer is tested against the full screen, so one resting on a taskbar still counts,
        // while the placement below uses only the available area.
        if (screen->geometry().contains(pointer)) {
            chosen = screen;
            break;
        }
    }
    if (!chosen)
        chosen = window.screen();
    if (!chosen)
        chosen = QGuiApplication::primaryScreen();
    // With no screen at all the window stays where it is.
    if (!chosen)
        return;
    const QRect area = chosen->availableGeometry();
    const QSize size = window.frameGeometry().size();
    // For an available area of 1920 x 1040 at (0, 0) and a 760 x 540 window this gives x = 960 -
    // 380 = 580 and y = 520 - 270 = 250. Adding the area's origin keeps the result right on
    // screens that do not start at (0, 0).
    window.move(area.x() + area.width() / 2 - size.width() / 2, area.y() + area.height() / 2 - size.height() / 2);
}

TextEditorFooterButtonLabel::TextEditorFooterButtonLabel(const QString& title,
                                                         const std::optional<QString>& systemImage,
                                                         const QString& shortcut, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Without a symbol no icon label is made, so the title starts at the left edge with no gap
    // before it.
    if (systemImage) {
        auto* icon = new QLabel;
        icon->setPixmap(symbolIcon(QStringView(*systemImage)).pixmap(QSize(14, 14), devicePixelRatioF()));
        layout->addWidget(icon);
    }
    m_title = new QLabel(title);
    m_title->setObjectName(QStringLiteral("title"));
    layout->addWidget(m_title);
    m_shortcut = new QLabel(shortcut);
    m_shortcut->setObjectName(QStringLiteral("shortcut"));
    QFont hint = font();
    hint.setPixelSize(11);
    hint.setWeight(QFont::DemiBold);
    m_shortcut->setFont(hint);
    setForeground(*m_shortcut, PaletteColor::Secondary);
    layout->addWidget(m_shortcut);
}

// Popup.

TextClipEditorPopup::TextClipEditorPopup(MainClipboardViewModel& viewModel, std::function<bool()> copyAction,
                                         std::function<bool()> saveAction, std::function<void()> cancelAction,
                                         QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
{
    setMinimumSize(kMinimumSize);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 16);
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel(QStringLiteral("Edit Clip"));
    m_title->setObjectName(QStringLiteral("editorTitle"));
    QFont titleFont = font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    titles->addWidget(m_title);
    m_source = new QLabel;
    m_source->setObjectName(QStringLiteral("sourceName"));
    m_source->setFont(textFont(TextStyle::Footnote, std::nullopt, font()));
    setForeground(*m_source, PaletteColor::Secondary);
    titles->addWidget(m_source);
    header->addLayout(titles);
    header->addStretch(1);

    m_casing = new QToolButton;
    m_casing->setObjectName(QStringLiteral("casing"));
    m_casing->setText(QStringLiteral("Case"));
    m_casing->setIcon(tovarine::symbolIcon(u"textformat"));
    m_casing->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_casing->setPopupMode(QToolButton::InstantPopup);
    m_casing->setToolTip(QStringLiteral("Apply text case"));
    m_casing->setAccessibleName(QStringLiteral("Text casing options"));
    // The menu starts empty and belongs to the button; fillCasingMenu gives it entries each time
    // it is about to show.
    m_casing->setMenu(new QMenu(m_casing));
    // Built as it opens, from the draft of that moment.
    connect(m_casing->menu(), &QMenu::aboutToShow, this, &TextClipEditorPopup::fillCasingMenu);
    header->addWidget(m_casing);

    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoRaise(true);
    m_close->setIcon(tovarine::symbolIcon(u"xmark"));
    m_close->setIconSize(QSize(18, 18));
    m_close->setFixedSize(28, 28);
    m_close->setToolTip(QStringLiteral("Cancel editing"));
    m_close->setAccessibleName(QStringLiteral("Cancel editing"));
    connect(m_close, &QToolButton::clicked, this, [cancelAction] { cancelAction(); });
    header->addWidget(m_close);
    layout->addLayout(header);
    layout->addWidget(divider());

    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("draft"));
    m_editor->setAccessibleName(QStringLiteral("Text editor draft"));
    m_editor->setFrameShape(QFrame::NoFrame);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the size comes from the body style; the family stays the system's fixed-width one.
    mono.setPointSizeF(textFont(TextStyle::Body, std::nullopt, font()).pointSizeF());
    m_editor->setFont(mono);
    auto* editorHolder = new QWidget;
    auto* editorLayout = new QVBoxLayout(editorHolder);
    editorLayout->setContentsMargins(14, 14, 14, 14);
    editorLayout->addWidget(m_editor);
    // The stretch of 1 hands spare height to the editor, so header, error line and footer keep
    // their own heights.
    layout->addWidget(editorHolder, 1);

    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("copyError"));
    m_error->setWordWrap(true);
    // Plain text keeps characters such as < in a message from being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setContentsMargins(20, 0, 20, 10);
    setForeground(*m_error, PaletteColor::Red);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addWidget(divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(10);
    m_cancel =
        footerButton(QStringLiteral("Cancel"), std::nullopt, QStringLiteral("Esc"), QStringLiteral("Cancel editing"));
    m_cancel->setObjectName(QStringLiteral("cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [cancelAction] { cancelAction(); });
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    m_copy = footerButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), QStringLiteral("Ctrl+Shift+C"),
                          QStringLiteral("Copy edited text"));
    m_copy->setObjectName(QStringLiteral("copy"));
    footer->addWidget(m_copy);
    m_save = footerButton(QStringLiteral("Copy & Close"), QStringLiteral("checkmark"), QStringLiteral("Ctrl+Return"),
                          QStringLiteral("Copy edited text and close editor"));
    m_save->setObjectName(QStringLiteral("save"));
    m_save->setDefault(true);
    footer->addWidget(m_save);
    layout->addLayout(footer);

    // A copy reads the typed text first and shows its own failure here: the studio,
    // where the view model's message appears, is hidden while the editor is open.
    const std::function<void()> copy = [this, copyAction] {
        commitDraft();
        showCopyOutcome(copyAction());
    };
    const std::function<void()> save = [this, saveAction] {
        commitDraft();
        // The save action may close the editor and release this popup, so the popup is checked
        // again before its error label is touched. A successful save shows nothing.
        const QPointer<TextClipEditorPopup> self(this);
        const bool copied = saveAction();
        if (self && !copied)
            showCopyOutcome(false);
    };
    connect(m_copy, &QPushButton::clicked, this, copy);
    connect(m_save, &QPushButton::clicked, this, save);

    const auto shortcut = [this](const QKeySequence& keys, const std::function<void()>& action) {
        auto* key = new QShortcut(keys, this);
        // The keys work while the focus is in the popup or one of its children, which includes the
        // text editor.
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [action] { action(); });
    };
    shortcut(QKeySequence(Qt::Key_Escape), cancelAction);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), copy);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), save);
    // Key_Enter is the keypad's key and Key_Return the main one, so each needs its own shortcut.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), save);

    // Per key only a flag: the text is read when a command needs it.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_viewModel)
            return;
        if (m_viewModel->textEditorDraft()) {
            m_draftBehind = true;
            return;
        }
        // Without a draft the typed text is dropped: show the empty text again.
        QTimer::singleShot(0, this, &TextClipEditorPopup::followDraft);
    });
    connect(&viewModel, &MainClipboardViewModel::textEditorDraftChanged, this, &TextClipEditorPopup::followDraft);
    // The first call fills the editor, source name and casing state, as no change signal has
    // arrived yet.
    followDraft();
}

// Sends the editor's text only if it changed since the last exchange and a draft exists to take
// it. After typing "abc" the first call passes "abc" on and a second returns at once, so callers
// may commit freely.
void TextClipEditorPopup::commitDraft()
{
    if (!m_draftBehind || !m_viewModel || !m_viewModel->textEditorDraft())
        return;
    m_draftBehind = false;
    // While this is set, followDraft leaves the editor alone when the update is signalled back, so
    // the cursor and undo history survive a commit.
    m_committing = true;
    m_viewModel->updateTextEditorDraft(m_editor->toPlainText());
    m_committing = false;
}

// Success clears a message left by an earlier failure. A failure shows the view model's message,
// or a fixed one if it has none.
void TextClipEditorPopup::showCopyOutcome(bool copied)
{
    if (copied || !m_viewModel) {
        m_error->hide();
        return;
    }
    m_error->setText(m_viewModel->errorMessage().value_or(QStringLiteral("The text could not be copied.")));
    m_error->show();
}

// Brings the widgets in line with the draft, or with its absence: then the text is empty, the
// source name hidden and the casing button disabled.
void TextClipEditorPopup::followDraft()
{
    if (!m_viewModel)
        return;
    const auto& draft = m_viewModel->textEditorDraft();
    // The draft took the editor's own text: nothing to show again.
    if (!m_committing) {
        const QString text = draft ? draft->draftText() : QString();
        // Setting the text resets the cursor and the undo history, so equal text is left as it is.
        if (m_editor->toPlainText() != text) {
            // Blocked signals keep this change from being taken for typing by the textChanged
            // handler.
            const QSignalBlocker quiet(m_editor);
            // The cursor is held within the new text: position 10 in a text now 4 characters long
            // becomes 4. A position past the end would be refused and leave the cursor at the
            // start.
            const int position = std::min(m_editor->textCursor().position(), static_cast<int>(text.size()));
            m_editor->setPlainText(text);
            QTextCursor cursor = m_editor->textCursor();
            cursor.setPosition(position);
            m_editor->setTextCursor(cursor);
        }
        // Editor and draft now agree. Typing not committed before this point has been replaced by
        // the draft's text, which is why commands that change the draft commit first.
        m_draftBehind = false;
    }
    // A source name of blanks only trims to nothing and hides the label like a missing one.
    const QString source = draft && draft->sourceName() ? draft->sourceName()->trimmed() : QString();
    m_source->setText(source);
    m_source->setVisible(!source.isEmpty());
    m_casing->setEnabled(draft.has_value());
}

void TextClipEditorPopup::fillCasingMenu()
{
    QMenu* menu = m_casing->menu();
    menu->clear();
    if (!m_viewModel || !m_viewModel->textEditorDraft())
        return;
    for (const TextCasingAction action : m_viewModel->textEditorDraft()->casingActions()) {
        QAction* entry = menu->addAction(menuTitle(action));
        entry->setToolTip(accessibilityLabel(action));
        connect(entry, &QAction::triggered, this, [this, action] {
            if (!m_viewModel)
                return;
            // Casing works on the draft, so the typed text must be in it first; otherwise the
            // changed draft would come back through followDraft and overwrite the latest typing.
            commitDraft();
            m_viewModel->applyTextEditorCasing(action);
        });
    }
}

void TextClipEditorPopup::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus is set a turn later, once the show event has been handled; the guard covers an
    // editor deleted in between.
    QTimer::singleShot(0, m_editor, [editor = QPointer<QPlainTextEdit>(m_editor)] {
        if (editor)
            editor->setFocus(Qt::OtherFocusReason);
    });
}

// Panel.

TextClipEditorPanel::TextClipEditorPanel()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("com.hollbeck.tovarine.text-editor"));
    // For the window manager only: the panel draws no title bar.
    setWindowTitle(QStringLiteral("Edit Clip"));
    setFixedSize(kSize);
    // Closing only hides the panel, so the controller's pointer stays valid after close() and
    // deletion is left to tearDown.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The old popup is deleted later, as one of its own handlers may still be running, and hidden now
// so that it takes no room beside the new one. The layout makes the panel the parent of `popup`.
void TextClipEditorPanel::setPopup(TextClipEditorPopup* popup)
{
    if (m_popup)
        m_popup->deleteLater();
    if (m_popup)
        m_popup->hide();
    m_popup = popup;
    layout()->addWidget(popup);
    // On a hidden panel the popup appears together with it; on a visible one it has to be shown
    // here.
    if (isVisible())
        popup->show();
}

void TextClipEditorPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    hostkit::keepOnAllWorkspacesOffTaskbar(winId());
}

void TextClipEditorPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // This is emitted while close() is still running, so a receiver must not delete the panel
    // directly.
    Q_EMIT closing();
}

void TextClipEditorPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The event comes both when the window gains and when it loses activation; only the gain is
    // reported.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Q_EMIT activated();
}

void TextClipEditorPanel::mousePressEvent(QMouseEvent* event)
{
    // Remembers where in the panel it was grabbed. With the panel at (400, 250) and a press at
    // (500, 300) the offset is (100, 50), and a pointer moved to (520, 310) puts the panel at
    // (420, 260). Presses that a child accepts, as in the text editor, do not arrive here.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void TextClipEditorPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void TextClipEditorPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends the drag; the next left press takes a new offset.
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

// Controller.

TextClipEditorPanelController::TextClipEditorPanelController(QObject* parent)
    : QObject(parent)
{
}

TextClipEditorPanelController::~TextClipEditorPanelController()
{
    // The panel has no parent to delete it. If it is already gone the guarded pointer is null and
    // the delete does nothing.
    delete m_panel;
}

TextClipEditorPopup* TextClipEditorPanelController::makeHostingController(MainClipboardViewModel& viewModel)
{
    // The callbacks are copied into the popup's connections and hold guarded pointers, so each may
    // run after the view model or the controller is gone.
    QPointer<MainClipboardViewModel> model(&viewModel);
    QPointer<TextClipEditorPanelController> self(this);
    const auto copy = [model] { return model && model->copyTextEditorDraft(); };
    const auto save = [model, self] {
        // On failure the panel stays open, and the false result makes the popup show the error.
        if (!model || !model->saveTextEditorDraft())
            return false;
        if (!self)
            return true;
        // Cleared before close(), so a teardown set off by that close cannot cancel the draft just
        // saved. tearDown sets it back to true.
        self->m_shouldCancelDraftOnClose = false;
        if (self->m_panel)
            self->m_panel->close();
        self->tearDown(false);
        return true;
    };
    const auto cancel = [model, self] {
        // The draft is cancelled here, so the teardown below is told not to cancel it a second
        // time.
        if (model)
            model->cancelTextEditorDraft();
        if (!self)
            return;
        self->m_shouldCancelDraftOnClose = false;
        if (self->m_panel)
            self->m_panel->close();
        self->tearDown(false);
    };
    return new TextClipEditorPopup(viewModel, copy, save, cancel);
}

void TextClipEditorPanelController::show(MainClipboardViewModel& viewModel)
{
    m_viewModel = &viewModel;
    // A panel that is hidden but still held was closed with its teardown yet to run. Ending it
    // here keeps the draft and clears m_panel, so the nested call goes straight to building a new
    // panel, and the pending teardown no longer matches.
    if (m_panel && !m_panel->isVisible()) {
        tearDown(false);
        show(viewModel);
        return;
    }
    if (m_panel) {
        // The new content starts from the draft: it takes what was typed first.
        if (m_panel->popup())
            m_panel->popup()->commitDraft();
        m_panel->setPopup(makeHostingController(viewModel));
    } else {
        auto* panel = new TextClipEditorPanel;
        panel->setPopup(makeHostingController(viewModel));
        QPointer<TextClipEditorPanelController> self(this);
        QPointer<TextClipEditorPanel> watched(panel);
        // Both run a turn later, after the event that closed or activated the panel.
        connect(panel, &TextClipEditorPanel::closing, this, [self, watched] {
            QTimer::singleShot(0, [self, watched] {
                // The comparison stops a late callback of an old panel from tearing down its
                // successor. The flag is read now, not when the panel closed.
                if (self && watched && self->m_panel == watched)
                    self->tearDown(self->m_shouldCancelDraftOnClose);
            });
        });
        connect(panel, &TextClipEditorPanel::activated, this, [self, watched] {
            QTimer::singleShot(0, [self, watched] {
                if (self && watched)
                    centerWindowOnPointerScreen(*watched);
            });
        });
        m_panel = panel;
        // A close from outside, such as by the window manager, cancels the draft; save and cancel
        // clear this flag themselves.
        m_shouldCancelDraftOnClose = true;
    }
    m_panel->show();
    centerWindowOnPointerScreen(*m_panel);
    m_panel->raise();
    m_panel->activateWindow();
    // The native window handle can be null until the panel has been shown, so this step comes
    // after show().
    if (QWindow* window = m_panel->windowHandle())
        window->requestActivate();
}

// Settles the draft first, while popup and view model can still be reached, then releases the
// panel and resets the state for the next show. A repeated call finds neither panel nor view model
// and only resets.
void TextClipEditorPanelController::tearDown(bool cancelDraft)
{
    // A kept draft keeps what was typed.
    if (!cancelDraft && m_panel && m_panel->popup())
        m_panel->popup()->commitDraft();
    if (cancelDraft && m_viewModel)
        m_viewModel->cancelTextEditorDraft();
    if (m_panel) {
        // Stops further closing and activated signals from reaching this controller; callbacks
        // already queued check their guarded pointers instead.
        m_panel->disconnect(this);
        // Released, not closed: a hidden panel goes without a close of its own.
        m_panel->hide();
        // Save and cancel get here from a click or shortcut inside this very panel, so it must
        // outlive the handler that is still running.
        m_panel->deleteLater();
    }
    m_panel = nullptr;
    m_shouldCancelDraftOnClose = true;
    m_viewModel = nullptr;
}

} // namespace tovarine
