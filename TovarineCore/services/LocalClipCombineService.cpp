/*
 * Pastes several clips one after another into the previously active application, and stores a
 * selection as one grouped clip that can be pasted the same way. Both start from payloads checked
 * in full: resolve() loads a selection, pasteGroupedClip() a stored group's items. pasteSequence()
 * then puts each payload on the clipboard in turn, and PastedItemWaits holds back the next one
 * until the receiver has read it or a time limit has passed. Creating a group writes all its parts
 * and runs retention in one transaction, and publishes events afterwards.
 */
#include "services/LocalClipCombineService.h"

#include "foundation/PrivacySafeError.h"
#include "model/GroupedClip.h"
#include "platform/PasteDispatching.h"
#include "platform/PasteboardWriting.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/LocalPasteService.h"
#include "storage/repositories/ClipRepository.h"
#include "storage/repositories/GroupedClipRepository.h"
#include "storage/repositories/PayloadRepository.h"
#include "storage/repositories/SearchRepository.h"
#include "storage/sqlite/SQLiteDatabase.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovarine {

namespace {

double nonNegative(double delay)
{
    // NaN compares false and so becomes 0 as well.
    return delay > 0 ? delay : 0;
}

PrivacySafeError invalid(const char* code)
{
    return PrivacySafeError::invalidState(QString::fromLatin1(code));
}

// Groups are left out along with files, so a group never becomes an item of another group.
bool isSequenceKind(ClipKind kind)
{
    return kind != ClipKind::File && kind != ClipKind::Group;
}

/// The content's identity: "grouped-clip-v1", then per item in position order a
/// 0x00 byte, its kind's raw name, a 0x00 byte and its data.
QString groupFingerprint(const QList<GroupedClipItem>& items)
{
    QByteArray input("grouped-clip-v1");
    // Only kinds, data and order count, not ids or titles. Combining the same contents twice gives
    // equal fingerprints although each group has its own id; swapping two different items gives
    // another.
    for (const GroupedClipItem& item : items) {
        input.append('\0');
        input.append(rawValue(item.payload.kind).toUtf8());
        input.append('\0');
        input.append(item.payload.data);
    }
    return ClipboardCaptureService::fingerprint(input);
}

// Brings the transaction's outcome out of its callback, for the events sent after the commit.
struct Created {
    ClipMetadata group;
    QList<ClipID> trashed;
};

} // namespace

// A null `groupedClips` makes creating and pasting groups throw, while pasting a selection still
// works. The expansion assignments are not kept here; they serve only the retention pass.
LocalClipCombineService::LocalClipCombineService(
    ClipRepository& clips, PayloadRepository& payloads, GroupedClipRepository* groupedClips, SearchRepository& search,
    ExpansionShortcutAssignmentRepository& expansionAssignments, DatabaseTransactionRunner& transactionRunner,
    PasteboardWriting& pasteboardWriter, PasteDispatching& pasteDispatcher,
    ClipboardHistoryEventPublishing& eventPublisher, RetentionPolicy retentionPolicy,
    const StoragePreferenceStoring* storagePreferenceStore, double prePasteDelay, double sequencePasteDelay)
    : m_clips(clips)
    , m_payloads(payloads)
    , m_groupedClips(groupedClips)
    , m_search(search)
    , m_transactionRunner(transactionRunner)
    , m_pasteboardWriter(pasteboardWriter)
    , m_pasteDispatcher(pasteDispatcher)
    , m_eventPublisher(eventPublisher)
    , m_retention(clips, payloads, search, expansionAssignments, retentionPolicy, storagePreferenceStore)
    , m_prePasteDelay(nonNegative(prePasteDelay))
    , m_sequencePasteDelay(nonNegative(sequencePasteDelay))
{
}

// Looks at metadata alone, so it is cheap, but true is no promise: resolve() can still throw over
// a missing or mismatched payload.
bool LocalClipCombineService::canCombine(const QList<ClipMetadata>& clips) const
{
    return clips.size() >= 2 && std::all_of(clips.cbegin(), clips.cend(), [](const ClipMetadata& clip) {
               return clip.deletionState == ClipDeletionState::Active && isSequenceKind(clip.kind);
           });
}

// All or nothing: the first clip that fails a check throws, and no partial selection gets out.
// Order is kept and repeated ids are not merged, so a, a passes the size check and yields two
// entries.
QList<LocalClipCombineService::Selected> LocalClipCombineService::resolve(const QList<ClipID>& ids)
{
    if (ids.isEmpty())
        throw invalid("sequence-empty-selection");
    if (ids.size() == 1)
        throw invalid("sequence-single-selection");
    QList<Selected> selection;
    selection.reserve(ids.size());
    for (const ClipID& id : ids) {
        std::optional<ClipMetadata> clip = m_clips.find(id);
        if (!clip)
            throw invalid("sequence-missing-clip");
        if (clip->deletionState != ClipDeletionState::Active || !isSequenceKind(clip->kind))
            throw invalid("sequence-unsupported-kind");
        std::optional<ClipPayload> payload = m_payloads.payload(id);
        if (!payload)
            throw invalid("sequence-missing-payload");
        if (!isSequenceKind(payload->kind) || payload->kind != clip->kind)
            throw invalid("sequence-unsupported-payload");
        validateSequencePayload(*payload);
        selection.append({std::move(*clip), std::move(*payload)});
    }
    return selection;
}

void LocalClipCombineService::pasteCombinedText(const QList<ClipID>& ids)
{
    QList<ClipPayload> payloads;
    // The whole selection is resolved before the loop starts, and the temporary list lives until
    // the loop ends, so its payloads can be moved out.
    for (Selected& selected : resolve(ids))
        payloads.append(std::move(selected.payload));
    pasteSequence(payloads);
}

ClipMetadata LocalClipCombineService::createCombinedTextClip(const QList<ClipID>& ids)
{
    if (!m_groupedClips)
        throw invalid("grouped-clips-unavailable");
    const QList<Selected> selection = resolve(ids);

    // One time serves the group, its items and the retention pass.
    const Date now = Date::now();
    const ClipID groupID = ClipID::random();
    QList<GroupedClipItem> items;
    items.reserve(selection.size());
    for (qsizetype position = 0; position < selection.size(); ++position) {
        const Selected& selected = selection.at(position);
        ClipPayload payload = selected.payload;
        // The copied payload now belongs to the group; the clip it came from is remembered only by
        // the source id in the item.
        payload.clipID = groupID;
        items.append(GroupedClipItem{GroupedClipItemID::random(), groupID, selected.clip.id, position, payload,
                                     GroupedClipDescriptor::itemDisplayTitle(payload, selected.clip.title), now});
    }
    const GroupedClipDescriptor descriptor(items);
    const QString summary = descriptor.safeSummary();
    const ClipMetadata group(groupID, ClipKind::Group, descriptor.safeTitle(), summary, std::nullopt, std::nullopt, now,
                             now, std::nullopt, ClipDeletionState::Active, groupFingerprint(items), ClipCategory::Text,
                             ClipCategoryAssignmentSource::Automatic, std::nullopt, std::nullopt, false, std::nullopt,
                             std::nullopt);
    // The group's own payload is just its summary text. What gets pasted are the items stored
    // beside it.
    const ClipPayload groupPayload{groupID, ClipKind::Group, summary.toUtf8(), summary};

    const Created created = m_transactionRunner.write([&]() -> Created {
        // The group's row goes in first, since the payload, items and index entry all carry its
        // id.
        m_clips.insert(group);
        m_payloads.put(groupPayload);
        m_groupedClips->putItems(items, groupID);
        m_search.index(group, summary);
        // The same pass as a capture's, so a long history shrinks to the limits at once.
        return {group, m_retention.apply(now)};
    });

    // Handlers hear of the new group before they hear of the clips that retention trashed to make
    // room.
    m_eventPublisher.publish(ClipboardHistoryMutation::inserted(created.group));
    for (const ClipID& id : created.trashed)
        m_eventPublisher.publish(ClipboardHistoryMutation::deleted(id));
    return created.group;
}

void LocalClipCombineService::pasteGroupedClip(const ClipID& id)
{
    if (!m_groupedClips)
        throw invalid("grouped-clips-unavailable");
    // A trashed group keeps its items until the trash is emptied; it is no longer pasted.
    const std::optional<ClipMetadata> group = m_clips.find(id);
    if (!group)
        throw invalid("sequence-missing-clip");
    if (group->deletionState != ClipDeletionState::Active)
        throw invalid("sequence-unsupported-kind");
    const QList<GroupedClipItem> items = m_groupedClips->items(id);
    if (items.isEmpty())
        throw invalid("group-empty");

    // Every item is checked before the first is written, so a bad item pastes nothing.
    QList<ClipPayload> payloads;
    payloads.reserve(items.size());
    for (const GroupedClipItem& item : items) {
        if (!isSequenceKind(item.payload.kind))
            throw invalid("group-unsupported-kind");
        validateSequencePayload(item.payload);
        payloads.append(item.payload);
    }
    pasteSequence(payloads);
}

// Needs at least one payload, which both callers ensure. With three items and a known paste key it
// writes and pastes three times but waits after only the first two, as nothing replaces the last
// one on the clipboard.
void LocalClipCombineService::pasteSequence(const QList<ClipPayload>& payloads)
{
    PastedItemWaits waits(m_pasteboardWriter, m_pasteDispatcher);
    // A terminal whose paste key is not known gets no key: the first item stays on the
    // clipboard for its own paste, and the user hears of it once.
    const qsizetype pasted = m_pasteDispatcher.knowsPasteKeyOfPreviouslyActiveApplication() ? payloads.size() : 1;
    for (qsizetype index = 0; index < pasted; ++index) {
        const ClipPayload& payload = payloads.at(index);
        m_pasteboardWriter.writeTransient(payload);
        waitForPasteSequenceInterval(m_prePasteDelay);
        // Marked after the delay and right before the key, so a read that happened during the
        // delay is not taken for this paste's.
        waits.beforePaste();
        // True only for several items without a known key: of 3 items one is written and the
        // dispatcher is told 3. A single item takes the ordinary call either way.
        if (pasted < payloads.size())
            m_pasteDispatcher.dispatchFirstGroupItemToPreviouslyActiveApplicationImmediately(payloads.size());
        else
            m_pasteDispatcher.dispatchPasteToPreviouslyActiveApplicationImmediately();
        // An image waits for the longer of the two delays, so the configured one can lengthen its
        // wait but not shorten it.
        if (index < pasted - 1)
            waits.afterPaste(payload.kind == ClipKind::Image
                                 ? std::max(m_sequencePasteDelay, defaultImageSequencePasteDelay)
                                 : m_sequencePasteDelay);
    }
}

LocalClipCombineService::PastedItemWaits::PastedItemWaits(PasteboardWriting& writer, const PasteDispatching& dispatcher)
    : m_writer(writer)
    , m_dispatcher(dispatcher)
    , m_limits(writer.readWaitLimits())
{
}

// Has to run before each paste: afterPaste() and awaitRead() both measure from the mark and
// receiver window set here. Without a known target the window is 0.
void LocalClipCombineService::PastedItemWaits::beforePaste()
{
    m_mark = m_writer.readMark();
    const PasteTargetApplicationPtr target = m_dispatcher.previouslyActiveApplication();
    m_receiver = target ? target->windowId() : 0;
}

// Waits the fixed time first, then up to the limit for the receiver's read; true means the read
// was seen. After one miss the remaining items get only the fixed wait, so in a sequence of five a
// receiver whose reads cannot be seen costs the limit once, not four times.
bool LocalClipCombineService::PastedItemWaits::afterPaste(double seconds)
{
    waitForPasteSequenceInterval(seconds);
    if (m_receiverUnseen || m_limits.receiverRead.count() <= 0)
        return false;
    if (m_writer.waitForReadSince(m_mark, m_receiver, m_limits.receiverRead).reader != PasteboardReader::Receiver) {
        m_receiverUnseen = true;
        return false;
    }
    return true;
}

// Uses the caller's timeout, with a negative one taken as 0; the configured limit only decides
// whether to wait at all. An earlier miss in afterPaste() does not stop this wait.
bool LocalClipCombineService::PastedItemWaits::awaitRead(std::chrono::milliseconds timeout)
{
    if (m_limits.receiverRead.count() <= 0)
        return false;
    return m_writer.waitForReadSince(m_mark, m_receiver, std::max(timeout, std::chrono::milliseconds(0))).reader ==
           PasteboardReader::Receiver;
}

void LocalClipCombineService::waitForPasteSequenceInterval(double seconds)
{
    // Written as a negation so that NaN returns here too.
    if (!(seconds > 0))
        return;
    // Whole milliseconds, rounded up, so a wait is never shorter than asked.
    const double milliseconds = std::ceil(seconds * 1000.0);
    // 0.0005 seconds is 0.5 ms and becomes 1. Huge or infinite values are capped before the cast,
    // because converting a double that does not fit an int is undefined.
    const int bounded =
        milliseconds >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(milliseconds);
    const QCoreApplication* application = QCoreApplication::instance();
    // Only the application's own thread has to keep its events going; elsewhere, or without an
    // application, a plain sleep will do.
    if (!application || QThread::currentThread() != application->thread()) {
        QThread::msleep(static_cast<unsigned long>(bounded));
        return;
    }
    // Events are handled during the wait, so other code on this thread can run, and even call back
    // into this service, before the sequence goes on.
    QEventLoop loop;
    QTimer::singleShot(bounded, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace tovarine
