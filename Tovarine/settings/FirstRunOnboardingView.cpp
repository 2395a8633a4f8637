/*
 * Builds a fixed-size dialog with a header, a stack of four step pages and a footer, and keeps it
 * in line with two models it does not own. Control runs in a loop: a button or the recorder calls
 * a model operation, the model emits a change signal, and a redraw method reads the model again
 * and writes it into the widgets. The build methods therefore leave changing labels empty, and the
 * constructor has to build, then connect, then redraw once. Showing the sheet or changing step
 * while it is visible also runs `arrive()`, which rereads outside state. An event filter on the
 * native window swallows the repeats of a held Return before they reach a button.
 */
#include "settings/FirstRunOnboardingView.h"

#include "HostKit/KeyRepeats.h"
#include "identity/AppBrand.h"
#include "platform/PermissionTypes.h"
#include "presentation/FirstRunOnboardingViewModel.h"
#include "presentation/StartAtLoginSettingsViewModel.h"
#include "settings/OnboardingHighlightGrid.h"
#include "settings/OnboardingHighlightView.h"
#include "settings/PermissionStatusRow.h"
#include "settings/SettingsPaneStyle.h"
#include "settings/ShortcutRecorderControl.h"
#include "style/Palette.h"
#include "style/SymbolIcons.h"
#include "style/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <utility>

namespace tovarine {

using namespace settingsstyle;

namespace {

// Used on all four sides of the upper area and on the left and right of the footer, so the step
// pages and the footer buttons line up. With `kWidth` at 640, two insets of 28 leave 584 for a
// page.
constexpr int kAreaInset = 28;
constexpr int kAreaSpacing = 18;
constexpr int kHeaderSpacing = 14;
constexpr int kHeaderTextSpacing = 4;
constexpr int kAppIconSize = 52;
constexpr qreal kAppIconCornerRadius = 11;
constexpr int kFooterVerticalInset = 16;
constexpr int kStepSpacing = 18;
constexpr int kPermissionsStepSpacing = 16;
constexpr int kBoxRowSpacing = 12;
constexpr int kBoxTextSpacing = 3;
constexpr int kMinimumGap = 12;
constexpr int kPermissionDividerInset = 48;
constexpr int kStatusLineSpacing = 4;
constexpr int kTrySymbolSize = 34;
constexpr int kTrySpacing = 14;

using Step = FirstRunOnboardingViewModel::Step;

/// The footer's bar: the window's colour lifted a little toward the base, as a
/// material under the buttons.
class FooterBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The order of the two fills matters: the lift is half transparent and blends with what is
    // already painted, so the opaque window colour goes first. A window grey of 240 under a base
    // of 255 comes out at about 248. Both colours are read at each paint, so the bar follows the
    // palette.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor lift = palette().color(QPalette::Base);
        lift.setAlphaF(0.5f);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.fillRect(rect(), lift);
    }
};

// Makes the footer's secondary buttons, Skip and Back. The primary button is not made here,
// because it has to stay the dialog's default button.
QPushButton* makeButton(const QString& name, const QString& text, const QString& accessibleName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    // Return belongs to the primary button alone, wherever the focus is.
    button->setAutoDefault(false);
    // A push button inside a dialog is auto-default unless told otherwise, and would take over
    // Return while it has the focus.
    return button;
}

/// A step's page: a leading-aligned column that keeps its blocks at the top.
QVBoxLayout* makeStepColumn(QWidget* page, int spacing)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// Every step page has a label with this object name, so a lookup by name has to start from the
// page and not from the sheet.
QLabel* makeStepTitle(const QString& text, QWidget* parent)
{
    QLabel* title = makeText(text, TextStyle::Title2, QFont::DemiBold, PaletteColor::Primary, false, parent);
    title->setObjectName(QStringLiteral("stepTitle"));
    return title;
}

// The object name set here is a default: callers that need to find their label again, such as the
// product description or the try-it message, set another name afterwards.
QLabel* makeStepText(const QString& text, TextStyle style, QWidget* parent)
{
    QLabel* label = makeText(text, style, std::nullopt, PaletteColor::Secondary, true, parent);
    label->setObjectName(QStringLiteral("stepText"));
    return label;
}

/// A box's title and its explanation, one above the other.
QVBoxLayout* makeBoxTexts(const QString& title, const QString& detail, QWidget* parent)
{
    // The labels get their parent widget at once, but this layout has none until the caller adds
    // it to a row with `addLayout()`.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kBoxTextSpacing);
    QLabel* heading = makeText(title, TextStyle::Subheadline, QFont::DemiBold, PaletteColor::Primary, false, parent);
    heading->setObjectName(QStringLiteral("boxTitle"));
    texts->addWidget(heading);
    QLabel* explanation = makeText(detail, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, parent);
    explanation->setObjectName(QStringLiteral("boxText"));
    texts->addWidget(explanation);
    return texts;
}

} // namespace

// The parent is the top-level window of the widget passed in, so any widget inside the host window
// will do, and null gives a dialog without a parent. The order in the body is fixed: the redraw
// methods use members that the build methods set, without checking them for null, so no signal may
// be connected and no redraw run before the header, the pages and the footer exist.
FirstRunOnboardingView::FirstRunOnboardingView(FirstRunOnboardingViewModel& viewModel,
                                               StartAtLoginSettingsViewModel& startAtLoginViewModel, QWidget* window)
    : QDialog(window ? window->window() : nullptr)
    , m_viewModel(viewModel)
    , m_startAtLogin(startAtLoginViewModel)
{
    setObjectName(QStringLiteral("onboarding"));
    // Blocks input to the parent window and its ancestors only, not to other windows of the
    // application.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(m_viewModel.appInfo().appName);
    setFixedSize(kWidth, kHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* upper = new QWidget(this);
    auto* upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(kAreaInset, kAreaInset, kAreaInset, kAreaInset);
    upperLayout->setSpacing(kAreaSpacing);
    upperLayout->addWidget(buildHeader());
    upperLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, 0, 0, upper));

    // Takes the spare height of the upper area through its stretch of 1, so header and divider
    // stay in place when the page changes.
    m_steps = new QStackedWidget(upper);
    m_steps->setObjectName(QStringLiteral("steps"));
    m_steps->setMinimumHeight(kMinimumStepHeight);
    // Pages in the model's step order, so a step's raw value is its page.
    m_steps->addWidget(buildWelcomeStep());
    m_steps->addWidget(buildShortcutStep());
    m_steps->addWidget(buildPermissionsStep());
    m_steps->addWidget(buildTryItStep());
    upperLayout->addWidget(m_steps, 1);
    root->addWidget(upper, 1);

    root->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, 0, 0, this));
    root->addWidget(buildFooter());

    // The page is switched before `arrive()` so that focus and rereading apply to the step now on
    // display. While the sheet is hidden only the redraw happens; the arrival is then made up for
    // in `showEvent()`.
    connect(&m_viewModel, &FirstRunOnboardingViewModel::stepChanged, this, [this] {
        redrawStep();
        if (isVisible())
            arrive();
    });
    // The shortcut is shown on two pages, in the recorder and on the try-it page, and both are
    // kept current even when neither is in front.
    connect(&m_viewModel, &FirstRunOnboardingViewModel::shortcutChanged, this, [this] {
        redrawShortcut();
        redrawTryIt();
    });
    connect(&m_viewModel, &FirstRunOnboardingViewModel::shortcutMessageChanged, this,
            &FirstRunOnboardingView::redrawShortcutMessage);
    // The primary button's title is worked out by the model. It is read again on each change that
    // may affect it: the step, the readiness, the confirmation of limited permissions and the
    // tried shortcut.
    connect(&m_viewModel, &FirstRunOnboardingViewModel::permissionReadinessChanged, this, [this] {
        redrawPermissions();
        redrawPrimaryButton();
    });
    connect(&m_viewModel, &FirstRunOnboardingViewModel::permissionMessageChanged, this,
            &FirstRunOnboardingView::redrawPermissions);
    connect(&m_viewModel, &FirstRunOnboardingViewModel::hasConfirmedLimitedPermissionsChanged, this,
            &FirstRunOnboardingView::redrawPrimaryButton);
    connect(&m_viewModel, &FirstRunOnboardingViewModel::didTryShortcutChanged, this, [this] {
        redrawTryIt();
        redrawPrimaryButton();
    });
    // Status and message arrive as separate signals but share one redraw, because the message's
    // colour depends on the status.
    connect(&m_startAtLogin, &StartAtLoginSettingsViewModel::statusChanged, this,
            &FirstRunOnboardingView::redrawStartAtLogin);
    connect(&m_startAtLogin, &StartAtLoginSettingsViewModel::messageChanged, this,
            &FirstRunOnboardingView::redrawStartAtLogin);

    // The signals only report later changes, so the starting state has to be drawn by hand.
    // `redrawStep()` also fills in the primary button. Nothing arrives here, since the sheet is
    // not visible yet.
    redrawStep();
    redrawShortcut();
    redrawShortcutMessage();
    redrawStartAtLogin();
    redrawPermissions();
    redrawTryIt();
}

// The child widgets, the recorder among them, are deleted by the base class after this body has
// run, so the connection has to be cut here and not later.
FirstRunOnboardingView::~FirstRunOnboardingView()
{
    // A recorder going away mid-recording still ends it in the model; the model's
    // answer must not reach this half-destroyed sheet.
    disconnect(&m_viewModel, nullptr, this, nullptr);
}

QWidget* FirstRunOnboardingView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kHeaderSpacing);

    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setFixedSize(kAppIconSize, kAppIconSize);
    // Rendered for the screen's pixel ratio: at a ratio of 2, the 52-unit icon needs 104 device
    // pixels a side to stay sharp.
    icon->setPixmap(roundedAppIcon(kAppIconSize, kAppIconCornerRadius, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(kHeaderTextSpacing);
    QLabel* name =
        makeText(m_viewModel.appInfo().appName, TextStyle::Title, QFont::Bold, PaletteColor::Primary, false, header);
    name->setObjectName(QStringLiteral("appName"));
    texts->addWidget(name);
    // Empty until `redrawStep()` writes the step count into it.
    m_stepLine = makeText({}, TextStyle::Caption, QFont::DemiBold, PaletteColor::Secondary, false, header);
    m_stepLine->setObjectName(QStringLiteral("stepLine"));
    texts->addWidget(m_stepLine);
    layout->addLayout(texts);
    layout->addStretch(1);
    return header;
}

// Lays out Skip on the left and Back and the primary button on the right, with the stretch between
// them. Each click only calls the model. The page turns when `stepChanged` comes back, so a call
// the model ignores leaves the sheet as it was.
QWidget* FirstRunOnboardingView::buildFooter()
{
    auto* footer = new FooterBar(this);
    footer->setObjectName(QStringLiteral("footer"));
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(kAreaInset, kFooterVerticalInset, kAreaInset, kFooterVerticalInset);

    QPushButton* skip =
        makeButton(QStringLiteral("skip"), QStringLiteral("Skip"), QStringLiteral("Skip onboarding"), footer);
    // Skipping does not hide the sheet from here; that is left to the host calling `dismiss()`.
    connect(skip, &QPushButton::clicked, this, [this] { m_viewModel.skip(); });
    layout->addWidget(skip);
    layout->addStretch(1);

    m_back = makeButton(QStringLiteral("back"), QStringLiteral("Back"), QStringLiteral("Back"), footer);
    connect(m_back, &QPushButton::clicked, this, [this] { m_viewModel.goBack(); });
    layout->addWidget(m_back);

    // Created without text, because its title changes with the model's state and is set by
    // `redrawPrimaryButton()`.
    m_primary = new QPushButton(footer);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_primary->setDefault(true);
    // The prominent look: the accent as the button's face.
    QPalette prominent = m_primary->palette();
    prominent.setColor(QPalette::Button, paletteColor(PaletteColor::Accent, palette()));
    prominent.setColor(QPalette::ButtonText, palette().color(QPalette::HighlightedText));
    m_primary->setPalette(prominent);
    connect(m_primary, &QPushButton::clicked, this, [this] { m_viewModel.continueForward(); });
    layout->addWidget(m_primary);
    return footer;
}

// The one page with no redraw method: its texts come from the app info once, at construction, and
// no member keeps hold of them.
QWidget* FirstRunOnboardingView::buildWelcomeStep()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("welcomeStep"));
    QVBoxLayout* column = makeStepColumn(page, kStepSpacing);
    const AppAboutInfo& info = m_viewModel.appInfo();
    column->addWidget(makeStepTitle(QStringLiteral("Your private clipboard history"), page));
    QLabel* description = makeStepText(info.productDescription, TextStyle::Body, page);
    description->setObjectName(QStringLiteral("productDescription"));
    column->addWidget(description);
    QLabel* privacy = makeStepText(info.privacyStatement, TextStyle::Callout, page);
    privacy->setObjectName(QStringLiteral("privacyStatement"));
    column->addWidget(privacy);

    auto* grid = new OnboardingHighlightGrid(page);
    grid->setObjectName(QStringLiteral("highlights"));
    // Privacy highlights are added before the feature highlights, and the grid receives them in
    // that order.
    for (const AppAboutInfo::FeatureHighlight& highlight : info.privacyHighlights)
        grid->addItem(new OnboardingHighlightView(highlight));
    for (const AppAboutInfo::FeatureHighlight& highlight : info.featureHighlights)
        grid->addItem(new OnboardingHighlightView(highlight));
    column->addWidget(grid);
    column->addStretch(1);
    return page;
}

// Puts the recorder and the login switch in one card, with a message line for each below it. The
// recorder has neither shortcut nor callbacks until `redrawShortcut()` runs at the end of the
// constructor.
QWidget* FirstRunOnboardingView::buildShortcutStep()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("shortcutStep"));
    QVBoxLayout* column = makeStepColumn(page, kStepSpacing);
    column->addWidget(makeStepTitle(QStringLiteral("Choose how to open Tovarine"), page));
    column->addWidget(makeStepText(QStringLiteral("Use a global shortcut and optional login startup so Tovarine is "
                                                  "ready when you need it."),
                                   TextStyle::Body, page));

    auto* box = new SettingsCard(page);
    box->setObjectName(QStringLiteral("shortcutBox"));
    auto* boxLayout = new QVBoxLayout;
    boxLayout->setSpacing(0);

    auto* shortcutRow = new QHBoxLayout;
    shortcutRow->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    shortcutRow->setSpacing(kBoxRowSpacing);
    shortcutRow->addLayout(makeBoxTexts(QStringLiteral("Open ") + AppBrand::name(),
                                        QStringLiteral("Bring up your clipboard history without leaving the app you "
                                                       "are working in."),
                                        box),
                           1);
    shortcutRow->addSpacing(kMinimumGap);
    m_recorder = new ShortcutRecorderControl(box);
    m_recorder->setObjectName(QStringLiteral("recorder"));
    m_recorder->setFixedSize(kRecorderWidth, kRecorderHeight);
    shortcutRow->addWidget(m_recorder);
    QPushButton* useDefault = makeSymbolButton({}, QStringLiteral("Use Default"), SymbolButtonSize::Compact, box,
                                               QStringLiteral("Use default shortcut"));
    useDefault->setObjectName(QStringLiteral("useDefault"));
    // No redraw follows here, unlike in the recorder's callbacks: a click on this button does not
    // alter the recorder's display, so `shortcutChanged` is enough.
    connect(useDefault, &QPushButton::clicked, this, [this] { m_viewModel.useDefaultShortcut(); });
    shortcutRow->addWidget(useDefault);
    boxLayout->addLayout(shortcutRow);

    boxLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, kCardInset, 0, box));

    auto* loginRow = new QHBoxLayout;
    loginRow->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    loginRow->setSpacing(kBoxRowSpacing);
    loginRow->addLayout(makeBoxTexts(QStringLiteral("Start at Login"),
                                     QStringLiteral("Open Tovarine automatically after you log in so clipboard "
                                                    "capture is ready."),
                                     box),
                        1);
    m_startAtLoginSwitch = new QCheckBox(box);
    m_startAtLoginSwitch->setObjectName(QStringLiteral("startAtLogin"));
    m_startAtLoginSwitch->setAccessibleName(QStringLiteral("Start at Login"));
    // `toggled` fires for any change of the check mark, also one made by code, which is why
    // `redrawStartAtLogin()` blocks the switch's signals while it sets the state. Without that,
    // putting back a refused change would call `setEnabled()` a second time with the opposite
    // value.
    connect(m_startAtLoginSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_startAtLogin.setEnabled(on);
        // Qt notifies only on change: a refused change would stay on display.
        redrawStartAtLogin();
    });
    loginRow->addWidget(m_startAtLoginSwitch, 0, Qt::AlignVCenter);
    boxLayout->addLayout(loginRow);
    // Both rows bring `kCardInset` as their own margins, so the card is given 0; otherwise the
    // inset would count twice and the divider could not run on to the edge.
    box->setCardLayout(boxLayout, 0);
    column->addWidget(box);

    m_shortcutMessage = makeMessageLine(page);
    m_shortcutMessage->setObjectName(QStringLiteral("shortcutMessage"));
    column->addWidget(m_shortcutMessage);
    m_startAtLoginMessage = makeMessageLine(page);
    m_startAtLoginMessage->setObjectName(QStringLiteral("startAtLoginMessage"));
    column->addWidget(m_startAtLoginMessage);
    column->addStretch(1);
    return page;
}

// The permission rows are rebuilt at each redraw, while everything else on the page stays and only
// has its text replaced. The guidance under the title is read once, when the page is built.
QWidget* FirstRunOnboardingView::buildPermissionsStep()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("permissionsStep"));
    QVBoxLayout* column = makeStepColumn(page, kPermissionsStepSpacing);
    column->addWidget(makeStepTitle(QStringLiteral("Enable Tovarine permissions"), page));
    column->addWidget(
        makeStepText(permissionSessionGuidance(PermissionRecoveryGuidance::current()), TextStyle::Body, page));

    auto* box = new SettingsCard(page);
    box->setObjectName(QStringLiteral("permissionsBox"));
    auto* boxLayout = new QVBoxLayout;
    boxLayout->setSpacing(0);

    // The rows get a container of their own so that `redrawPermissions()` can empty its layout
    // completely without touching the divider or the status lines below.
    auto* rows = new QWidget(box);
    m_permissionRows = new QVBoxLayout(rows);
    m_permissionRows->setContentsMargins(0, 0, 0, 0);
    m_permissionRows->setSpacing(0);
    boxLayout->addWidget(rows);
    boxLayout->addWidget(makeDivider(Qt::Horizontal, DividerTone::Faint, kPermissionDividerInset, 0, box));

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(kStatusLineSpacing);
    m_permissionSummary = makeText({}, TextStyle::Caption, QFont::DemiBold, PaletteColor::Secondary, true, box);
    m_permissionSummary->setObjectName(QStringLiteral("permissionSummary"));
    lines->addWidget(m_permissionSummary);
    m_pasteStatus = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, box);
    m_pasteStatus->setObjectName(QStringLiteral("pasteStatus"));
    lines->addWidget(m_pasteStatus);
    m_pasteQueueStatus = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, box);
    m_pasteQueueStatus->setObjectName(QStringLiteral("pasteQueueStatus"));
    lines->addWidget(m_pasteQueueStatus);
    // The only one of the four lines that is hidden when it has nothing to say; see
    // `redrawPermissions()`.
    m_fallbackMessage = makeText({}, TextStyle::Caption, std::nullopt, PaletteColor::Secondary, true, box);
    m_fallbackMessage->setObjectName(QStringLiteral("fallbackMessage"));
    lines->addWidget(m_fallbackMessage);
    statusRow->addLayout(lines, 1);
    statusRow->addSpacing(kMinimumGap);
    QPushButton* recheck =
        makeSymbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Recheck"), SymbolButtonSize::Compact, box);
    recheck->setObjectName(QStringLiteral("recheck"));
    // Runs the same model operation as arriving at this step. The button lies outside the rows
    // container, so the rebuild that may follow does not delete it during its own click.
    connect(recheck, &QPushButton::clicked, this, [this] { m_viewModel.refreshPermissions(); });
    statusRow->addWidget(recheck, 0, Qt::AlignVCenter);
    boxLayout->addLayout(statusRow);
    box->setCardLayout(boxLayout, 0);
    column->addWidget(box);
    column->addStretch(1);
    return page;
}

// Message, symbol and shortcut text stay empty here and are filled by `redrawTryIt()`, both at the
// start and when the shortcut changes or has been tried.
QWidget* FirstRunOnboardingView::buildTryItStep()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tryItStep"));
    QVBoxLayout* column = makeStepColumn(page, kStepSpacing);
    column->addWidget(makeStepTitle(QStringLiteral("Try opening Tovarine"), page));
    m_tryMessage = makeStepText({}, TextStyle::Body, page);
    m_tryMessage->setObjectName(QStringLiteral("tryMessage"));
    column->addWidget(m_tryMessage);

    auto* box = new SettingsCard(page);
    box->setObjectName(QStringLiteral("tryItBox"));
    auto* boxLayout = new QHBoxLayout;
    boxLayout->setSpacing(kTrySpacing);
    m_trySymbol = new QLabel(box);
    m_trySymbol->setObjectName(QStringLiteral("trySymbol"));
    // A fixed size keeps the text beside it from shifting when the keyboard symbol gives way to
    // the check mark.
    m_trySymbol->setFixedSize(kTrySymbolSize, kTrySymbolSize);
    boxLayout->addWidget(m_trySymbol, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(kHeaderTextSpacing);
    m_tryShortcut = makeText({}, TextStyle::Title3, QFont::DemiBold, PaletteColor::Primary, false, box);
    m_tryShortcut->setObjectName(QStringLiteral("tryShortcut"));
    texts->addWidget(m_tryShortcut);
    QLabel* trayNote = makeText(QStringLiteral("You can also use the tray icon for Open Tovarine, Settings, "
                                               "Feedback, and Quit."),
                                TextStyle::Callout, std::nullopt, PaletteColor::Secondary, true, box);
    trayNote->setObjectName(QStringLiteral("boxText"));
    texts->addWidget(trayNote);
    boxLayout->addLayout(texts, 1);
    box->setCardLayout(boxLayout);
    column->addWidget(box);
    column->addStretch(1);
    return page;
}

// Calls `done()` directly and not `reject()`, since the override below only emits a signal and
// would leave the sheet open. Hiding it this way also clears the arrived step through
// `hideEvent()`.
void FirstRunOnboardingView::dismiss()
{
    QDialog::done(QDialog::Rejected);
}

// Does not call the base class, which would hide the dialog. Qt's close event handler calls this
// method too and ignores the close if the dialog is still visible afterwards, so the window's
// close button ends up here just as Escape does.
void FirstRunOnboardingView::reject()
{
    // Escape or the window's close button: whether that ends the flow is the host's call.
    Q_EMIT closeRequested();
}

// Returning true swallows the event; everything else goes on to its normal handling. Only presses
// of Return or Enter on the sheet's own native window can be swallowed. Releases are recorded but
// always passed on.
bool FirstRunOnboardingView::eventFilter(QObject* watched, QEvent* event)
{
    // A Return the display sees held (let go late on a busy machine, or held by the
    // user) repeats, and each repeat would press the primary button again: one Return
    // would run through every step and end the flow.
    if (watched != windowHandle())
        return QDialog::eventFilter(watched, event);
    // Without this reset, the next real press after coming back would count as a repeat where
    // repeats arrive as presses alone, and would be lost.
    if (event->type() == QEvent::FocusOut) {
        // Let go elsewhere, its release never comes here.
        m_returnDown = false;
        return QDialog::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    // The cast relies on the check above, which lets only key presses and releases through.
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Return and the keypad's Enter both press the default button, so they share one flag and one
    // release time.
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyRelease) {
        m_returnDown = false;
        // Kept for the next press to compare with. Until a first release has been seen the
        // optional is empty and equals no timestamp.
        m_lastReturnRelease = key->timestamp();
        return QDialog::eventFilter(watched, event);
    }
    // Sets the flag and keeps its old value in one step. With repeats as presses alone, press,
    // press, release, press gives false, true, then false again: the second press is swallowed and
    // the last one counts. With repeats as pairs, a release at 5000 followed by a press at 5000 is
    // swallowed, while a press at 5250 goes through unless Qt marks it as a repeat.
    const bool wasDown = std::exchange(m_returnDown, true);
    // Where the display sends repeats as presses alone, a press while the key is down
    // repeats it and any other is a press of its own. The toolkit's mark is not read:
    // it outlives a release the toolkit never saw (let go over another window, or after
    // ours went), and it marks a key let go and pressed again within a millisecond.
    if (m_repeatsAsPresses)
        return wasDown;
    // Elsewhere a repeat is a release and a press of one time. Keys made up in the
    // process carry no time.
    return key->isAutoRepeat() || (key->timestamp() != 0 && m_lastReturnRelease == key->timestamp());
}

// The filter cannot be installed in the constructor, because `windowHandle()` is null until the
// native window exists. Installing it again at a later show does not double it; Qt moves an
// installed filter to the front.
void FirstRunOnboardingView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Keys reach the window before the widget that has the focus.
    if (QWindow* handle = windowHandle())
        handle->installEventFilter(this);
    m_repeatsAsPresses = hostkit::keyRepeatsComeAsPresses();
    // A spontaneous show comes from the window system, such as restoring a minimised window, and
    // is no new arrival at the step.
    if (!event->spontaneous())
        arrive();
}

// Forgets a held Return, whose release may go to another window. A hide by the application also
// clears the arrived step, so showing the sheet again on the same step refreshes it again; a
// minimise does not.
void FirstRunOnboardingView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    m_returnDown = false;
    if (!event->spontaneous())
        m_arrivedStep.reset();
}

void FirstRunOnboardingView::arrive()
{
    const int step = static_cast<int>(m_viewModel.step());
    // Stops a second run for the same step, for example when `stepChanged` is emitted without a
    // new step. Only the last step is remembered, so going back and then forward again counts as a
    // new arrival.
    if (m_arrivedStep == step)
        return;
    // Recorded before the refresh calls below, so that a signal they set off cannot bring this
    // method round again for the same step.
    m_arrivedStep = step;
    // Return and Space both press what the step leads on with.
    m_primary->setFocus(Qt::OtherFocusReason);
    switch (m_viewModel.step()) {
    case Step::Shortcut:
        // The login setting can be changed outside the application, so it is read again here and
        // not taken from the time the sheet was built. The result comes back through the model's
        // signals.
        m_startAtLogin.refresh();
        return;
    case Step::Permissions:
        m_viewModel.refreshPermissions();
        return;
    case Step::Welcome:
    case Step::TryIt:
        return;
    }
}

// The enum value serves directly as the page index, while the step line takes its number from the
// model. The primary button is part of this redraw because its title depends on the step.
void FirstRunOnboardingView::redrawStep()
{
    m_steps->setCurrentIndex(static_cast<int>(m_viewModel.step()));
    m_stepLine->setText(QStringLiteral("Step %1 of %2").arg(m_viewModel.stepNumber()).arg(m_viewModel.totalSteps()));
    m_back->setEnabled(m_viewModel.canGoBack());
    redrawPrimaryButton();
}

void FirstRunOnboardingView::redrawPrimaryButton()
{
    const QString title = m_viewModel.primaryButtonTitle();
    m_primary->setText(title);
    // Set together with the text, as an accessible name left from the previous step would take
    // precedence over the new title for screen readers.
    m_primary->setAccessibleName(title);
}

// Hands over the model's shortcut and a fresh set of callbacks on every call, including calls made
// from inside one of those callbacks.
void FirstRunOnboardingView::redrawShortcut()
{
    m_recorder->updateRecorder(m_viewModel.shortcut(), recorderCallbacks());
}

ShortcutRecorderControl::Callbacks FirstRunOnboardingView::recorderCallbacks()
{
    // Each outcome runs its one model operation; after it the box shows the
    // model's shortcut again, whatever the service made of the recording. The
    // recorder runs a copy of each callback, so replacing them from inside one is
    // safe.
    ShortcutRecorderControl::Callbacks callbacks;
    // The explicit redraw covers the case where the model keeps its old shortcut: no
    // `shortcutChanged` need come then, and the recorder would not be told what to show.
    callbacks.onRecord = [this](const KeyboardShortcut& shortcut) {
        m_viewModel.updateShortcut(shortcut);
        redrawShortcut();
    };
    // The message goes through the model and not straight to the label. It returns by
    // `shortcutMessageChanged`, and `redrawShortcutMessage()` then picks its colour.
    callbacks.onInvalid = [this](const QString& message) {
        m_viewModel.rejectShortcut(message);
        redrawShortcut();
    };
    callbacks.onReset = [this] {
        m_viewModel.useDefaultShortcut();
        redrawShortcut();
    };
    // Captures the model by reference and leaves `this` out. The model has to outlive the sheet,
    // so the call stays valid when the sheet's own members may be gone.
    callbacks.onRecordingBegan = [&model = m_viewModel] { model.beginShortcutRecording(); };
    // Also runs while the recorder goes away with this sheet: it touches the model only.
    callbacks.onRecordingEnded = [&model = m_viewModel] { model.endShortcutRecording(); };
    return callbacks;
}

void FirstRunOnboardingView::redrawShortcutMessage()
{
    showMessage(m_shortcutMessage, m_viewModel.shortcutMessage(),
                m_viewModel.isShortcutMessageRefusal() ? PaletteColor::Red : PaletteColor::Secondary);
}

// Draws the switch and its message from the status alone, never from what the user clicked.
// `RequiresApproval` shows as checked, like `Enabled`. If login items are unsupported or
// unavailable, the switch is disabled and the message turns red.
void FirstRunOnboardingView::redrawStartAtLogin()
{
    const StartAtLoginStatus status = m_startAtLogin.status();
    const bool usable =
        m_startAtLogin.manager().supportsModernLoginItems() && status != StartAtLoginStatus::Unavailable;
    {
        // Held only for this block, so the handler that calls `setEnabled()` does not hear a
        // change made by a redraw.
        const QSignalBlocker blocker(m_startAtLoginSwitch);
        m_startAtLoginSwitch->setChecked(status == StartAtLoginStatus::Enabled ||
                                         status == StartAtLoginStatus::RequiresApproval);
    }
    m_startAtLoginSwitch->setEnabled(usable);
    showMessage(m_startAtLoginMessage, m_startAtLogin.message(), usable ? PaletteColor::Secondary : PaletteColor::Red);
}

// Replaces all rows and dividers instead of updating them, then rewrites the status lines from the
// same readiness snapshot.
void FirstRunOnboardingView::redrawPermissions()
{
    const PermissionReadinessSnapshot& readiness = m_viewModel.permissionReadiness();
    // `takeAt(0)` returns null once the layout is empty, which ends the loop. Item and widget are
    // deleted separately because a layout item does not own its widget.
    while (QLayoutItem* item = m_permissionRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* rows = m_permissionRows->parentWidget();
    const QList<PermissionState> states = readiness.rows();
    for (qsizetype index = 0; index < states.size(); ++index) {
        auto* row = new PermissionStatusRow(states[index], {}, {}, rows);
        row->setObjectName(QStringLiteral("permissionRow"));
        m_permissionRows->addWidget(row);
        // Puts a divider after every row but the last: three rows get two dividers. The last row
        // is recognised by its kind, so the kinds in the list have to differ. With an empty list
        // the loop does not run and `constLast()` is not called.
        if (states[index].kind != states.constLast().kind)
            m_permissionRows->addWidget(
                makeDivider(Qt::Horizontal, DividerTone::Faint, kPermissionDividerInset, 0, rows));
    }

    // A message from the model takes the place of the readiness summary; the summary returns once
    // there is no message.
    m_permissionSummary->setText(m_viewModel.permissionMessage().value_or(readiness.summary()));
    m_pasteStatus->setText(readiness.pasteReadiness().statusMessage());
    m_pasteQueueStatus->setText(readiness.pasteQueueReadiness().statusMessage());
    const std::optional<QString> fallback = m_viewModel.inputMonitoringFallbackMessage();
    m_fallbackMessage->setText(fallback.value_or(QString()));
    // Hidden rather than left empty, so that the layout does not keep an empty line for it.
    m_fallbackMessage->setVisible(fallback.has_value());
}

// Switches between the grey keyboard and the green check mark by whether the shortcut has been
// tried, and refreshes the texts that name the shortcut.
void FirstRunOnboardingView::redrawTryIt()
{
    const bool tried = m_viewModel.didTryShortcut();
    const QString symbol = tried ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("keyboard");
    const QColor color = paletteColor(tried ? PaletteColor::Green : PaletteColor::Secondary, palette());
    // A pixmap does not tell which symbol it shows, so the name is kept on the label as a dynamic
    // property.
    m_trySymbol->setProperty("symbol", symbol);
    m_trySymbol->setPixmap(
        tintedSymbolIcon(symbol, color).pixmap(QSize(kTrySymbolSize, kTrySymbolSize), devicePixelRatioF()));
    m_tryShortcut->setText(m_viewModel.shortcut().displayString());
    m_tryMessage->setText(m_viewModel.tryItMessage());
}

} // namespace tovarine
