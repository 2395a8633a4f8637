/*
 * Checks MainSidebar as a widget, from its rows, counts and folding type section to its category
 * menu, shortcut hint, footer and layout. Apart from the symbol table, the tests build a
 * SidebarFixture, let its make() put a sidebar over the fixture's view model, find child widgets
 * by object name and compare what they show. Calls the sidebar makes to its host land in the
 * fixture's lists, so a test can check both that a call came and what the model held at that
 * moment. Data-driven tests run once per row of the matching _data function.
 */
#include "browser/MainSidebar.h"
#include "browser/MainSidebarRows.h"
#include "support/FakeMotionPreference.h"
#include "support/MainViewModelFixture.h"
#include "support/WidgetTesting.h"

#include "style/SymbolIcons.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

using namespace tovarine;

namespace {

// Too long for a sidebar 220 pixels wide. rendersWhole() counts on this being the one title that
// gets elided.
const QString kLongName = QStringLiteral("Quarterly reports and invoices from suppliers");

/// The sidebar over the main view model's fakes and a settings file of its own;
/// every call to the host is recorded.
struct SidebarFixture {
    // `model` is bound to what the fixture member makes, so that member has to be constructed
    // first; the declaration order below ensures it.
    SidebarFixture()
        : model(fixture.make())
    {
        // The file sits in the temporary folder, so a run neither reads nor changes the user's own
        // settings.
        settingsPath = folder.filePath(QStringLiteral("Tovarine.conf"));
    }

    // Each call gives a new sidebar over the same model and settings file, which is how a test
    // imitates a relaunch. The callbacks capture this fixture, so it has to outlive the sidebars;
    // the tests declare it first for that reason.
    std::unique_ptr<MainSidebar> make(QMenu* commandMenu = nullptr, const hostkit::MotionPreference* motion = nullptr)
    {
        MainSidebarHost host{
            .showSettings = [this] { calls << QStringLiteral("settings"); },
            .openFeedback = [this] { calls << QStringLiteral("feedback"); },
            .showCategoryNameSheet =
                [this](const CategoryNameSheetContext& context) {
                    sheets << context;
                    // Read at the moment of the call. A sidebar that cleared the error after
                    // asking for the sheet would leave the same final state, and only this record
                    // tells the two orders apart.
                    errorWhenAsked << model.categoryNameError();
                },
            .appVersionLabel = QStringLiteral("1.4.0 (812)"),
            .commandMenu = commandMenu,
            .motion = motion,
        };
        auto sidebar = std::make_unique<MainSidebar>(model, UserDefaults(settingsPath), host);
        // The fixed size makes the width checks repeatable; rendersWhole() also verifies that
        // showing the window does not change it.
        sidebar->resize(220, 600);
        return sidebar;
    }

    /// Categories stored and published.
    void addCategories(const QStringList& names)
    {
        for (const QString& name : names)
            QVERIFY(model.createUserCategory(name).has_value());
        // Puts the selection back on Recent, whatever filter the creation of categories left
        // selected.
        model.selectFilter(ClipFilter::all());
    }

    /// The titles of the filter rows, in order.
    static QStringList rowTitles(const MainSidebar& sidebar)
    {
        QStringList titles;
        for (MainSidebarFilterButton* row : sidebar.filterButtons())
            titles << row->title();
        return titles;
    }

    // The search starts at the "sections" container, so labels in the header and footer cannot get
    // into the list.
    static QStringList sectionTitles(const MainSidebar& sidebar)
    {
        QStringList titles;
        for (QLabel* label : sidebar.findChild<QWidget*>(QStringLiteral("sections"))
                                 ->findChildren<QLabel*>(QStringLiteral("sectionTitle")))
            titles << label->text();
        return titles;
    }

    QTemporaryDir folder;
    QString settingsPath;
    test::MainViewModelFixture fixture;
    // Refers to the model obtained from `fixture`, so `fixture` must stay declared above it.
    MainClipboardViewModel& model;
    QStringList calls;
    QList<CategoryNameSheetContext> sheets;
    // Filled together with `sheets`: entry n is the name error the model held when sheet n was
    // requested.
    QList<std::optional<QString>> errorWhenAsked;
};

// These lists are in display order. Without categories, kLibrary + kTypes + kTrash gives Recent at
// 0, Pinned at 1, the six types at 2 to 7 and Trash at 8.
const QStringList kLibrary{QStringLiteral("Recent"), QStringLiteral("Pinned")};
const QStringList kTypes{QStringLiteral("Prompts"), QStringLiteral("Images"), QStringLiteral("Text"),
                         QStringLiteral("Links"),   QStringLiteral("Code"),   QStringLiteral("Files")};
const QStringList kTrash{QStringLiteral("Trash")};

} // namespace

// Lets a shortcut travel as a test data column. The macro has to stand outside any namespace and
// before the first addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(tovarine::KeyboardShortcut)

class TestMainSidebar final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sectionsAndRowsInOrder()
    {
        SidebarFixture fixture;
        auto sidebar = fixture.make();
        // No categories: the title and its button show, with no rows under them.
        QCOMPARE(SidebarFixture::sectionTitles(*sidebar),
                 (QStringList{QStringLiteral("LIBRARY"), QStringLiteral("CATEGORIES"), QStringLiteral("TYPES")}));
        QVERIFY(sidebar->findChild<QToolButton*>(QStringLiteral("newCategory")));
        QCOMPARE(SidebarFixture::rowTitles(*sidebar), kLibrary + kTypes + kTrash);

        // The categories go in while the sidebar exists, and the rows are compared without
        // waiting, so the sidebar must follow the model at once.
        fixture.addCategories({QStringLiteral("Work"), QStringLiteral("Recipes")});
        // Categories keep the order in which they were created: Work comes before Recipes, which
        // an alphabetical sort would reverse.
        QCOMPARE(SidebarFixture::rowTitles(*sidebar),
                 (kLibrary + QStringList{QStringLiteral("Work"), QStringLiteral("Recipes")} + kTypes + kTrash));
    }

    void rowSymbols_data()
    {
        QTest::addColumn<ClipFilter>("filter");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("all") << ClipFilter::all() << "clock";
        QTest::newRow("pinned") << ClipFilter::pinned() << "pin";
        QTest::newRow("prompts") << ClipFilter::prompts() << "text.bubble";
        QTest::newRow("images") << ClipFilter::images() << "photo";
        QTest::newRow("text") << ClipFilter::text() << "textformat";
        QTest::newRow("links") << ClipFilter::links() << "link";
        QTest::newRow("code") << ClipFilter::code() << "chevron.left.forwardslash.chevron.right";
        QTest::newRow("files") << ClipFilter::files() << "doc";
        QTest::newRow("trash") << ClipFilter::trash() << "trash";
        // The identifier is random because the folder symbol must not depend on which category it
        // is.
        QTest::newRow("category") << ClipFilter::userCategory(UserClipCategoryID::random()) << "folder";
    }

    void rowSymbols()
    {
        QFETCH(ClipFilter, filter);
        QFETCH(QString, symbol);
        QCOMPARE(MainSidebar::sidebarSymbol(filter), symbol);
        // Every symbol has a drawing, so no row shows an empty space.
        QVERIFY(knownSymbols().contains(symbol));
    }

    void collapsedTypesAreRemembered()
    {
        SidebarFixture fixture;
        {
            // The inner block destroys the first sidebar before the settings file is read, as a
            // quit would.
            auto sidebar = fixture.make();
            QVERIFY(sidebar->isTypesExpanded());
            auto* disclosure = sidebar->findChild<QWidget*>(QStringLiteral("sections"))
                                   ->findChild<QToolButton*>(QStringLiteral("disclosure"));
            QCOMPARE(disclosure->toolTip(), QStringLiteral("Collapse Types"));
            QTest::mouseClick(disclosure, Qt::LeftButton);
            QVERIFY(!sidebar->isTypesExpanded());
            // This sidebar is never shown, and its rows are gone as soon as the click returns.
            // typesFoldOverTheirTime() covers the animated case in a visible window.
            QCOMPARE(SidebarFixture::rowTitles(*sidebar), kLibrary + kTrash);
            // The title and the chevron stay.
            QVERIFY(SidebarFixture::sectionTitles(*sidebar).contains(QStringLiteral("TYPES")));
            // Looked up afresh after the click, so the test does not depend on the earlier button
            // surviving the change of rows.
            disclosure = sidebar->findChild<QWidget*>(QStringLiteral("sections"))
                             ->findChild<QToolButton*>(QStringLiteral("disclosure"));
            QCOMPARE(disclosure->toolTip(), QStringLiteral("Expand Types"));
            QCOMPARE(disclosure->accessibleName(), QStringLiteral("Expand Types"));
        }
        QCOMPARE(QSettings(fixture.settingsPath, QSettings::IniFormat).value(MainSidebar::typesExpandedKey()).toBool(),
                 false);

        // A new sidebar over the same file, as after a relaunch.
        auto relaunched = fixture.make();
        QVERIFY(!relaunched->isTypesExpanded());
        QCOMPARE(SidebarFixture::rowTitles(*relaunched), kLibrary + kTrash);
        relaunched->toggleTypesExpanded();
        QCOMPARE(SidebarFixture::rowTitles(*relaunched), kLibrary + kTypes + kTrash);
        // The second sidebar is still alive here, so the expanded state has to be stored by the
        // toggle itself and not when the sidebar is destroyed.
        QCOMPARE(fixture.make()->isTypesExpanded(), true);
    }

    void theProductNameIsAHeading()
    {
        SidebarFixture fixture;
        auto sidebar = fixture.make();
        auto* name = sidebar->findChild<QLabel*>(QStringLiteral("productName"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(name);
        QVERIFY(accessible);
        // A plain QLabel reports StaticText, so this role exists only if the sidebar provides it.
        // Screen readers use headings as points to jump to.
        QCOMPARE(accessible->role(), QAccessible::Heading);
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Tovarine"));
        // The section titles stay plain text.
        auto* section = sidebar->findChild<QLabel*>(QStringLiteral("sectionTitle"));
        QCOMPARE(QAccessible::queryAccessibleInterface(section)->role(), QAccessible::StaticText);
    }

    void typesFoldOverTheirTime_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void typesFoldOverTheirTime()
    {
        QFETCH(bool, reduceMotion);
        SidebarFixture fixture;
        // Declared before the sidebar, which is handed its address, so that it is destroyed after
        // it.
        test::FakeMotionPreference motion;
        motion.reduce = reduceMotion;
        auto sidebar = fixture.make(nullptr, &motion);
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        // Searches on every call because the container disappears after a fold and returns on the
        // next unfold; a pointer kept from before could dangle.
        const auto typeRows = [&sidebar] {
            return sidebar->findChild<QWidget*>(QStringLiteral("sections"))
                ->findChild<QWidget*>(QStringLiteral("typeRows"));
        };
        const int fullHeight = typeRows()->height();
        // Six type rows of at least 30 pixels each make 180. A tall start also leaves room to
        // observe a height part of the way down.
        QVERIFY(fullHeight >= 6 * 30);

        sidebar->toggleTypesExpanded();
        if (reduceMotion) {
            // At once: no animation, the rows gone.
            QVERIFY(!sidebar->typesAnimation());
            QCOMPARE(SidebarFixture::rowTitles(*sidebar), kLibrary + kTrash);
            sidebar->toggleTypesExpanded();
            QVERIFY(!sidebar->typesAnimation());
            // After an unfold without animation no height cap may remain, or the rows would be cut
            // off.
            QCOMPARE(typeRows()->maximumHeight(), QWIDGETSIZE_MAX);
            return;
        }
        // The rows fold away over 0.14 s, then go.
        QVERIFY(sidebar->typesAnimation());
        QCOMPARE(sidebar->typesAnimation()->duration(), 140);
        QCOMPARE(sidebar->typesAnimation()->endValue().toInt(), 0);
        // The rows still count as present while they fold; they leave the list when the animation
        // ends.
        QCOMPARE(SidebarFixture::rowTitles(*sidebar), kLibrary + kTypes + kTrash);
        // Has to catch a height strictly between nothing and the full height, which proves that
        // the container really shrinks and does not vanish in one step. The null test covers a
        // container that is already gone.
        QTRY_VERIFY(typeRows() && typeRows()->height() < fullHeight && typeRows()->height() > 0);
        QTRY_COMPARE(SidebarFixture::rowTitles(*sidebar), kLibrary + kTrash);
        QVERIFY(!sidebar->typesAnimation());

        // And unfold from nothing to their whole height.
        sidebar->toggleTypesExpanded();
        QVERIFY(sidebar->typesAnimation());
        QCOMPARE(sidebar->typesAnimation()->startValue().toInt(), 0);
        QCOMPARE(SidebarFixture::rowTitles(*sidebar), kLibrary + kTypes + kTrash);
        QTRY_VERIFY(!sidebar->typesAnimation());
        // The animation's end and the final layout may come in different turns of the event loop,
        // hence a second wait.
        QTRY_COMPARE(typeRows()->height(), fullHeight);
        // The preference is to be consulted at each toggle, and there were two, so that a change
        // of the system setting takes effect without a new sidebar.
        QVERIFY(motion.reads >= 2);
    }

    void clickSelectsTheFilterOnce_data()
    {
        // The numbers are positions in the list without categories: 0 is Recent, 1 Pinned, 3
        // Images and 8 Trash. Adding a type or library row shifts them.
        QTest::addColumn<int>("row");
        QTest::newRow("the selected row") << 0;
        QTest::newRow("Pinned") << 1;
        QTest::newRow("a type") << 3;
        QTest::newRow("Trash") << 8;
    }

    void clickSelectsTheFilterOnce()
    {
        QFETCH(int, row);
        SidebarFixture fixture;
        auto sidebar = fixture.make();
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        // The first search must have happened before the click, or it could be mistaken for the
        // one the click causes.
        QTRY_COMPARE(fixture.fixture.search.calls.count(QStringLiteral("searchPage")), 1);
        MainSidebarFilterButton* button = sidebar->filterButtons().at(row);
        // Taken before the click, so the expected filter does not depend on the button once the
        // selection has changed.
        const ClipFilter filter = button->property("filter").value<ClipFilter>();

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(fixture.model.selectedFilter(), filter);
        // Exactly one more search, also for row 0: clicking the row already selected searches
        // again.
        QTRY_COMPARE(fixture.fixture.search.calls.count(QStringLiteral("searchPage")), 2);
        // Gives a surplus search time to arrive; without the pause a second one that came late
        // would go unnoticed.
        QTest::qWait(50);
        QCOMPARE(fixture.fixture.search.calls.count(QStringLiteral("searchPage")), 2);
        // The rows show the new selection.
        for (MainSidebarFilterButton* shown : sidebar->filterButtons())
            QCOMPARE(shown->isChecked(), shown->property("filter").value<ClipFilter>() == filter);
    }

    void countsAndTheirAbsence()
    {
        SidebarFixture fixture;
        // Recent has a count, Pinned has a count of zero and Links has no entry at all. Zero is
        // displayed as a number, while a missing entry leaves the row without a count label.
        fixture.fixture.sidebarCounts.counts =
            SidebarCounts({{ClipFilter::all(), 1234}, {ClipFilter::pinned(), 0}, {ClipFilter::images(), 7}});
        auto sidebar = fixture.make();
        fixture.model.refresh();
        // Counts arrive some time after refresh(). The row is looked up on each try, so a row
        // replaced in the meantime does no harm.
        QTRY_VERIFY(sidebar->filterButton(ClipFilter::all()) &&
                    sidebar->filterButton(ClipFilter::all())->count() == 1234);
        MainSidebarFilterButton* recent = sidebar->filterButton(ClipFilter::all());
        // The visible count follows the locale, such as "1,234" in US English, while the
        // accessible description keeps the bare digits "1234".
        QCOMPARE(recent->content()->countLabel()->text(), QLocale().toString(1234));
        QCOMPARE(recent->accessibleDescription(), QStringLiteral("1234"));
        QCOMPARE(sidebar->filterButton(ClipFilter::pinned())->accessibleDescription(), QStringLiteral("0"));

        MainSidebarFilterButton* links = sidebar->filterButton(ClipFilter::links());
        QCOMPARE(links->count(), std::nullopt);
        QVERIFY(!links->content()->countLabel());
        QCOMPARE(links->accessibleDescription(), QString());
        QCOMPARE(links->accessibleName(), QStringLiteral("Links"));
    }

    void newCategoryClearsTheErrorFirst()
    {
        SidebarFixture fixture;
        auto sidebar = fixture.make();
        // An empty name is refused and leaves an error in the model, which is the stale state the
        // button has to clear.
        QVERIFY(!fixture.model.createUserCategory(QString()).has_value());
        QVERIFY(fixture.model.categoryNameError().has_value());

        QTest::mouseClick(sidebar->findChild<QToolButton*>(QStringLiteral("newCategory")), Qt::LeftButton);
        QCOMPARE(fixture.sheets, QList<CategoryNameSheetContext>{CategoryNameSheetContext::create(QString())});
        // The single nullopt shows that the error was gone before the host was asked for the
        // sheet, so the sheet does not open with an old message.
        QCOMPARE(fixture.errorWhenAsked, QList<std::optional<QString>>{std::nullopt});
        QCOMPARE(sidebar->findChild<QToolButton*>(QStringLiteral("newCategory"))->toolTip(),
                 QStringLiteral("New Category"));
    }

    void renameFromTheRowMenu_data()
    {
        QTest::addColumn<bool>("goneMeanwhile");
        QTest::newRow("category present") << false;
        QTest::newRow("category gone before the choice") << true;
    }

    void renameFromTheRowMenu()
    {
        QFETCH(bool, goneMeanwhile);
        SidebarFixture fixture;
        fixture.addCategories({QStringLiteral("Work")});
        // A copy, because the category is removed from the model in one of the two cases and its
        // identifier is needed afterwards.
        const UserClipCategory work = fixture.model.userCategories().first();
        auto sidebar = fixture.make();
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        // Only category rows have the menu.
        QCOMPARE(sidebar->filterButton(ClipFilter::all())->contextMenuPolicy(), Qt::DefaultContextMenu);

        QVERIFY(!fixture.model.createUserCategory(QString()).has_value());
        MainSidebarFilterButton* row = sidebar->filterButton(ClipFilter::userCategory(work.id));
        // The signal is emitted directly instead of sending a right click. The handler must not
        // block while the menu is open, or the lines below could not reach its action.
        Q_EMIT row->customContextMenuRequested(QPoint(10, 10));
        auto* menu = sidebar->findChild<QMenu*>(QStringLiteral("categoryMenu"));
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Rename"));
        if (goneMeanwhile) {
            // Takes the category away under the open menu. The refresh also clears the name error,
            // so a new one is planted to show later whether the choice touched it.
            fixture.fixture.userCategories.stored.clear();
            fixture.model.refreshUserCategories();
            QVERIFY(!fixture.model.categoryNameError().has_value());
            QVERIFY(!fixture.model.createUserCategory(QString()).has_value());
        }
        menu->actions().first()->trigger();
        // trigger() runs the action but does not close the popup.
        menu->close();

        if (goneMeanwhile) {
            QCOMPARE(fixture.sheets, QList<CategoryNameSheetContext>{});
            // With the category gone the choice must do nothing at all: no sheet, and the planted
            // error still in place.
            QVERIFY(fixture.model.categoryNameError().has_value());
        } else {
            QCOMPARE(fixture.sheets, QList<CategoryNameSheetContext>{
                                         CategoryNameSheetContext::rename(work.id, QStringLiteral("Work"))});
            QCOMPARE(fixture.errorWhenAsked, QList<std::optional<QString>>{std::nullopt});
        }
    }

    void onlyCategoryRowsTakeDrops()
    {
        SidebarFixture fixture;
        fixture.addCategories({QStringLiteral("Work")});
        auto sidebar = fixture.make();
        for (MainSidebarFilterButton* row : sidebar->filterButtons()) {
            // Only a category filter carries a category identifier, so this tells category rows
            // from the others without comparing titles.
            const bool isCategory = row->property("filter").value<ClipFilter>().userCategoryID().has_value();
            QVERIFY2(row->acceptDrops() == isCategory, qPrintable(row->title()));
        }
    }

    void headerHintFollowsTheShortcut_data()
    {
        QTest::addColumn<KeyboardShortcut>("shortcut");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("help");
        QTest::newRow("default") << KeyboardShortcut::defaultOpenStudio() << "Ctrl+Alt+V"
                                 << "Shortcut to open Tovarine: Ctrl+Alt+V";
        // The hint has the short key name "PgDown", while the tooltip uses the key's own display
        // name. The expected text is therefore put together from the modifiers and the
        // displayString() of the same key without modifiers.
        QTest::newRow("named key") << KeyboardShortcut{QStringLiteral("page-down"), 121,
                                                       ShortcutModifiers::command | ShortcutModifiers::shift}
                                   << "Ctrl+Shift+PgDown"
                                   << QStringLiteral("Shortcut to open Tovarine: ") + QStringLiteral("Ctrl+Shift+") +
                                          KeyboardShortcut{QStringLiteral("page-down"), 121, {}}.displayString();
        // The command modifier reads as Ctrl in the row above, and control reads as Super. The key
        // "k" is shown in upper case.
        QTest::newRow("key without a name")
            << KeyboardShortcut{QStringLiteral("k"), 40, ShortcutModifiers::control} << "Super+K"
            << "Shortcut to open Tovarine: Super+K";
    }

    void headerHintFollowsTheShortcut()
    {
        QFETCH(KeyboardShortcut, shortcut);
        QFETCH(QString, hint);
        QFETCH(QString, help);
        SidebarFixture fixture;
        auto sidebar = fixture.make();
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        // Set after the window is shown, so the hint has to take its new width in a layout that
        // already exists.
        sidebar->setShortcut(shortcut);
        MainSidebarShortcutHint* shown = sidebar->shortcutHint();
        QCOMPARE(shown->text(), hint);
        QCOMPARE(shown->toolTip(), help);
        // The spoken name is the tooltip with a comma for the colon: "Shortcut to open Tovarine,
        // Ctrl+Alt+V" for the default.
        QCOMPARE(shown->accessibleName(), QString(help).replace(QStringLiteral(": "), QStringLiteral(", ")));
        // Sized by its text: nothing of it is cut.
        QTRY_VERIFY(shown->width() >= shown->sizeHint().width());
        QVERIFY(test::liesInside(*shown, *sidebar));
    }

    void footerRunsItsActions()
    {
        SidebarFixture fixture;
        auto sidebar = fixture.make();
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        auto* settings = sidebar->findChild<MainSidebarFooterButton*>(QStringLiteral("settings"));
        QCOMPARE(settings->toolTip(), QStringLiteral("Settings (Ctrl+,)"));
        QCOMPARE(settings->content()->accessory()->text(), QStringLiteral("Ctrl+,"));
        // Settings is an action and not a selection, so unlike the filter rows it must not stay
        // checked after a click.
        QVERIFY(!settings->isCheckable());
        QTest::mouseClick(settings, Qt::LeftButton);
        auto* feedback = sidebar->findChild<QToolButton*>(QStringLiteral("feedback"));
        QCOMPARE(feedback->toolTip(), QStringLiteral("Send Feedback"));
        QTest::mouseClick(feedback, Qt::LeftButton);
        QCOMPARE(fixture.calls, (QStringList{QStringLiteral("settings"), QStringLiteral("feedback")}));
        auto* version = sidebar->findChild<QLabel*>(QStringLiteral("version"));
        QCOMPARE(version->text(), QStringLiteral("1.4.0 (812)"));
        QCOMPARE(version->accessibleName(), QStringLiteral("Version 1.4.0 (812)"));
    }

    void commandMenuButtonOnlyWithAMenu()
    {
        SidebarFixture fixture;
        QVERIFY(!fixture.make()->findChild<QToolButton*>(QStringLiteral("commandMenu")));
        // Declared before the sidebar that uses it, so the sidebar is destroyed first.
        QMenu menu(QStringLiteral("Tovarine"));
        menu.addAction(QStringLiteral("Show History"));
        auto sidebar = fixture.make(&menu);
        auto* button = sidebar->findChild<QToolButton*>(QStringLiteral("commandMenu"));
        QVERIFY(button);
        QCOMPARE(button->menu(), &menu);
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        QVERIFY(test::liesInside(*button, *sidebar));
    }

    void rendersWhole_data()
    {
        QTest::addColumn<bool>("expanded");
        QTest::newRow("types shown") << true;
        QTest::newRow("types collapsed") << false;
    }

    void rendersWhole()
    {
        QFETCH(bool, expanded);
        SidebarFixture fixture;
        fixture.fixture.sidebarCounts.counts = SidebarCounts({{ClipFilter::all(), 1482},
                                                              {ClipFilter::pinned(), 12},
                                                              {ClipFilter::text(), 960},
                                                              {ClipFilter::trash(), 3}});
        fixture.addCategories({QStringLiteral("Work"), kLongName});
        QMenu menu(QStringLiteral("Tovarine"));
        auto sidebar = fixture.make(&menu);
        // Folded before the window is shown, where the rows go at once, so no animation runs into
        // the checks below.
        if (!expanded)
            sidebar->toggleTypesExpanded();
        // In the collapsed case the selected filter has no visible row, and the layout must hold
        // there too.
        fixture.model.selectFilter(ClipFilter::text());
        sidebar->show();
        QVERIFY(QTest::qWaitForWindowExposed(sidebar.get()));
        QTRY_VERIFY(sidebar->filterButton(ClipFilter::all()) &&
                    sidebar->filterButton(ClipFilter::all())->count() == 1482);
        QCOMPARE(sidebar->size(), QSize(220, 600));
        QApplication::processEvents();

        // Titles that must appear in full. That makes ten when expanded and four when collapsed;
        // the remaining row is kLongName, which must be elided.
        const QStringList fixed =
            kLibrary + QStringList{QStringLiteral("Work")} + kTrash + (expanded ? kTypes : QStringList());
        for (MainSidebarFilterButton* row : sidebar->filterButtons()) {
            QVERIFY(row->width() >= 150);
            const bool whole = !row->content()->titleLabel()->isElided();
            if (fixed.contains(row->title()))
                QVERIFY2(whole, qPrintable(row->title()));
            else
                QVERIFY2(!whole, "a long category name is elided");
            // Rows without a count have no label, so there is nothing to measure.
            if (QLabel* count = row->content()->countLabel())
                QVERIFY(test::showsWholeText(*count));
        }
        for (QLabel* label : sidebar->findChildren<QLabel*>()) {
            // Hidden labels are skipped, and so are eliding ones, which may shorten their text and
            // are checked through isElided().
            if (label->isVisible() && !qobject_cast<ElidedTitleLabel*>(label))
                QVERIFY2(test::showsWholeText(*label), qPrintable(label->text()));
        }
        const QWidget* footer = sidebar->findChild<QWidget*>(QStringLiteral("footer"));
        QVERIFY(test::liesInside(*footer, *sidebar));
        QVERIFY(!sidebar->findChild<ElidedTitleLabel*>(QStringLiteral("productName"))->isElided());
        QVERIFY(test::liesInside(*sidebar->shortcutHint(), *sidebar));
        QVERIFY(sidebar->shortcutHint()->width() >= sidebar->shortcutHint()->sizeHint().width());
        // Each case has its own name, so one picture does not replace the other.
        QVERIFY(
            !test::saveRendering(*sidebar, expanded ? QStringLiteral("sidebar") : QStringLiteral("sidebar-collapsed"))
                 .isEmpty());
    }
};

QTEST_MAIN(TestMainSidebar)
#include "TestMainSidebar.moc"
