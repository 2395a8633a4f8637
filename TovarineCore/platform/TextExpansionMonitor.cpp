/*
 * Turns key presses heard in other applications into text expansions. The installed watch passes
 * each press to handleKey(), which ignores it, empties the buffer, shortens it or extends it, and
 * after extending asks the matcher whether the buffer now ends in a code. A match is given its
 * typed text from the buffer before the buffer is emptied and the expansion runs. The public
 * operations only queue work on m_context, so nothing is watched until the event loop has run
 * reload(). Buffer, preferences and watch have no lock and rely on staying on one thread.
 */
#include "platform/TextExpansionMonitor.h"

#include "HostKit/ApplicationWorkspace.h"
#include "HostKit/GlobalKeyMonitor.h"
#include "model/TextRules.h"
#include "platform/PermissionChecker.h"

#include <QPointer>

namespace tovarine {

namespace {

// Shift and Caps Lock are left out because capitals and many symbols are typed with them; any of
// these four empties the buffer instead.
constexpr quint64 kClearingModifiers = TextExpansionKeyEvent::ControlFlag | TextExpansionKeyEvent::OptionFlag |
                                       TextExpansionKeyEvent::CommandFlag | TextExpansionKeyEvent::FunctionFlag;

/// Ctrl is Command, Alt Option, Super Control, as everywhere in this program.
TextExpansionKeyEvent keyEventOf(const hostkit::KeyDown& key)
{
    TextExpansionKeyEvent event;
    event.keyCode = key.keyCode;
    if (key.modifiers & hostkit::CtrlKey)
        event.modifierFlags |= TextExpansionKeyEvent::CommandFlag;
    if (key.modifiers & hostkit::AltKey)
        event.modifierFlags |= TextExpansionKeyEvent::OptionFlag;
    if (key.modifiers & hostkit::SuperKey)
        event.modifierFlags |= TextExpansionKeyEvent::ControlFlag;
    if (key.modifiers & hostkit::ShiftKey)
        event.modifierFlags |= TextExpansionKeyEvent::ShiftFlag;
    if (!key.characters.isEmpty())
        event.characters = key.characters;
    return event;
}

// After these keys the cursor may no longer stand right behind the buffered text. handleKey()
// tests them before looking at characters, so a Return or Tab that carries text is not appended.
bool isClearingKey(quint16 keyCode)
{
    switch (keyCode) {
    case TextExpansionKeyEvent::returnKey:
    case TextExpansionKeyEvent::tabKey:
    case TextExpansionKeyEvent::escapeKey:
    case TextExpansionKeyEvent::leftArrowKey:
    case TextExpansionKeyEvent::rightArrowKey:
    case TextExpansionKeyEvent::downArrowKey:
    case TextExpansionKeyEvent::upArrowKey:
        return true;
    default:
        return false;
    }
}

} // namespace

TextExpansionMonitor::TextExpansionMonitor(
    TextExpansionMonitorServices services, const PermissionChecking& permissionChecker, PrivacyLogger logger,
    std::optional<QString> applicationBundleIdentifier, FrontmostIdentifier frontmostApplicationBundleIdentifier,
    EventMonitorFactory eventMonitorFactory, EventMonitorRemover eventMonitorRemover, int maximumBufferLength,
    double generatedEventSuppressionInterval, hostkit::ApplicationWorkspace* workspace, std::function<Date()> clock)
    : m_services(std::move(services))
    , m_permissionChecker(permissionChecker)
    , m_logger(std::move(logger))
    , m_applicationBundleIdentifier(std::move(applicationBundleIdentifier))
    , m_frontmostApplicationBundleIdentifier(std::move(frontmostApplicationBundleIdentifier))
    , m_eventMonitorFactory(std::move(eventMonitorFactory))
    , m_eventMonitorRemover(std::move(eventMonitorRemover))
    , m_maximumBufferLength(maximumBufferLength)
    , m_generatedEventSuppressionInterval(generatedEventSuppressionInterval)
    , m_workspace(workspace)
    , m_clock(std::move(clock))
    , m_preferences(m_services.loadPreferences())
{
    // The observer captures this object, so the destructor has to remove it from the workspace,
    // which outlives the monitor.
    if (m_workspace)
        m_activationObserver = m_workspace->addActivationObserver([this](const hostkit::RunningApplicationPtr& active) {
            m_typedBuffer.clear();
            // Having no active application is stored as a known answer: the outer optional is
            // filled and the inner one empty, so frontmost() does not ask again.
            m_frontmost = active ? active->identifier() : std::nullopt;
        });
}

TextExpansionMonitor::~TextExpansionMonitor()
{
    if (m_workspace)
        m_workspace->removeActivationObserver(m_activationObserver);
}

void TextExpansionMonitor::start()
{
    reloadConfiguration();
}

void TextExpansionMonitor::stop()
{
    // Queued even when called from within a key handler, so the watch is not torn down while its
    // own callback is running. Calls still pending when m_context is destroyed are discarded by
    // Qt.
    QMetaObject::invokeMethod(
        &m_context,
        [this] {
            removeEventMonitor();
            m_typedBuffer.clear();
        },
        Qt::QueuedConnection);
}

void TextExpansionMonitor::reloadConfiguration()
{
    QMetaObject::invokeMethod(
        &m_context, [this] { reload(); }, Qt::QueuedConnection);
}

void TextExpansionMonitor::resetTypedBuffer()
{
    QMetaObject::invokeMethod(
        &m_context, [this] { m_typedBuffer.clear(); }, Qt::QueuedConnection);
}

void TextExpansionMonitor::reload()
{
    m_preferences = m_services.loadPreferences();
    m_typedBuffer.clear();
    if (!m_preferences.isEnabled) {
        removeEventMonitor();
        return;
    }
    // An existing watch is kept, since handleKey() reads m_preferences at each key and sees the
    // new values. If an earlier install returned an empty token, this test fails and the reload
    // tries again.
    if (m_eventMonitor)
        return;
    // The handler outlives nothing: once the monitor is gone its keys fall on the floor.
    m_eventMonitor =
        m_eventMonitorFactory([this, alive = QPointer<QObject>(&m_context)](const TextExpansionKeyEvent& event) {
            if (alive)
                handleKey(event);
        });
}

void TextExpansionMonitor::removeEventMonitor()
{
    // The member is emptied before the remover runs, so a second call finds nothing to remove. The
    // local token keeps the watch alive until the remover has returned.
    if (EventMonitorToken token = std::exchange(m_eventMonitor, nullptr))
        m_eventMonitorRemover(token);
}

bool TextExpansionMonitor::rejectsKeys(const TextExpansionKeyEvent& event) const
{
    if (!m_preferences.isEnabled)
        return true;
    // Asked at every key, so a withdrawn permission counts from the next press. Unknown rejects
    // just as NotEnabled does.
    if (!isEnabled(m_permissionChecker.status(PermissionKind::InputMonitoring)) ||
        !isEnabled(m_permissionChecker.status(PermissionKind::Accessibility)))
        return true;
    // Keys typed into this program itself are not expanded. Without an own identifier the
    // comparison is skipped.
    if (m_applicationBundleIdentifier && m_applicationBundleIdentifier == frontmost())
        return true;
    return (event.modifierFlags & kClearingModifiers) != 0;
}

std::optional<QString> TextExpansionMonitor::frontmost() const
{
    // With activation notices the frontmost application is asked once and then
    // followed, so a key costs no request to the display.
    if (!m_workspace)
        return m_frontmostApplicationBundleIdentifier();
    if (!m_frontmost)
        m_frontmost = m_frontmostApplicationBundleIdentifier();
    return *m_frontmost;
}

void TextExpansionMonitor::handleKey(const TextExpansionKeyEvent& event)
{
    // Keys inside the window leave the buffer untouched. With an interval of 0.35, a match at
    // 10.00 s ignores keys before 10.35 s.
    if (m_clock() < m_ignoreEventsUntil)
        return;
    if (rejectsKeys(event) || isClearingKey(event.keyCode)) {
        m_typedBuffer.clear();
        return;
    }
    // Comes after the modifier test, so Ctrl+Backspace, which may delete a whole word, empties the
    // buffer rather than shortening it by one.
    if (event.keyCode == TextExpansionKeyEvent::deleteKey) {
        removeLastCodePoint();
        return;
    }
    if (!event.characters || event.characters->isEmpty()) {
        m_typedBuffer.clear();
        return;
    }
    append(*event.characters);
    try {
        std::optional<TextExpansionMatch> match = m_services.match(m_typedBuffer, m_preferences);
        if (!match)
            return;
        // The split reads the buffer and must precede the clear. The ignore window opens before
        // expand() so that keystrokes it generates are not taken for the user's typing.
        splitTypedBuffer(*match);
        m_typedBuffer.clear();
        m_ignoreEventsUntil = m_clock().addingSeconds(m_generatedEventSuppressionInterval);
        m_services.expand(*match);
    } catch (const std::exception& error) {
        // A throwing matcher arrives here with the buffer still filled, a throwing expansion with
        // it already empty; clearing covers both. The ignore window set before a failed expansion
        // stays in force.
        m_typedBuffer.clear();
        m_logger.log(AppLogLevel::Error, AppLogCategory::Shortcuts, QStringLiteral("text-expansion-monitor"),
                     QStringLiteral("Text expansion failed"), {}, &error);
        if (m_failureNotice)
            m_failureNotice(PrivacyLogger::userFacingDescription(error));
    }
}

void TextExpansionMonitor::append(const QString& characters)
{
    m_typedBuffer.append(characters);
    if (m_typedBuffer.size() <= m_maximumBufferLength)
        return; // never more characters than code units
    // The limit counts user-perceived characters: with 128, 127 letters and one two-unit emoji
    // make 129 code units but no excess. Whole characters are cut from the front, so the newest
    // text stays.
    const qsizetype excess = text::graphemeCount(m_typedBuffer) - m_maximumBufferLength;
    if (excess > 0)
        m_typedBuffer.remove(0, text::graphemePrefix(m_typedBuffer, excess).size());
}

void TextExpansionMonitor::splitTypedBuffer(TextExpansionMatch& match) const
{
    // Walks back one code point per step, taking a surrogate pair as one. For "ab;x" and length 2,
    // start goes from 4 to 2, giving ";x" and "ab" before it. A length beyond the buffer stops at
    // 0.
    qsizetype start = m_typedBuffer.size();
    for (qsizetype points = 0; points < match.typedSequenceLength && start > 0; ++points) {
        --start;
        if (start > 0 && m_typedBuffer.at(start).isLowSurrogate() && m_typedBuffer.at(start - 1).isHighSurrogate())
            --start;
    }
    match.typedSequence = m_typedBuffer.mid(start);
    match.typedBefore = m_typedBuffer.left(start);
}

void TextExpansionMonitor::removeLastCodePoint()
{
    // The buffer follows the text typed into: Backspace there removes one code point, even
    // inside a user-perceived character, and the delete count of an expansion counts so too.
    qsizetype size = m_typedBuffer.size();
    if (size == 0)
        return;
    // A letter followed by a surrogate pair has size 3; it drops to 2 here and the truncation
    // leaves 1, so no half pair remains.
    if (size > 1 && m_typedBuffer.at(size - 1).isLowSurrogate() && m_typedBuffer.at(size - 2).isHighSurrogate())
        --size;
    m_typedBuffer.truncate(size - 1);
}

TextExpansionMonitor::FrontmostIdentifier
TextExpansionMonitor::frontmostIdentifier(hostkit::ApplicationWorkspace& workspace)
{
    // Holds the workspace by reference, so the returned function must not be called after the
    // workspace is gone.
    return [&workspace]() -> std::optional<QString> {
        const hostkit::RunningApplicationPtr application = workspace.frontmostApplication();
        return application ? application->identifier() : std::nullopt;
    };
}

TextExpansionMonitor::EventMonitorFactory TextExpansionMonitor::systemEventMonitorFactory()
{
    return [](KeyHandler handler) -> EventMonitorToken {
        // The shared pointer to void still destroys the monitor as its real type. A null monitor
        // gives an empty token, which isMonitoring() reports as false.
        return std::shared_ptr<hostkit::GlobalKeyMonitor>(hostkit::createGlobalKeyMonitor(
            [handler = std::move(handler)](const hostkit::KeyDown& key) { handler(keyEventOf(key)); }));
    };
}

TextExpansionMonitor::EventMonitorRemover TextExpansionMonitor::systemEventMonitorRemover()
{
    // The monitor drops its token after this; the last reference ends the watch.
    return [](const EventMonitorToken&) {};
}

} // namespace tovarine
