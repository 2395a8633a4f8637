/*
 * Implements a set of service interfaces with in-memory data that a test supplies and inspects. A
 * recorded operation goes through `calls.enter`, which may wait or throw, before it builds its
 * answer or alters stored data, so a scripted failure leaves that data as it was. Lists of
 * requests are written earlier, so a test can see a request that is still held. A fake's own mutex
 * is free during `calls.enter`; otherwise one held call would block the test's reads and setters.
 * Some fakes keep enough state for later calls to agree with earlier ones, others just record.
 */
#include "support/FakeMainServices.h"

#include "services/TextCasingAction.h"

#include <QtConcurrent/QtConcurrentRun>

namespace tovarine::test {

namespace {

// The ids keep the order they were given in, so a recorded detail shows the order of a selection
// as well as its members.
QString idList(const QList<ClipID>& ids)
{
    QStringList texts;
    for (const ClipID& id : ids)
        texts.append(id.text());
    return texts.join(QLatin1Char(','));
}

// Each word has to occur in the title or the summary, ignoring case, and different words may match
// in different places: "red CAR" finds a clip titled "Car" with the summary "a red one". Blank
// text has no words and so matches every clip.
bool holdsWords(const ClipMetadata& clip, const QString& text)
{
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (!clip.title.contains(word, Qt::CaseInsensitive) && !clip.summary.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

} // namespace

// A clip is either active or in the trash here: any deletion state other than Active selects it
// for Trash and excludes it from all other kinds.
bool filterSelects(const ClipFilter& filter, const ClipMetadata& clip)
{
    const bool active = clip.deletionState == ClipDeletionState::Active;
    switch (filter.kind()) {
    case ClipFilter::Kind::All:
        return active;
    case ClipFilter::Kind::Pinned:
        return active && clip.pinnedAt.has_value();
    case ClipFilter::Kind::Prompts:
        return active && clip.isPrompt;
    case ClipFilter::Kind::Images:
        return active && clip.kind == ClipKind::Image;
    case ClipFilter::Kind::Text:
        return active && clip.kind == ClipKind::Text;
    case ClipFilter::Kind::Links:
        return active && clip.kind == ClipKind::Link;
    case ClipFilter::Kind::Code:
        return active && clip.kind == ClipKind::Code;
    case ClipFilter::Kind::Files:
        return active && clip.kind == ClipKind::File;
    case ClipFilter::Kind::UserCategory:
        return active && clip.userCategoryID == filter.userCategoryID();
    case ClipFilter::Kind::Trash:
        return !active;
    }
    // The switch has no default case, so a compiler can warn when a new kind lacks its own.
    return false;
}

void FakeSearchService::setClips(QList<ClipMetadata> clips)
{
    std::lock_guard lock(m_mutex);
    m_clips = std::move(clips);
}

QList<ClipMetadata> FakeSearchService::clips() const
{
    std::lock_guard lock(m_mutex);
    return m_clips;
}

QList<PagedSearchQuery> FakeSearchService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Keeps the order of the stored clips, which paging depends on to find its place again. It takes
// the mutex itself, so callers come to it unlocked.
QList<ClipMetadata> FakeSearchService::selected(const QString& text, const ClipFilter& filter) const
{
    std::lock_guard lock(m_mutex);
    QList<ClipMetadata> result;
    for (const ClipMetadata& clip : m_clips) {
        if (filterSelects(filter, clip) && holdsWords(clip, text))
            result.append(clip);
    }
    return result;
}

QList<ClipMetadata> FakeSearchService::search(const SearchQuery& query)
{
    calls.enter(QStringLiteral("search"), query.text);
    // The selection is made after the hold ends, so clips set while the call was waiting are the
    // ones searched.
    return selected(query.text, query.filter).mid(0, query.limit);
}

// Cuts one page out of the full selection. With five matches and a page size of 2, the first page
// holds matches 0 and 1 and its cursor names match 1; the second starts at 2, and 2 + 2 < 5 means
// more; the third starts at 4, and 4 + 1 = 5 ends the list.
SearchPage FakeSearchService::searchPage(const PagedSearchQuery& query)
{
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(query);
    }
    calls.enter(QStringLiteral("searchPage"), query.text);
    const QList<ClipMetadata> all = selected(query.text, query.filter);
    qsizetype start = 0;
    if (query.cursor) {
        // Starting at the end covers a cursor whose clip is no longer selected: the page is then
        // empty and reports nothing more.
        start = all.size();
        for (qsizetype i = 0; i < all.size(); ++i) {
            if (all[i].id == query.cursor->id) {
                start = i + 1;
                break;
            }
        }
    }
    SearchPage page;
    page.items = all.mid(start, query.pageSize);
    page.hasMore = start + page.items.size() < all.size();
    // The check for items guards `last`: a page size of 0 can leave more to come with no item to
    // build a cursor from.
    if (page.hasMore && !page.items.isEmpty()) {
        const ClipMetadata& last = page.items.last();
        page.nextCursor = SearchPageCursor{last.id, last.pinnedAt, last.categoryOrder, last.createdAt};
    }
    return page;
}

// Calls are numbered from 0 in order of arrival, and a test releases them by number, so it can let
// a later call finish before an earlier one.
SidebarCounts FakeSidebarCountService::sidebarCounts()
{
    int call = 0;
    {
        std::unique_lock lock(m_mutex);
        call = m_nextCall++;
        // Counted even with no hold in force, but then taken back before the mutex is freed, so
        // `waiting` does not show calls that pass straight through.
        ++m_waiting;
        // The condition is tested before the first sleep, so a number released ahead of its call
        // lets that call through at once.
        m_released.wait(lock, [&] { return !m_held || m_releasedCalls.contains(call); });
        --m_waiting;
    }
    calls.enter(QStringLiteral("sidebarCounts"));
    // Scripted answers go by call number: with two of them, calls 0 and 1 get those and call 2
    // onwards gets `counts`.
    return call < answers.size() ? answers[call] : counts;
}

void FakeSidebarCountService::hold()
{
    std::lock_guard lock(m_mutex);
    m_held = true;
}

void FakeSidebarCountService::release(int call)
{
    {
        std::lock_guard lock(m_mutex);
        // The number stays in the set, so the release also works when the call arrives later.
        m_releasedCalls.insert(call);
    }
    // All waiters share one condition variable, so waking a single one could pick a call with
    // another number, which would go back to sleep while the released one stayed asleep.
    m_released.notify_all();
}

void FakeSidebarCountService::releaseAll()
{
    {
        std::lock_guard lock(m_mutex);
        m_held = false;
    }
    m_released.notify_all();
}

int FakeSidebarCountService::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

void FakePinService::setPinned(const ClipID& id, bool isPinned)
{
    calls.enter(QStringLiteral("setPinned"),
                id.text() + (isPinned ? QStringLiteral(" true") : QStringLiteral(" false")));
}

void FakeClipRenamingService::setFriendlyTitle(const ClipID& id, const std::optional<QString>& title)
{
    // A "-" stands for no title, which keeps it apart from an empty title, where nothing follows
    // the space.
    calls.enter(QStringLiteral("setFriendlyTitle"), id.text() + QLatin1Char(' ') + title.value_or(QStringLiteral("-")));
}

void FakeClipCombineService::pasteCombinedText(const QList<ClipID>& ids)
{
    calls.enter(QStringLiteral("pasteCombinedText"), idList(ids));
}

ClipMetadata FakeClipCombineService::createCombinedTextClip(const QList<ClipID>& ids)
{
    calls.enter(QStringLiteral("createCombinedTextClip"), idList(ids));
    // Without a clip supplied by the test the call fails with this error, after it has been
    // recorded.
    if (!combinedClip)
        throw PrivacySafeError::invalidState(QStringLiteral("grouped-clips-unavailable"));
    return *combinedClip;
}

// Needs at least two clips, and a single deleted, file or group clip refuses the whole list. The
// question itself is not recorded.
bool FakeClipCombineService::canCombine(const QList<ClipMetadata>& clips) const
{
    if (clips.size() < 2)
        return false;
    for (const ClipMetadata& clip : clips) {
        if (clip.deletionState == ClipDeletionState::Deleted || clip.kind == ClipKind::File ||
            clip.kind == ClipKind::Group)
            return false;
    }
    return true;
}

void FakeCategoryService::moveClip(const ClipID& id, ClipCategory category)
{
    calls.enter(QStringLiteral("moveClip"), id.text() + QLatin1Char(' ') + rawValue(category));
}

void FakeCategoryService::moveClip(const ClipID& id, const UserClipCategoryID& userCategory)
{
    // This overload has an operation name of its own, so a test can count, hold or fail the two
    // kinds of move separately.
    calls.enter(QStringLiteral("moveClipToUserCategory"), id.text() + QLatin1Char(' ') + userCategory.text());
}

// Records the move and, when a store is set, carries it out there: it derives an order value from
// the neighbours, gives it to the clip, sorts the list again and puts it back, so a following
// search returns the new order.
void FakeCategoryService::reorderClip(const ClipID& id, const std::optional<ClipID>& after,
                                      const std::optional<ClipID>& before, ClipCategory category)
{
    // The detail reads id, after, before, category, with "-" for a neighbour that is absent.
    calls.enter(QStringLiteral("reorderClip"),
                id.text() + QLatin1Char(' ') + (after ? after->text() : QStringLiteral("-")) + QLatin1Char(' ') +
                    (before ? before->text() : QStringLiteral("-")) + QLatin1Char(' ') + rawValue(category));
    if (!store)
        return;
    // The work is done on a copy and put back in one step, so a concurrent search sees the old
    // list or the new one, not a half-sorted mix.
    QList<ClipMetadata> clips = store->clips();
    // Gives nothing when the neighbour is absent, not in the store, outside the Text category, or
    // has no order value yet; the calculation then goes on with the other neighbour alone.
    const auto orderOf = [&](const std::optional<ClipID>& neighbour) -> std::optional<double> {
        for (const ClipMetadata& clip : std::as_const(clips)) {
            if (neighbour && clip.id == *neighbour && clip.category == ClipCategory::Text)
                return clip.categoryOrder;
        }
        return std::nullopt;
    };
    const std::optional<double> above = orderOf(after);
    const std::optional<double> below = orderOf(before);
    // Neighbours at 1 and 2 give 1.5, so the clip fits between them without renumbering others.
    // With just one above at 2 it becomes 3, with just one below at 1 it becomes 0, and with
    // neither it stays 0.
    double order = 0;
    if (above && below)
        order = (*above + *below) / 2;
    else if (above)
        order = *above + 1;
    else if (below)
        order = *below - 1;
    for (ClipMetadata& clip : clips) {
        if (clip.id == id)
            clip.categoryOrder = order;
    }
    // Pinned clips come first, then clips with an order value by rising order, then those without
    // one; ties go to the newest. Comparing presence before value keeps the ordering consistent,
    // and the stable sort leaves full ties where they were.
    std::stable_sort(clips.begin(), clips.end(), [](const ClipMetadata& a, const ClipMetadata& b) {
        if (a.pinnedAt.has_value() != b.pinnedAt.has_value())
            return a.pinnedAt.has_value();
        if (a.categoryOrder.has_value() != b.categoryOrder.has_value())
            return a.categoryOrder.has_value();
        // Both sides have a value or neither has by now, so testing one of them is enough before
        // reading both.
        if (a.categoryOrder && *a.categoryOrder != *b.categoryOrder)
            return *a.categoryOrder < *b.categoryOrder;
        return a.createdAt > b.createdAt;
    });
    store->setClips(std::move(clips));
}

QList<UserClipCategory> FakeUserClipCategoryService::categories()
{
    calls.enter(QStringLiteral("categories"));
    return stored;
}

UserClipCategory FakeUserClipCategoryService::createCategory(const QString& name)
{
    calls.enter(QStringLiteral("createCategory"), name);
    const Date now = Date::now();
    // The number of stored categories serves as the sort order, so the first gets 0 and the third
    // gets 2.
    UserClipCategory category =
        UserClipCategory::validated(UserClipCategoryID::random(), name, double(stored.size()), now, now);
    stored.append(category);
    return category;
}

UserClipCategory FakeUserClipCategoryService::renameCategory(const UserClipCategoryID& id, const QString& name)
{
    calls.enter(QStringLiteral("renameCategory"), id.text() + QLatin1Char(' ') + name);
    for (UserClipCategory& category : stored) {
        if (category.id == id) {
            // Rebuilt through `validated` so that a new name passes the same step as one given at
            // creation. The id, sort order and creation time carry over.
            category = UserClipCategory::validated(id, name, category.sortOrder, category.createdAt, Date::now());
            return category;
        }
    }
    // An unknown id fails after the attempt was recorded, with the stored list unchanged.
    throw PrivacySafeError::invalidState(QStringLiteral("category-missing"));
}

std::optional<ExpansionShortcutAssignment> FakeTextExpansionAssignmentService::assignment(const ClipID& clipID)
{
    calls.enter(QStringLiteral("assignment"), clipID.text());
    const auto found = stored.constFind(clipID);
    if (found == stored.cend())
        return std::nullopt;
    return *found;
}

// Ids without an assignment are left out of the result rather than given an empty entry, and a
// repeated id yields one entry. The recorded detail is the number of ids asked for, repeats
// included.
QHash<ClipID, ExpansionShortcutAssignment> FakeTextExpansionAssignmentService::assignments(const QList<ClipID>& clipIDs)
{
    calls.enter(QStringLiteral("assignments"), QString::number(clipIDs.size()));
    QHash<ClipID, ExpansionShortcutAssignment> result;
    for (const ClipID& id : clipIDs) {
        const auto found = stored.constFind(id);
        if (found != stored.cend())
            result.insert(id, *found);
    }
    return result;
}

ExpansionShortcutAssignment FakeTextExpansionAssignmentService::assignShortcut(const QString& shortcut,
                                                                               const ClipID& clipID, Date at)
{
    calls.enter(QStringLiteral("assignShortcut"), clipID.text() + QLatin1Char(' ') + shortcut);
    ExpansionShortcutAssignment assignment(ExpansionShortcutAssignmentID::random(), clipID, shortcut, std::nullopt,
                                           true, at, at);
    // Keyed by clip, so a second shortcut for the same clip replaces the first, under a new random
    // assignment id.
    stored.insert(clipID, assignment);
    return assignment;
}

ExpansionShortcutAssignment FakeTextExpansionAssignmentService::setAssignmentEnabled(const ClipID& clipID,
                                                                                     bool isEnabled, Date at)
{
    calls.enter(QStringLiteral("setAssignmentEnabled"),
                clipID.text() + (isEnabled ? QStringLiteral(" true") : QStringLiteral(" false")));
    const auto found = stored.find(clipID);
    // Changing an absent assignment is an error, whereas `removeAssignment` accepts a clip that
    // has none.
    if (found == stored.end())
        throw PrivacySafeError::invalidState(QStringLiteral("expansion-assignment-missing"));
    // Edits the stored entry in place, so later lookups see the change; the caller gets a copy.
    found->isEnabled = isEnabled;
    found->updatedAt = at;
    return *found;
}

void FakeTextExpansionAssignmentService::removeAssignment(const ClipID& clipID)
{
    calls.enter(QStringLiteral("removeAssignment"), clipID.text());
    stored.remove(clipID);
}

TextExpansionPreferences FakeTextExpansionPreferenceStore::loadTextExpansionPreferences() const
{
    calls.enter(QStringLiteral("loadTextExpansionPreferences"));
    return preferences;
}

void FakeTextExpansionPreferenceStore::saveTextExpansionPreferences(const TextExpansionPreferences& value)
{
    // A scripted failure throws here, before the assignment, so the earlier preferences stay
    // loaded.
    calls.enter(QStringLiteral("saveTextExpansionPreferences"));
    preferences = value;
}

void FakeDeletionService::deleteClip(const ClipID& id)
{
    // Deletions are recorded and nothing more: no clip list changes, so a test that needs the clip
    // gone has to set the clips itself.
    calls.enter(QStringLiteral("deleteClip"), id.text());
}

void FakeDeletionService::deleteClips(const QList<ClipID>& ids)
{
    calls.enter(QStringLiteral("deleteClips"), idList(ids));
}

void FakeDeletionService::clearHistory(bool keepPinned)
{
    calls.enter(QStringLiteral("clearHistory"), keepPinned ? QStringLiteral("true") : QStringLiteral("false"));
}

void FakeDeletionService::emptyTrash()
{
    calls.enter(QStringLiteral("emptyTrash"));
}

void FakePasteService::copyClip(const ClipID& id)
{
    calls.enter(QStringLiteral("copyClip"), id.text());
}

void FakePasteService::pasteClip(const ClipID& id)
{
    // The hook runs on the calling thread before the paste is recorded, so it sees the call still
    // uncounted, and it runs even when a scripted failure follows.
    if (whilePasting)
        whilePasting();
    calls.enter(QStringLiteral("pasteClip"), id.text());
}

void FakePasteService::pastePlainText(const ClipID& id)
{
    if (whilePasting)
        whilePasting();
    calls.enter(QStringLiteral("pastePlainText"), id.text());
}

TextClipEditorDraftViewState FakeTextClipEditorService::draft(const ClipMetadata& clip)
{
    calls.enter(QStringLiteral("draft"), clip.id.text());
    // The draft text is the one the test set, whichever clip is passed in.
    return TextClipEditorDraftViewState(clip, draftText, allTextCasingActions());
}

std::optional<ClipMetadata> FakeTextClipEditorService::copyDraftText(const QString& text)
{
    calls.enter(QStringLiteral("copyDraftText"), text);
    return copiedClip;
}

ClipPreviewContent FakeClipPreviewService::preview(const ClipID& id)
{
    calls.enter(QStringLiteral("preview"), id.text());
    // The lookup comes after any hold, so content set while the call was waiting is what it
    // returns. An id without content gives a missing payload, not an error.
    std::lock_guard lock(m_mutex);
    const auto found = m_contents.constFind(id);
    if (found != m_contents.cend())
        return *found;
    return ClipPreviewContent{ClipPreviewContent::MissingPayload{id, std::nullopt}};
}

ClipPreviewContent FakeClipPreviewService::lightweightPreview(const ClipID& id,
                                                              const std::optional<ClipMetadata>& visibleClip)
{
    {
        // Logged ahead of `calls.enter`, so a held or failing request is already listed.
        std::lock_guard lock(m_mutex);
        m_lightweightRequests.append(id);
    }
    calls.enter(QStringLiteral("lightweightPreview"), id.text());
    // An active clip that is not an image is answered from its own summary, without the stored
    // contents. Images, trashed clips and calls without a visible clip go to the base class.
    if (visibleClip && visibleClip->deletionState == ClipDeletionState::Active && visibleClip->kind != ClipKind::Image)
        return ClipPreviewContent{ClipPreviewContent::TextPreview{*visibleClip, visibleClip->summary, false}};
    // The qualified name calls the base version directly; an unqualified one would come back to
    // this override without end.
    return ClipPreviewServicing::lightweightPreview(id, visibleClip);
}

QFuture<ClipPreviewContent> FakeClipPreviewService::hydratedPreview(const ClipID& id)
{
    // Runs on the fake's own pool, so a held preview blocks a pool thread and not the caller, and
    // a failure scripted for "preview" surfaces through the future. The task keeps `this`, so the
    // fake has to outlive it.
    return QtConcurrent::run(&pool, [this, id] { return preview(id); });
}

QFuture<void> FakeClipPreviewService::prefetchPreviews(const QList<ClipID>& ids)
{
    // The batch is recorded on the caller's thread before any work is queued; each id is then
    // recorded from the pool under a name of its own, so a test can hold the work without holding
    // the request.
    calls.enter(QStringLiteral("prefetchPreviews"), idList(ids));
    return QtConcurrent::run(&pool, [this, ids](QPromise<void>& promise) {
        for (const ClipID& id : ids) {
            // Cancellation is checked between ids: if it comes while one id is held, that id still
            // finishes once released and the rest are skipped.
            if (promise.isCanceled())
                return;
            calls.enter(QStringLiteral("prefetchPreview"), id.text());
        }
    });
}

void FakeClipPreviewService::invalidatePreviews(const std::optional<QSet<ClipID>>& ids)
{
    {
        std::lock_guard lock(m_mutex);
        // No set at all means every preview, recorded as "all", while an empty set is recorded as
        // "0".
        m_invalidations.append(ids);
    }
    calls.enter(QStringLiteral("invalidatePreviews"), ids ? QString::number(ids->size()) : QStringLiteral("all"));
}

QList<std::optional<QSet<ClipID>>> FakeClipPreviewService::invalidations() const
{
    std::lock_guard lock(m_mutex);
    return m_invalidations;
}

QList<ClipID> FakeClipPreviewService::lightweightRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_lightweightRequests;
}

void FakeClipPreviewService::setContent(const ClipID& id, ClipPreviewContent content)
{
    std::lock_guard lock(m_mutex);
    m_contents.insert(id, std::move(content));
}

OpenInOptionsViewState FakeClipOpenInService::options(const std::optional<ClipID>& clipID)
{
    // A missing clip is recorded with an empty detail, and the returned options carry the same
    // missing id.
    calls.enter(QStringLiteral("options"), clipID ? clipID->text() : QString());
    OpenInOptionsViewState options;
    options.clipID = clipID;
    options.defaultApplication = defaultApplication;
    return options;
}

void FakeClipOpenInService::openDefaultApplication(const ClipID& clipID)
{
    calls.enter(QStringLiteral("openDefaultApplication"), clipID.text());
}

void FakeClipOpenInService::openApplication(const ClipID& clipID, const OpenInApplicationViewState& application)
{
    calls.enter(QStringLiteral("openApplication"), clipID.text() + QLatin1Char(' ') + application.id);
}

void FakeClipOpenInService::openWithOtherApplication(const ClipID& clipID)
{
    calls.enter(QStringLiteral("openWithOtherApplication"), clipID.text());
}

ClipSaveOptionsViewState FakeClipSaveService::options(const std::optional<ClipID>& clipID)
{
    calls.enter(QStringLiteral("options"), clipID ? clipID->text() : QString());
    return ClipSaveOptionsViewState{clipID, ClipKind::Text, std::nullopt};
}

ClipSaveItem FakeClipSaveService::saveItem(const ClipID& clipID)
{
    calls.enter(QStringLiteral("saveItem"), clipID.text());
    // The same small text item for any id, so a test of saving needs no stored clip.
    return ClipSaveDataItem{QByteArray("text"), QStringLiteral("Clip.txt"), QStringLiteral("txt")};
}

ClipShareOptionsViewState FakeClipShareService::options(const std::optional<ClipID>& clipID)
{
    calls.enter(QStringLiteral("options"), clipID ? clipID->text() : QString());
    return ClipShareOptionsViewState{clipID, ClipKind::Text, std::nullopt};
}

QList<ClipShareItem> FakeClipShareService::shareItems(const ClipID& clipID)
{
    calls.enter(QStringLiteral("shareItems"), clipID.text());
    return {ClipShareText{QStringLiteral("text")}};
}

void FakeOnboardingService::setHasCompletedPrivacyOnboarding(bool value)
{
    // A scripted failure throws before the flag changes, so onboarding stays as it was.
    calls.enter(QStringLiteral("setHasCompletedPrivacyOnboarding"));
    completed = value;
}

std::shared_ptr<ClipboardHistoryEventSubscription>
FakeHistoryEventPublisher::subscribe(ClipboardHistoryEventHandler handler)
{
    std::lock_guard lock(m_mutex);
    // There is room for one handler: a new subscription replaces the earlier one and lifts an
    // earlier cancellation.
    m_handler = std::move(handler);
    m_cancelled = false;
    ++m_subscribeCount;
    // Cancelling sets a flag and keeps the handler, because `deliverLate` still needs it. The
    // callback holds `this`, so the publisher has to be alive when it runs.
    return std::make_shared<ClipboardHistoryEventSubscription>([this] {
        std::lock_guard cancelLock(m_mutex);
        m_cancelled = true;
    });
}

void FakeHistoryEventPublisher::publish(const ClipboardHistoryMutation& mutation)
{
    // The handler is copied under the lock and called after it, so it may itself subscribe or
    // cancel without deadlock.
    ClipboardHistoryEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        handler = m_handler;
    }
    if (handler)
        handler(mutation);
}

// Differs from `publish` in ignoring the cancellation, which plays an event already on its way
// when the subscriber cancelled. With no subscription so far it does nothing.
void FakeHistoryEventPublisher::deliverLate(const ClipboardHistoryMutation& mutation)
{
    ClipboardHistoryEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handler;
    }
    if (handler)
        handler(mutation);
}

int FakeHistoryEventPublisher::subscribeCount() const
{
    std::lock_guard lock(m_mutex);
    return m_subscribeCount;
}

bool FakeHistoryEventPublisher::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

} // namespace tovarine::test
