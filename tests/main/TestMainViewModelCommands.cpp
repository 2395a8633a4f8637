#include "support/ErrorTesting.h"
#include "support/MainViewModelFixture.h"

#include "main/NoopMainServices.h"

#include <QTest>

using namespace tovarine;
using namespace tovarine::test;

namespace {

const PrivacySafeError otherFailure = PrivacySafeError::invalidState(QStringLiteral("paste-target-missing"));

PrivacySafeError permissionFailure(const char* operation)
{
    return PrivacySafeError::platformFailed(QString::fromLatin1(operation));
}

} // namespace

class TestMainViewModelCommands : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainViewModelFixture> m_fixture;
    QList<ClipMetadata> m_clips;

    MainClipboardViewModel& makeModel(int count = 4, quint64 searchDebounce = 0)
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        m_clips = m_fixture->storeClips(count);
        MainClipboardViewModel& model = m_fixture->make(searchDebounce);
        return model;
    }

    /// The fake and operation a command calls, and the command itself.
    struct Command {
        FakeCalls* calls;
        QString operation;
        std::function<void(MainClipboardViewModel&)> run;
    };

    Command command(const QString& name)
    {
        MainViewModelFixture& f = *m_fixture;
        const OpenInApplicationViewState editor{QStringLiteral("editor.desktop"), QStringLiteral("Editor"),
                                                std::nullopt, std::nullopt};
        if (name == QLatin1String("copy"))
            return {&f.paste.calls, QStringLiteral("copyClip"), [](auto& m) { m.copySelected(); }};
        if (name == QLatin1String("paste"))
            return {&f.paste.calls, QStringLiteral("pasteClip"), [](auto& m) { m.pasteSelected(); }};
        if (name == QLatin1String("plain"))
            return {&f.paste.calls, QStringLiteral("pastePlainText"), [](auto& m) { m.pasteSelectedAsPlainText(); }};
        if (name == QLatin1String("openDefault"))
            return {&f.openIn.calls, QStringLiteral("openDefaultApplication"),
                    [](auto& m) { m.openSelectedInDefaultApplication(); }};
        if (name == QLatin1String("openIn"))
            return {&f.openIn.calls, QStringLiteral("openApplication"), [editor](auto& m) { m.openSelected(editor); }};
        return {&f.openIn.calls, QStringLiteral("openWithOtherApplication"),
                [](auto& m) { m.openSelectedWithOtherApplication(); }};
    }

private Q_SLOTS:
    void cleanup() { m_fixture.reset(); }

    void theRunnerCallsTheServiceForTheFocusedClip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fails");
        for (const char* name : {"copy", "paste", "plain", "openDefault", "openIn", "openOther"}) {
            QTest::addRow("%s succeeds", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s fails", name) << QString::fromLatin1(name) << true;
        }
    }

    void theRunnerCallsTheServiceForTheFocusedClip()
    {
        QFETCH(QString, name);
        QFETCH(bool, fails);
        MainClipboardViewModel& model = makeModel();
        const ClipID focused = m_clips[1].id;
        QVERIFY(model.selectClip(focused));
        // An earlier paste-permission failure leaves an offer behind.
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));
        QVERIFY(!model.pasteSelected());
        QCOMPARE(model.pasteRecovery()->clipID, focused);
        m_fixture->log.clear();

        const Command target = command(name);
        target.calls->clearCalls();
        if (fails)
            target.calls->fail(target.operation, otherFailure);
        target.run(model);

        QCOMPARE(target.calls->count(target.operation), 1);
        QVERIFY(target.calls->calls().constFirst().startsWith(target.operation + QLatin1Char(' ') + focused.text()));
        if (!fails) {
            QCOMPARE(model.errorMessage(), std::nullopt);
            QCOMPARE(model.pasteRecovery(), std::nullopt);
            QVERIFY(m_fixture->log.events().isEmpty());
            return;
        }
        const QList<AppLogEvent> events = m_fixture->log.events(QStringLiteral("perform-view-model-action"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].level(), AppLogLevel::Error);
        QCOMPARE(events[0].category(), AppLogCategory::Ui);
        QCOMPARE(events[0].message(), QStringLiteral("View model action failed"));
        QVERIFY(events[0].errorSummary());
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(otherFailure));
        QCOMPARE(model.pasteRecovery()->clipID, focused);
    }

    void permissionFailuresOfferTheClipFocusedBeforeThePaste_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("focused");
        for (const char* operation : {"paste-automation-permission", "paste-accessibility-permission"}) {
            QTest::addRow("%s, focused", operation) << QString::fromLatin1(operation) << true;
            QTest::addRow("%s, no focus", operation) << QString::fromLatin1(operation) << false;
        }
    }

    void permissionFailuresOfferTheClipFocusedBeforeThePaste()
    {
        QFETCH(QString, operation);
        QFETCH(bool, focused);
        MainClipboardViewModel& model = makeModel();
        if (focused)
            QVERIFY(model.selectClip(m_clips[2].id));
        else
            model.setSelectedClipID(std::nullopt);
        const PrivacySafeError failure = PrivacySafeError::platformFailed(operation);
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), failure);

        // An unlisted clip is pasted without moving the focus.
        QVERIFY(!model.pasteClip(ClipID::random()));

        const QString sentence = PrivacyLogger::userFacingDescription(failure);
        QVERIFY(sentence.startsWith(QStringLiteral("Paste permission is required")));
        QCOMPARE(model.errorMessage(), sentence);
        if (focused)
            QCOMPARE(model.pasteRecovery(), PasteRecoveryViewState(m_clips[2].id, sentence));
        else
            QCOMPARE(model.pasteRecovery(), std::nullopt);
    }

    void pasteSelectedChoosesCombinedOrSingle()
    {
        MainClipboardViewModel& model = makeModel();
        FakeCalls& paste = m_fixture->paste.calls;
        FakeCalls& combine = m_fixture->combine.calls;

        model.setSelectedClipID(std::nullopt);
        QVERIFY(!model.pasteSelected());
        QVERIFY(paste.calls().isEmpty() && combine.calls().isEmpty());

        QVERIFY(model.selectClip(m_clips[2].id));
        model.extendSelectionUp();
        model.extendSelectionUp();
        QVERIFY(model.pasteSelected());
        QCOMPARE(combine.calls(),
                 QStringList{QStringLiteral("pasteCombinedText %1,%2,%3")
                                 .arg(m_clips[0].id.text(), m_clips[1].id.text(), m_clips[2].id.text())});
        QCOMPARE(paste.count(QStringLiteral("pasteClip")), 0);

        // Plain text pastes the focus only and keeps the multi-selection.
        const QList<ClipID> selection = model.selectedClipIDsInVisibleOrder();
        QVERIFY(model.pasteSelectedAsPlainText());
        QCOMPARE(paste.calls(), QStringList{QStringLiteral("pastePlainText ") + model.selectedClipID()->text()});
        QCOMPARE(model.selectedClipIDsInVisibleOrder(), selection);

        // A single focus collapses through the selection first.
        QVERIFY(model.selectClip(m_clips[3].id));
        QVERIFY(model.pasteSelected());
        QCOMPARE(paste.calls().constLast(), QStringLiteral("pasteClip ") + m_clips[3].id.text());
        QCOMPARE(model.selectedClipIDs(), QList<ClipID>{m_clips[3].id});

        // The combined paste passes even one id on; the service decides.
        combine.clearCalls();
        QVERIFY(model.pasteCombinedSelection());
        QCOMPARE(combine.calls(), QStringList{QStringLiteral("pasteCombinedText ") + m_clips[3].id.text()});
    }

    void pasteClipFocusesAListedClipAndPastesAnUnlistedOne()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[0].id));
        QVERIFY(model.pasteClip(m_clips[1].id));
        QCOMPARE(model.selectedClipID(), m_clips[1].id);

        const ClipID unlisted = ClipID::random();
        QVERIFY(model.pasteClip(unlisted));
        QCOMPARE(model.selectedClipID(), m_clips[1].id);
        QCOMPARE(m_fixture->paste.calls.calls().constLast(), QStringLiteral("pasteClip ") + unlisted.text());
    }

    void copyingTheRecoveryClip()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(!model.copyPasteRecoveryClip());
        QVERIFY(m_fixture->paste.calls.calls().isEmpty());

        QVERIFY(model.selectClip(m_clips[1].id));
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));
        QVERIFY(!model.pasteSelected());
        QVERIFY(model.selectClip(m_clips[3].id));

        m_fixture->paste.calls.fail(QStringLiteral("copyClip"), otherFailure);
        QVERIFY(!model.copyPasteRecoveryClip());
        const QList<AppLogEvent> events = m_fixture->log.events(QStringLiteral("copy-paste-recovery-clip"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].category(), AppLogCategory::Ui);
        QCOMPARE(events[0].message(), QStringLiteral("Copying selected clip after paste permission failure failed"));
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(otherFailure));
        QCOMPARE(model.pasteRecovery()->clipID, m_clips[1].id);

        QVERIFY(model.copyPasteRecoveryClip());
        QCOMPARE(m_fixture->paste.calls.calls().constLast(), QStringLiteral("copyClip ") + m_clips[1].id.text());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }

    void groupingReloadsAndFocusesTheNewClip()
    {
        MainClipboardViewModel& model = makeModel();
        QVERIFY(model.selectClip(m_clips[0].id));
        model.extendSelectionDown();
        QVERIFY(model.canCombineSelectedClips());
        const int requests = m_fixture->search.requests().size();

        // The fake fails while it has no clip to answer.
        QVERIFY(!model.createCombinedClipFromSelection());
        QCOMPARE(m_fixture->search.requests().size(), requests);
        QVERIFY(model.errorMessage());

        const ClipMetadata combined = makeClip(1'900'000'000, ClipKind::Text, QStringLiteral("Combined"));
        m_fixture->combine.combinedClip = combined;
        m_fixture->search.setClips(QList<ClipMetadata>{combined} + m_clips);
        QVERIFY(model.createCombinedClipFromSelection());
        QCOMPARE(m_fixture->combine.calls.calls().constLast(),
                 QStringLiteral("createCombinedTextClip %1,%2").arg(m_clips[0].id.text(), m_clips[1].id.text()));
        QCOMPARE(m_fixture->search.requests().size(), requests + 1);
        QCOMPARE(model.selectedClipID(), combined.id);
        QCOMPARE(model.errorMessage(), std::nullopt);
    }

    void nothingOpensWithoutAFocus()
    {
        MainClipboardViewModel& model = makeModel();
        model.setSelectedClipID(std::nullopt);
        model.openSelectedInDefaultApplication();
        model.openSelected(
            OpenInApplicationViewState{QStringLiteral("a.desktop"), QStringLiteral("A"), std::nullopt, std::nullopt});
        model.openSelectedWithOtherApplication();
        model.copySelected();
        QVERIFY(m_fixture->openIn.calls.calls().isEmpty());
        QVERIFY(m_fixture->paste.calls.calls().isEmpty());
        QVERIFY(!model.canOpenSelectedInDefaultApplication());
        QVERIFY(!model.canSaveSelected());

        QVERIFY(model.selectClip(m_clips[0].id));
        QTRY_VERIFY(model.canSaveSelected());
        // The fake names no default application, so opening stays off.
        QVERIFY(!model.canOpenSelectedInDefaultApplication());
    }

    void saveAndSharePreparation_data()
    {
        QTest::addColumn<bool>("share");
        QTest::newRow("save") << false;
        QTest::newRow("share") << true;
    }

    void saveAndSharePreparation()
    {
        QFETCH(bool, share);
        MainClipboardViewModel& model = makeModel();
        FakeCalls& calls = share ? m_fixture->share.calls : m_fixture->save.calls;
        const QString operation = share ? QStringLiteral("shareItems") : QStringLiteral("saveItem");
        const auto prepare = [&] {
            return share ? !model.shareItemsForSelectedClip().isEmpty() : model.saveItemForSelectedClip().has_value();
        };

        model.setSelectedClipID(std::nullopt);
        model.reportStartupError(QStringLiteral("Earlier"));
        QVERIFY(!prepare());
        QCOMPARE(calls.count(operation), 0);
        QCOMPARE(model.errorMessage(), QStringLiteral("Earlier"));

        QVERIFY(model.selectClip(m_clips[0].id));
        QVERIFY(prepare());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QTRY_COMPARE(m_fixture->openIn.calls.count(QStringLiteral("options")), 1);
        QTRY_VERIFY(model.canSaveSelected());

        const PrivacySafeError failure = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        calls.fail(operation, failure);
        QVERIFY(!prepare());
        const QList<AppLogEvent> events =
            m_fixture->log.events(share ? QStringLiteral("share-selected-clip") : QStringLiteral("save-selected-clip"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].category(), AppLogCategory::Share);
        QCOMPARE(events[0].message(),
                 share ? QStringLiteral("Preparing share items failed") : QStringLiteral("Preparing save item failed"));
        QCOMPARE(model.errorMessage(), PrivacyLogger::safeDiagnosticDescription(failure));

        // All three loads start again, from their loading forms.
        QVERIFY(!model.canSaveSelected());
        QCOMPARE(model.selectedOpenInOptions().clipID, m_clips[0].id);
        for (FakeCalls* options : {&m_fixture->openIn.calls, &m_fixture->save.calls, &m_fixture->share.calls})
            QTRY_COMPARE(options->count(QStringLiteral("options")), 2);
        QTRY_VERIFY(model.canSaveSelected());
    }

    void presentationAndStartupMessages()
    {
        MainClipboardViewModel& model = makeModel();
        const PrivacySafeError failure = PrivacySafeError::platformFailed(QStringLiteral("share-picker"));
        model.reportSavePresentationError(failure);
        model.reportSharePresentationError(failure);
        QCOMPARE(model.errorMessage(), PrivacyLogger::safeDiagnosticDescription(failure));
        for (const auto& [operation, message] : {std::pair{"present-save", "Save presentation failed"},
                                                 std::pair{"present-share", "Share presentation failed"}}) {
            const QList<AppLogEvent> events = m_fixture->log.events(QString::fromLatin1(operation));
            QCOMPARE(events.size(), 1);
            QCOMPARE(events[0].category(), AppLogCategory::Share);
            QCOMPARE(events[0].message(), QString::fromLatin1(message));
            QVERIFY(events[0].errorSummary());
        }

        model.reportStartupError(QStringLiteral("Storage could not open; history is unavailable."));
        QCOMPARE(model.errorMessage(), QStringLiteral("Storage could not open; history is unavailable."));
        const QString secret = QStringLiteral("Failed for /home/someone/private.txt");
        model.reportStartupError(secret);
        QCOMPARE(model.errorMessage(), PrivacyLogger::redact(secret));
        QVERIFY(model.errorMessage() != secret);
        const QList<AppLogEvent> startup = m_fixture->log.events(QStringLiteral("report-startup-error"));
        QCOMPARE(startup.size(), 2);
        QCOMPARE(startup[0].category(), AppLogCategory::Startup);
        QCOMPARE(startup[0].message(), QStringLiteral("Startup fallback message presented"));
        QVERIFY(!startup[0].errorSummary());

        QVERIFY(model.selectClip(m_clips[0].id));
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));
        QVERIFY(!model.pasteSelected());
        model.clearActionError();
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }

    void pastingTwoClipsWithoutTheCombineServiceFails()
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        NoopClipCombineService noop;
        m_fixture->combineService = &noop;
        m_clips = m_fixture->storeClips(3);
        MainClipboardViewModel& model = m_fixture->make();
        QVERIFY(model.selectClip(m_clips[0].id));
        model.extendSelectionDown();
        QVERIFY(!model.pasteSelected());
        QCOMPARE(model.errorMessage(), PrivacyLogger::userFacingDescription(
                                           PrivacySafeError::invalidState(QStringLiteral("combine-unavailable"))));
        m_fixture.reset();
    }

    void aPasteTurnsTheEventLoopAndKeepsItsOwnResult()
    {
        MainClipboardViewModel& model = makeModel(5, 1'000'000);
        QTRY_COMPARE(model.clips().size(), 5);
        QVERIFY(model.selectClip(m_clips[1].id));
        int refused = 0;
        m_fixture->paste.whilePasting = [&] {
            // A history event and a debounced search land while the paste waits.
            m_fixture->search.setClips(m_clips.mid(0, 4));
            m_fixture->publisher.publish(ClipboardHistoryMutation::deleted(m_clips[4].id));
            QTRY_COMPARE(model.clips().size(), 4);
            model.updateSearch(QStringLiteral("Clip"));
            QTRY_COMPARE(m_fixture->search.requests().constLast().text, QStringLiteral("Clip"));
            QTRY_VERIFY(!model.isLoadingFirstPage());
            // The hot key again, and the focus moved by hand, while the first paste waits.
            refused += model.pasteSelected() ? 0 : 1;
            refused += model.pasteClip(m_clips[0].id) ? 0 : 1;
            QVERIFY(model.selectClip(m_clips[3].id));
        };
        m_fixture->paste.calls.fail(QStringLiteral("pasteClip"), permissionFailure("paste-automation-permission"));

        QVERIFY(!model.pasteSelected());
        QCOMPARE(refused, 2);
        QCOMPARE(model.queryText(), QStringLiteral("Clip"));
        QCOMPARE(m_fixture->paste.calls.calls(), QStringList{QStringLiteral("pasteClip ") + m_clips[1].id.text()});
        QCOMPARE(model.selectedClipID(), m_clips[3].id);
        QCOMPARE(model.pasteRecovery()->clipID, m_clips[1].id);

        m_fixture->paste.whilePasting = nullptr;
        QVERIFY(model.pasteSelected());
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }
    void aCombinedPasteTakesTheIdsItIsGiven()
    {
        m_fixture = std::make_unique<MainViewModelFixture>();
        QList<ClipMetadata> clips;
        const char* texts[] = {"alpha one", "beta", "alpha two", "gamma", "alpha three"};
        for (int index = 0; index < 5; ++index)
            clips.append(makeClip(1'800'000'000 - index, ClipKind::Text, QString::fromLatin1(texts[index])));
        m_fixture->search.setClips(clips);
        MainClipboardViewModel& model = m_fixture->make();
        model.updateSearch(QStringLiteral("alpha"));
        QCOMPARE(model.clips().size(), 3);
        QVERIFY(model.selectClip(clips[0].id));
        model.extendSelectionDown();
        model.extendSelectionDown();
        const QList<ClipID> ids = model.selectedClipIDsInVisibleOrder();
        QCOMPARE(ids, (QList<ClipID>{clips[0].id, clips[2].id, clips[4].id}));

        // Hiding the studio clears the query, and the selection collapses with it.
        model.prepareAfterMainWindowClose();
        QCOMPARE(model.clips().size(), 5);
        QCOMPARE(model.selectedClipIDsInVisibleOrder().size(), 1);

        QVERIFY(model.pasteCombinedClips(ids));
        QCOMPARE(m_fixture->combine.calls.calls(),
                 QStringList{QStringLiteral("pasteCombinedText %1,%2,%3")
                                 .arg(clips[0].id.text(), clips[2].id.text(), clips[4].id.text())});
    }

    void aFailedCombinedPasteSurvivesTheNextOpening_data()
    {
        QTest::addColumn<quint64>("debounce");
        QTest::addRow("immediate search") << quint64(0);
        QTest::addRow("debounced search") << quint64(1'000'000);
    }

    void aFailedCombinedPasteSurvivesTheNextOpening()
    {
        QFETCH(quint64, debounce);
        MainClipboardViewModel& model = makeModel(4, debounce);
        QTRY_COMPARE(model.clips().size(), 4);
        QVERIFY(model.selectClip(m_clips[1].id));
        model.extendSelectionDown();
        const QList<ClipID> ids = model.selectedClipIDsInVisibleOrder();
        const PrivacySafeError failure = permissionFailure("paste-accessibility-permission");
        m_fixture->combine.calls.fail(QStringLiteral("pasteCombinedText"), failure);

        QVERIFY(!model.pasteCombinedClips(ids));
        const std::optional<QString> message = model.errorMessage();
        const std::optional<PasteRecoveryViewState> recovery = model.pasteRecovery();
        QVERIFY(message && recovery);

        // The studio comes back for the failure: its opening reset keeps it.
        model.prepareForMainWindowOpen();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QCOMPARE(model.errorMessage(), message);
        QCOMPARE(model.pasteRecovery(), recovery);
        QCOMPARE(model.queryText(), QString());

        // Only that once: a later opening resets as usual.
        model.prepareForMainWindowOpen();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QCOMPARE(model.errorMessage(), std::nullopt);

        // A combined paste that succeeded leaves nothing to keep.
        QVERIFY(model.pasteCombinedClips(ids));
        model.prepareForMainWindowOpen();
        QTRY_VERIFY(!model.isLoadingFirstPage());
        QCOMPARE(model.errorMessage(), std::nullopt);
        QCOMPARE(model.pasteRecovery(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestMainViewModelCommands)
#include "TestMainViewModelCommands.moc"
