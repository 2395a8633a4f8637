/*
 * Fills a real clip store with six dated copies, shows the studio panel over it and saves a
 * rendering of the window. The copies pass through the container's capture service, then one is
 * pinned and another is moved to a new category before the view model is built on the same
 * services. Model and view settle step by step, so the test waits for the list, preview, counts
 * and share options in turn before it renders. Rows and button labels are checked afterwards, on
 * the same window. Fakes and recorders replace several services that would otherwise reach the
 * desktop.
 */
#include "browser/ClipBrowserView.h"
#include "browser/ClipResultsListView.h"
#include "browser/ClipResultsPane.h"
#include "browser/EmptyStateView.h"
#include "browser/ClipSavePresenter.h"
#include "browser/ClipSharePresenter.h"
#include "browser/MainClipboardView.h"
#include "browser/PermissionRecoveryBanner.h"
#include "preview/ClipPreviewPane.h"
#include "preview/PreviewBodies.h"
#include "preview/ClipSheets.h"
#include "settings/TovarineSettingsView.h"
#include "shell/ClipboardStudioPanel.h"
#include "shell/ShortcutFeedbackIndicator.h"
#include "shell/StudioCommandMenu.h"
#include "support/ClipSaveFakes.h"
#include "support/ContainerFixture.h"
#include "support/FakeDesktopApplications.h"
#include "support/FakeMotionPreference.h"
#include "support/OnboardingFixture.h"
#include "support/RecordingAppCommandController.h"
#include "support/RecordingPasteboardWriter.h"
#include "support/SettingsViewModelFixture.h"
#include "support/WidgetTesting.h"

#include "HostKit/EmailComposer.h"
#include "assembly/AppContainer.h"
#include "identity/AppBundle.h"
#include "identity/AppVersion.h"
#include "main/MainClipboardViewModel.h"
#include "model/ClipboardCandidate.h"
#include "presentation/PreferenceSettingsViewModels.h"
#include "services/CategoryServices.h"
#include "services/ClipOpenInService.h"
#include "services/ClipRenamingService.h"
#include "services/ClipSaveShareServices.h"
#include "services/ClipboardCaptureService.h"
#include "services/ClipboardHistoryEvents.h"
#include "services/DeletionServices.h"
#include "services/LocalClipCombineService.h"
#include "services/LocalClipPreviewService.h"
#include "services/LocalPasteService.h"
#include "services/LocalTextExpansionAssignmentService.h"
#include "services/PreferenceStores.h"
#include "services/SearchServices.h"
#include "services/TextClipEditorService.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tovarine;
using namespace tovarine::test;

namespace {

// Both texts are read as Latin-1, one character per byte, so plain ASCII names pass through
// unchanged.
SourceApplication application(const char* id, const char* name)
{
    return SourceApplication{QString::fromLatin1(id), QString::fromLatin1(name)};
}

// The kind is derived from the text itself, so a sample's wording decides whether it counts as a
// link, code or something else. The two empty optionals are the image bytes and image metadata,
// which copiedChart fills instead.
ClipboardCandidate copiedText(const QString& text, const SourceApplication& source, Date at)
{
    return ClipboardCandidate{copiedTextKind(text), text.toUtf8(), text, std::nullopt, source, at, std::nullopt};
}

/// A small chart drawn here, encoded as PNG as an application would put it on the clipboard.
ClipboardCandidate copiedChart(const SourceApplication& source, Date at)
{
    // A QImage made from a size alone holds undefined pixels, so the fill that follows is needed
    // before anything is drawn.
    QImage image(640, 400, QImage::Format_RGB32);
    image.fill(QColor(0xfa, 0xfa, 0xf7));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xd0, 0xd0, 0xcc), 1));
    // Six grid lines result, at 60, 116, 172, 228, 284 and 340; the last is also the baseline on
    // which the bars stand.
    for (int y = 60; y <= 340; y += 56)
        painter.drawLine(48, y, 600, y);
    const int heights[] = {90, 140, 120, 190, 230, 210, 268};
    for (int index = 0; index < 7; ++index) {
        // Subtracting the height from 340 puts each bar's foot on the baseline. The last bar
        // starts at 72 + 6 * 76 = 528 and is 44 wide, so it ends before the grid does at 600; its
        // top, 340 - 268 = 72, stays below the highest grid line.
        const QRect bar(72 + index * 76, 340 - heights[index], 44, heights[index]);
        // The gradient is tied to the bar's own corners, so short and tall bars run through the
        // same two colours from top to foot.
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, QColor(0x3a, 0x86, 0xc8));
        fill.setColorAt(1, QColor(0x1f, 0x5a, 0x96));
        painter.fillRect(bar, fill);
    }
    // Painting is finished before the image is encoded, so the painter no longer holds the pixels
    // that save reads.
    painter.end();
    QByteArray png;
    // The buffer writes straight into png, which therefore has its final size only after save
    // returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The PNG bytes go in twice, as the main payload and as the image data, with no text between
    // them. The metadata repeats the drawn size and the encoded byte count, so this must come
    // after the encoding.
    return ClipboardCandidate{ClipKind::Image,
                              png,
                              std::nullopt,
                              png,
                              source,
                              at,
                              ClipImageMetadata{image.width(), image.height(), png.size()}};
}

} // namespace

// The picture at the top of the README: the studio at its default size, over a history
// of a few realistic copies captured into a real store, as the application shows it.
class TestReadmeStudioPicture final : public QObject {
    Q_OBJECT

    std::unique_ptr<ContainerHome> m_home;

private Q_SLOTS:
    void initTestCase()
    {
        // Keys stay in the temporary home, off the session's keyring.
        qputenv("TOVARINE_KEY_STORE", "file");
        // Kept in a member because the home must last longer than the container, which is a local
        // of the test function.
        m_home = std::make_unique<ContainerHome>();
    }

    // Runs after the test function has returned, so the container is already destroyed when its
    // home goes.
    void cleanupTestCase() { m_home.reset(); }

    void studioOverAFixtureHistory()
    {
        AppContainer container(std::nullopt, PrivacyLogger::noop());

        // Oldest first, a few minutes apart, as a morning's copies would come in.
        const Date start = Date::fromSecondsSince1970(Date::now().secondsSince1970() - 50 * 60);
        // Offsets count from fifty minutes ago: at(0) is the oldest copy and at(45) lies five
        // minutes before now, so no clip is dated in the future.
        const auto at = [&start](int minutes) {
            return Date::fromSecondsSince1970(start.secondsSince1970() + minutes * 60);
        };
        const SourceApplication editor = application("org.gnome.TextEditor", "Text Editor");
        const SourceApplication terminal = application("org.gnome.Terminal", "Terminal");
        const SourceApplication browser = application("org.example.WebBrowser", "Web Browser");
        const SourceApplication screenshot = application("org.gnome.Screenshot", "Screenshot");
        // Positions matter: the code below picks the link, the code and the chart by index 0, 3
        // and 4. A copy inserted before one of them shifts those indexes.
        const QList<ClipboardCandidate> copies{
            copiedText(QStringLiteral("https://www.debian.org/releases/bookworm/"), browser, at(0)),
            copiedText(QStringLiteral("cmake --build build-release --target Tovarine"), terminal, at(6)),
            copiedText(QStringLiteral("Standup moves to 10:30 tomorrow, same room. Please bring the release "
                                      "checklist and the open questions from Friday."),
                       editor, at(14)),
            copiedText(QStringLiteral("export function debounce(run, waitMs) {\n"
                                      "  let timer;\n"
                                      "  return (...args) => {\n"
                                      "    clearTimeout(timer);\n"
                                      "    timer = setTimeout(() => run(...args), waitMs);\n"
                                      "  };\n"
                                      "}\n"),
                       editor, at(23)),
            copiedChart(screenshot, at(38)),
            copiedText(QStringLiteral("Platform 4, 17:42. Seats 61 and 63, coach 7."), editor, at(45)),
        };
        QList<ClipMetadata> captured;
        // Captured in list order, so captured[i] belongs to copies[i]. A copy that yields no clip
        // stops the test here, before an index could point at the wrong clip.
        for (const ClipboardCandidate& copy : copies) {
            const std::optional<ClipMetadata> clip = container.captureService().capture(copy);
            QVERIFY(clip);
            captured.append(*clip);
        }
        const ClipMetadata& link = captured[0];
        const ClipMetadata& code = captured[3];
        const ClipMetadata& chart = captured[4];
        // The kinds confirm that the indexes still name the intended samples and that capture kept
        // the kinds the text detection gave them.
        QCOMPARE(link.kind, ClipKind::Link);
        QCOMPARE(code.kind, ClipKind::Code);
        QCOMPARE(chart.kind, ClipKind::Image);
        // Pinning and moving come before the view model exists, so its first load already finds
        // the pinned clip and the category.
        container.pinService().setPinned(code.id, true);
        const UserClipCategory work = container.userCategoryService().createCategory(QStringLiteral("Work"));
        container.categoryService().moveClip(link.id, work.id);

        {
            // The model works on the container's services, so it and the widgets live in an inner
            // block that ends before the container does. Both debounce times are zero, which
            // spares the test the delay meant for typing and quick selection changes.
            MainClipboardViewModel model(MainClipboardViewModelDependencies{
                .searchService = container.searchService(),
                .sidebarCountService = container.sidebarCountService(),
                .pinService = container.pinService(),
                .renamingService = container.renamingService(),
                .combineService = container.combineService(),
                .categoryService = container.categoryService(),
                .userCategoryService = container.userCategoryService(),
                .textExpansionAssignmentService = container.textExpansionAssignmentService(),
                .textExpansionPreferenceStore = &container.textExpansionPreferenceStore(),
                .deletionService = container.deletionService(),
                .pasteService = container.pasteService(),
                .textEditorService = container.textEditorService(),
                .previewService = container.previewService(),
                .openInService = container.openInService(),
                .saveService = container.saveService(),
                .shareService = container.shareService(),
                .onboardingService = container.onboardingService(),
                .eventPublisher = container.historyEvents(),
                .logger = PrivacyLogger::noop(),
                .selectedActionOptionsDebounceNanoseconds = 0,
                .searchDebounceNanoseconds = 0,
                .searchPageSize = MainClipboardViewModel::defaultSearchPageSize,
            });
            // With onboarding switched off, the picture is of the history and not of the
            // introduction.
            model.setShowsOnboarding(false);
            model.selectFilter(ClipFilter::all());
            // The search result arrives later through the event loop, so the test waits for six
            // clips before it builds the view on the model.
            QTRY_COMPARE(model.clips().size(), captured.size());

            // The preference file lives in a fresh folder, so settings of the person running the
            // test cannot change the picture. The folder is declared before the defaults that use
            // it and is thus removed after them.
            QTemporaryDir folder;
            UserDefaults defaults(folder.filePath(QStringLiteral("Tovarine.conf")));
            SettingsClipListPresentationPreferenceStore listStore(
                defaults, QString::fromLatin1(preferenceKeys::clipListPresentation));
            ClipListPresentationViewModel presentation(listStore);
            SettingsViewModelFixture settings;
            OnboardingFixture onboarding;
            RecordingAppCommandController commands;
            FakeMotionPreference motion;
            FakeDesktopApplications applications;
            RecordingPasteboardWriter pasteboard;
            // Declared before the share presenter, which is given this same object, so the two are
            // destroyed in the safe reverse order.
            ClipSavePresenter savePresenter(std::make_shared<ScriptedSaveDestination>(),
                                            std::make_shared<HookedSaveWriter>());
            ClipSharePresenter sharePresenter(pasteboard, savePresenter,
                                              std::shared_ptr<hostkit::EmailComposer>(hostkit::createEmailComposer()),
                                              std::make_shared<FakeDesktopApplications>());

            ClipboardStudioPanel panel(PrivacyLogger::noop());
            // The callback builds a new runtime whenever it is called and fills in just the view
            // model. It captures the model by reference, so the model must outlive the menu.
            StudioCommandMenu menu(panel, [&model] {
                StudioCommandRuntime runtime;
                runtime.viewModel = &model;
                return runtime;
            });
            // The version text comes from the running bundle, so the picture shows the version of
            // the build that made it. The other arguments are the locals declared above, which the
            // view works with while it is shown.
            auto* view = new MainClipboardView(model, *settings.model, presentation, *onboarding.viewModel, commands,
                                               BundleAppVersionProvider(AppBundle::main()).displayLabel(),
                                               MainClipboardViewServices{
                                                   .logger = PrivacyLogger::noop(),
                                                   .savePresenter = savePresenter,
                                                   .sharePresenter = sharePresenter,
                                                   .applications = applications,
                                                   .motion = motion,
                                                   .settings = defaults,
                                                   .commandMenu = menu.menu(),
                                               });
            panel.setContent(view);
            // The size is compared again after the window is exposed, because a minimum size in
            // the layout or the window system could have changed it.
            panel.resize(ClipboardStudioPanel::initialSize);
            panel.show();
            QVERIFY(QTest::qWaitForWindowExposed(&panel));
            QCOMPARE(panel.size(), QSize(1210, 620));

            // Selecting the chart starts the loading of its preview and of its share options; the
            // waits that follow cover both.
            QVERIFY(model.selectClip(chart.id));
            // The stored preview of the image, past the loading placeholder.
            QTRY_VERIFY(model.selectedPreview().body.as<ClipPreviewViewState::Body::ImagePreview>() ||
                        model.selectedPreview().body.as<ClipPreviewViewState::Body::Image>());
            // Sidebar counts are loaded apart from the clip list, so the full list seen earlier
            // does not prove that they are ready.
            QTRY_COMPARE(model.sidebarCounts().count(ClipFilter::all()), std::optional<qint64>(captured.size()));
            QTRY_VERIFY(model.selectedShareOptions().isEnabled());
            // Just the link was moved to this category, so its count must reach exactly one.
            QTRY_COMPARE(model.sidebarCounts().count(ClipFilter::userCategory(work.id)), std::optional<qint64>(1));
            // The pane is built again as each part of the selection's state lands.
            QTRY_VERIFY(view->browser()->previewPane()->findChild<ImagePreview*>() &&
                        view->browser()->previewPane()->findChild<ImagePreview*>()->state() ==
                            ImagePreview::State::Decoded);
            // Gives the event loop another 100 ms after the last condition holds, so that pending
            // layout and paint events are handled before the window is rendered.
            QTest::qWait(100);
            QVERIFY(!saveRendering(panel, QStringLiteral("readme-studio")).isEmpty());

            // Every clip has its row, and each row shows whole within the list.
            QVERIFY(view->browser());
            ClipResultsListView* list = view->browser()->resultsPane()->listView();
            QVERIFY(list && list->isVisible());
            QCOMPARE(list->model()->rowCount(), captured.size());
            // visualRect answers in viewport coordinates, hence the comparison with the viewport's
            // own rectangle. A row that is scrolled away or half covered by the edge fails, and
            // the message gives its number.
            for (int row = 0; row < list->model()->rowCount(); ++row) {
                const QRect area = list->visualRect(list->model()->index(row, 0));
                QVERIFY2(list->viewport()->rect().contains(area), qPrintable(QStringLiteral("row %1").arg(row)));
            }
            QVERIFY(liesInside(*list, panel));
            // Hidden buttons may have no final geometry and icon-only buttons have no label to
            // cut, so both kinds are skipped.
            for (QAbstractButton* button : view->browser()->previewPane()->findChildren<QAbstractButton*>()) {
                if (button->isVisible() && !button->text().isEmpty())
                    QVERIFY2(showsWholeLabel(*button), qPrintable(button->text()));
            }
        }
    }
};

// The panel and its views are widgets, so the tests need the QApplication that this macro sets up.
QTEST_MAIN(TestReadmeStudioPicture)
#include "TestReadmeStudioPicture.moc"
