/*
 * Tests the services that file clips into categories, order them within a category, rename clips
 * and manage user categories. Refused calls are driven from a table that pairs an operation with a
 * clip in some state, and must leave clips, categories, events and log as they were. The
 * successful paths then check the stored result and the exact list of published events. Services
 * and fixture are rebuilt around each test row, so rows share no data. The last test covers the
 * no-op versions, which check category names but keep nothing.
 */
#include "support/ServiceFixture.h"

#include "services/CategoryServices.h"
#include "services/ClipRenamingService.h"
#include "support/ErrorTesting.h"
#include "support/UnreachableRepositories.h"

#include <QTest>

using namespace tovarine;
using test::makeClip;

namespace {

// Selects the operation a table row runs. The two user category operations with "Missing" in their
// name use a random category id, while the others use a category that exists.
enum class Call {
    MoveInto,
    MoveToUserCategory,
    MoveToMissingUserCategory,
    Reorder,
    Rename,
    CreateCategory,
    RenameCategory,
    RenameMissingCategory
};

// The state of the clip a row acts on. TextOutsideText is a text clip filed under Code, which
// separates the kind of a clip from the category it is in.
enum class Subject { ActiveText, TrashedText, ActiveImage, TrashedImage, Group, TextOutsideText, Missing };

} // namespace

// QTest::addColumn and QFETCH need these types registered, and the macro has to stand at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Subject)
Q_DECLARE_METATYPE(tovarine::ClipCategory)
Q_DECLARE_METATYPE(std::optional<double>)

class TestCategoryServices final : public QObject {
    Q_OBJECT

private:
    // The services below are built from this fixture's repository and publisher. It is declared
    // first so that it would also be destroyed last.
    std::unique_ptr<test::ServiceStoreFixture> m_store;
    std::unique_ptr<LocalCategoryService> m_categories;
    std::unique_ptr<LocalUserClipCategoryService> m_userCategories;
    std::unique_ptr<LocalClipRenamingService> m_renaming;

    ClipID store(ClipMetadata clip)
    {
        m_store->clips.insert(clip);
        return clip.id;
    }

    // Builds the clip a Subject describes and returns its id. Kind, deletion state and category
    // are set before the insert, so the clip enters the store in its final state without going
    // through the services under test.
    ClipID storeSubject(Subject subject)
    {
        ClipKind kind = ClipKind::Text;
        if (subject == Subject::ActiveImage || subject == Subject::TrashedImage)
            kind = ClipKind::Image;
        else if (subject == Subject::Group)
            kind = ClipKind::Group;
        ClipMetadata clip = makeClip(10, kind);
        if (subject == Subject::TrashedText || subject == Subject::TrashedImage)
            clip.deletionState = ClipDeletionState::Deleted;
        if (subject == Subject::TextOutsideText)
            clip.category = ClipCategory::Code;
        // The id is returned without an insert, so it refers to no stored clip.
        if (subject == Subject::Missing)
            return clip.id;
        return store(clip);
    }

    // The lookup result is dereferenced unchecked, so the id must belong to a stored clip.
    ClipMetadata reread(const ClipID& id) { return *m_store->clips.find(id); }

private Q_SLOTS:
    // Qt Test runs this before each test function and before each row of a table, so events and
    // categories never carry over.
    void init()
    {
        m_store = std::make_unique<test::ServiceStoreFixture>();
        m_categories = std::make_unique<LocalCategoryService>(m_store->clips, m_store->publisher);
        m_userCategories = std::make_unique<LocalUserClipCategoryService>(m_store->clips, m_store->publisher);
        m_renaming = std::make_unique<LocalClipRenamingService>(m_store->clips, m_store->publisher);
    }

    void cleanup()
    {
        // The services go before the fixture they were built from.
        m_renaming.reset();
        m_userCategories.reset();
        m_categories.reset();
        m_store.reset();
    }

    void failuresChangeAndPublishNothing_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<Subject>("subject");
        QTest::addColumn<ClipCategory>("category");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // Names are decoded as UTF-8 because some rows hold accented letters. The codes are plain
        // ASCII.
        const auto row = [](const char* label, Call call, Subject subject, ClipCategory category, const char* name,
                            const char* code) {
            QTest::newRow(label) << call << subject << category << QString::fromUtf8(name) << QString::fromLatin1(code);
        };
        // Also fills the category column in rows whose operation ignores it, such as renames and
        // moves to a user category.
        const auto text = ClipCategory::Text;
        row("move a text clip into prompts", Call::MoveInto, Subject::ActiveText, ClipCategory::Prompts, "",
            "move-incompatible-category");
        row("move an image into text", Call::MoveInto, Subject::ActiveImage, text, "", "move-non-text-to-category");
        // A missing clip gets the same code as an image: the refusal does not tell an absent clip
        // from one of the wrong kind.
        row("move a missing clip into text", Call::MoveInto, Subject::Missing, text, "", "move-non-text-to-category");
        row("a trashed text clip to a user category", Call::MoveToUserCategory, Subject::TrashedText, text, "",
            "move-unavailable-clip-to-category");
        row("a trashed image to a user category", Call::MoveToUserCategory, Subject::TrashedImage, text, "",
            "move-unavailable-clip-to-category");
        row("a missing clip to a user category", Call::MoveToUserCategory, Subject::Missing, text, "",
            "move-unavailable-clip-to-category");
        row("to an unknown user category", Call::MoveToMissingUserCategory, Subject::ActiveText, text, "",
            "category-missing");
        row("reorder within code", Call::Reorder, Subject::ActiveText, ClipCategory::Code, "",
            "reorder-incompatible-category");
        row("reorder a group", Call::Reorder, Subject::Group, text, "", "reorder-non-category-clip");
        row("reorder a text clip outside text", Call::Reorder, Subject::TextOutsideText, text, "",
            "reorder-non-category-clip");
        row("reorder a missing clip", Call::Reorder, Subject::Missing, text, "", "reorder-non-category-clip");
        row("rename a trashed clip", Call::Rename, Subject::TrashedText, text, "", "rename-unavailable-clip");
        row("rename a missing clip", Call::Rename, Subject::Missing, text, "", "rename-unavailable-clip");
        // The test creates "Work" and "Home" beforehand. "WORK", "Wörk" and "wórk" must all clash
        // with "Work", since names are compared without regard to case or accents.
        row("create a name differing in case", Call::CreateCategory, Subject::ActiveText, text, "WORK",
            "category-name-duplicate");
        row("create a name differing in accents", Call::CreateCategory, Subject::ActiveText, text, "Wörk",
            "category-name-duplicate");
        row("rename to another's name", Call::RenameCategory, Subject::ActiveText, text, "wórk",
            "category-name-duplicate");
        // A name made of whitespace counts as empty.
        row("create an empty name", Call::CreateCategory, Subject::ActiveText, text, " \t\n", "category-name-empty");
        row("rename to a name too long", Call::RenameCategory, Subject::ActiveText, text,
            "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "category-name-too-long");
        row("rename an unknown category", Call::RenameMissingCategory, Subject::ActiveText, text, "New",
            "category-missing");
    }

    void failuresChangeAndPublishNothing()
    {
        QFETCH(Call, call);
        QFETCH(Subject, subject);
        QFETCH(ClipCategory, category);
        QFETCH(QString, name);
        QFETCH(QString, code);
        // Both categories are created through the repository, which publishes nothing, so the
        // event list is still empty when the call under test runs.
        const UserClipCategory work = m_store->clips.createUserCategory(QStringLiteral("Work"), Date::now());
        const UserClipCategory home = m_store->clips.createUserCategory(QStringLiteral("Home"), Date::now());
        const ClipID id = subject == Subject::Missing ? ClipID::random() : storeSubject(subject);
        // A real text clip, so a refused reorder is due to the moved clip or the category and not
        // to a missing neighbour.
        const ClipID neighbour = store(makeClip(5));
        // The snapshots are taken after all setup, so any later difference comes from the call
        // under test.
        const auto clipsBefore = m_store->clips.recent(10, true);
        const auto categoriesBefore = m_store->clips.userCategories();
        // Drops whatever the setup logged, so the final count covers the refused call alone.
        m_store->log.clear();

        const QString failure = test::failureOf([&] {
            switch (call) {
            case Call::MoveInto:
                m_categories->moveClip(id, category);
                break;
            case Call::MoveToUserCategory:
                // The category exists here, so the refusal has to come from the clip. The next
                // case reverses this, with an active clip and an unknown category.
                m_categories->moveClip(id, work.id);
                break;
            case Call::MoveToMissingUserCategory:
                m_categories->moveClip(id, UserClipCategoryID::random());
                break;
            case Call::Reorder:
                m_categories->reorderClip(id, neighbour, std::nullopt, category);
                break;
            case Call::Rename:
                m_renaming->setFriendlyTitle(id, QStringLiteral("New title"));
                break;
            case Call::CreateCategory:
                m_userCategories->createCategory(name);
                break;
            case Call::RenameCategory:
                // Home is the one renamed, so "wórk" clashes with the name of a different
                // category.
                m_userCategories->renameCategory(home.id, name);
                break;
            case Call::RenameMissingCategory:
                m_userCategories->renameCategory(UserClipCategoryID::random(), name);
                break;
            }
        });
        QCOMPARE(failure, PrivacySafeError::invalidState(code).description());
        QVERIFY(m_store->events.isEmpty());
        QCOMPARE(m_store->clips.recent(10, true), clipsBefore);
        QCOMPARE(m_store->clips.userCategories(), categoriesBefore);
        QCOMPARE(m_store->log.events().size(), 0);
    }

    void incompatibleCategoriesAreRefusedWithoutReadingTheStore()
    {
        test::UnreachableClipRepository unreachable;
        LocalCategoryService service(unreachable, m_store->publisher);
        // The random id would also be refused as a missing clip, with another code. Getting this
        // code shows that the category is checked before the clip is looked up.
        QCOMPARE(test::failureOf([&] { service.moveClip(ClipID::random(), ClipCategory::Prompts); }),
                 test::invalidState("move-incompatible-category"));
        QCOMPARE(test::failureOf(
                     [&] { service.reorderClip(ClipID::random(), std::nullopt, std::nullopt, ClipCategory::Images); }),
                 test::invalidState("reorder-incompatible-category"));
        QVERIFY(m_store->events.isEmpty());
    }

    void movesPublishOneUpdate()
    {
        // A trashed clip can still move between built-in categories, although a move to a user
        // category is refused for it.
        const ClipID trashedText = storeSubject(Subject::TrashedText);
        // Puts the clip in Code with an automatic assignment, so the move back to Text visibly
        // changes both the category and the assignment source. Going through the repository adds
        // no event.
        m_store->clips.moveToCategory(trashedText, ClipCategory::Code, ClipCategoryAssignmentSource::Automatic,
                                      Date::now());
        m_categories->moveClip(trashedText, ClipCategory::Text);
        QCOMPARE(reread(trashedText).category, ClipCategory::Text);
        QCOMPARE(reread(trashedText).categoryAssignmentSource, ClipCategoryAssignmentSource::Manual);

        const ClipID image = storeSubject(Subject::ActiveImage);
        const UserClipCategory work = m_userCategories->createCategory(QStringLiteral("Work"));
        m_categories->moveClip(image, work.id);
        QCOMPARE(reread(image).userCategoryID, work.id);

        // Two moves give exactly two events, in call order. Creating the category in between adds
        // none.
        QCOMPARE(m_store->events, (QList<ClipboardHistoryMutation>{ClipboardHistoryMutation::updated(trashedText),
                                                                   ClipboardHistoryMutation::updated(image)}));
    }

    void reorderingLandsBetweenTheNeighbours_data()
    {
        // These columns hold the category order of the clips on either side, and an empty value
        // means there is no neighbour on that side.
        QTest::addColumn<std::optional<double>>("after");
        QTest::addColumn<std::optional<double>>("before");
        QTest::addColumn<double>("order");
        // With two neighbours the clip takes the midpoint, (2 + 3) / 2 = 2.5. With one it lands a
        // whole step beyond it, 7 + 1 = 8 or 7 - 1 = 6, and with none it starts at 0.
        QTest::newRow("no neighbours") << std::optional<double>() << std::optional<double>() << 0.0;
        QTest::newRow("between 2 and 3") << std::optional<double>(2) << std::optional<double>(3) << 2.5;
        QTest::newRow("after 7 alone") << std::optional<double>(7) << std::optional<double>() << 8.0;
        QTest::newRow("before 7 alone") << std::optional<double>() << std::optional<double>(7) << 6.0;
    }

    void reorderingLandsBetweenTheNeighbours()
    {
        QFETCH(std::optional<double>, after);
        QFETCH(std::optional<double>, before);
        QFETCH(double, order);
        // Turns an expected order into a stored clip holding that order, or into no id when the
        // side is empty.
        const auto neighbour = [&](const std::optional<double>& categoryOrder) -> std::optional<ClipID> {
            if (!categoryOrder)
                return std::nullopt;
            ClipMetadata clip = makeClip(3);
            clip.categoryOrder = categoryOrder;
            return store(clip);
        };
        const ClipID id = storeSubject(Subject::ActiveText);
        // C++ leaves the order of the two neighbour calls open, but both clips are stored before
        // reorderClip starts, and neither insert depends on the other.
        m_categories->reorderClip(id, neighbour(after), neighbour(before), ClipCategory::Text);
        QCOMPARE(reread(id).categoryOrder, order);
        QCOMPARE(reread(id).categoryAssignmentSource, ClipCategoryAssignmentSource::Manual);
        // One event for the moved clip: the neighbours are not announced as changed.
        QCOMPARE(m_store->events, QList<ClipboardHistoryMutation>{ClipboardHistoryMutation::updated(id)});
    }

    void titlesAreCollapsedOrCleared()
    {
        ClipMetadata clip = makeClip(1);
        clip.friendlyTitle = QStringLiteral("Old");
        const ClipID id = store(clip);

        // Tabs, newlines and the no-break space all count as whitespace. Runs inside the title
        // shrink to one space and those at the ends disappear.
        m_renaming->setFriendlyTitle(id, QStringLiteral("  one \t\t two\n   three \u00A0"));
        QCOMPARE(reread(id).friendlyTitle, QStringLiteral("one two three"));
        // Nothing is left after trimming, so the title is cleared to no value and not stored as an
        // empty string. The line separator U+2028 counts as whitespace too.
        m_renaming->setFriendlyTitle(id, QStringLiteral(" \t\r\n \u2028"));
        QCOMPARE(reread(id).friendlyTitle, std::nullopt);
        m_renaming->setFriendlyTitle(id, QStringLiteral("Again"));
        m_renaming->setFriendlyTitle(id, std::nullopt);
        QCOMPARE(reread(id).friendlyTitle, std::nullopt);
        // Each of the four calls publishes an update, including the two that clear the title.
        QCOMPARE(m_store->events, QList<ClipboardHistoryMutation>(4, ClipboardHistoryMutation::updated(id)));
    }

    void userCategoriesAnnounceNothing()
    {
        // Category names are collapsed like clip titles, so the returned name can differ from the
        // one passed in.
        const UserClipCategory work = m_userCategories->createCategory(QStringLiteral("  Work \t items "));
        QCOMPARE(work.name, QStringLiteral("Work items"));
        const UserClipCategory renamed = m_userCategories->renameCategory(work.id, QStringLiteral("Jobs"));
        QCOMPARE(renamed.name, QStringLiteral("Jobs"));
        // The list holds a single entry, so a rename changes the category in place and leaves no
        // copy under the old name.
        QCOMPARE(m_userCategories->categories(), QList<UserClipCategory>{renamed});
        QVERIFY(m_store->events.isEmpty());
    }

    void nullTwinsChangeNothing()
    {
        // Takes no repository, yet still cleans and checks names, so callers get the same name
        // errors as from the working service.
        NoopUserClipCategoryService userCategories;
        const UserClipCategory created = userCategories.createCategory(QStringLiteral(" Café \n notes "));
        QCOMPARE(created.name, QStringLiteral("Café notes"));
        // The normalized name is lower case and without accents, so "Café notes" becomes "cafe
        // notes".
        QCOMPARE(created.normalizedName, QStringLiteral("cafe notes"));
        QCOMPARE(created.sortOrder, 0.0);
        QCOMPARE(created.createdAt, created.updatedAt);
        const UserClipCategoryID id = UserClipCategoryID::random();
        // An id that was never created is accepted and handed back, where the working service
        // answers "category-missing".
        QCOMPARE(userCategories.renameCategory(id, QStringLiteral("Home")).id, id);
        QCOMPARE(test::failureOf([&] { userCategories.createCategory(QStringLiteral(" ")); }),
                 test::invalidState("category-name-empty"));
        // A name of 49 characters is over the limit.
        QCOMPARE(test::failureOf([&] { userCategories.renameCategory(id, QString(49, QLatin1Char('x'))); }),
                 test::invalidState("category-name-too-long"));
        QVERIFY(userCategories.categories().isEmpty());
        QVERIFY(m_store->clips.userCategories().isEmpty());

        // Calls the working services refuse are accepted and do nothing.
        const ClipID image = storeSubject(Subject::ActiveImage);
        // Taken after the image is stored, so the comparison at the end covers just the no-op
        // calls.
        const auto before = m_store->clips.recent(10, true);
        NoopCategoryService categories;
        NoopClipRenamingService renaming;
        categories.moveClip(image, ClipCategory::Prompts);
        categories.moveClip(ClipID::random(), UserClipCategoryID::random());
        categories.reorderClip(image, std::nullopt, std::nullopt, ClipCategory::Files);
        renaming.setFriendlyTitle(ClipID::random(), QStringLiteral("Title"));
        renaming.setFriendlyTitle(image, std::nullopt);
        QCOMPARE(m_store->clips.recent(10, true), before);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCategoryServices)
#include "TestCategoryServices.moc"
