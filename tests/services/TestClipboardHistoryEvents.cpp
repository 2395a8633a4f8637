/*
 * Exercises the in-process event publisher, its subscription handles, the no-op publisher and the
 * mutation value type. The publisher tests build a publisher of their own, subscribe handlers that
 * write into local variables, then publish, cancel or release handles and compare what arrived. A
 * handle decides how long its handler stays subscribed, so the tests hold on to it for as long as
 * delivery is wanted. The remaining tests check how mutations compare and, from a data table, the
 * text and time of their diagnostics.
 */
#include "services/ClipboardHistoryEvents.h"
#include "support/ClipFixture.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace tovarine;

// Lets a mutation be stored in the test data columns and fetched back by QFETCH. The macro must
// stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(tovarine::ClipboardHistoryMutation)

namespace {

// The parsed result is dereferenced without a check, so the literal has to stay a valid ID. It is
// written in lower case on purpose of no test but diagnostics_data, which expects upper case back.
const ClipID kClipID = *ClipID::fromText(QStringLiteral("6f1c2a0e-9b7d-4c1e-8a55-0d3e2f4b6a71"));

// Two calls with the same arguments give equal metadata, because the time is fixed and the ID is
// overwritten with kClipID. The equality test depends on this.
ClipMetadata clip(ClipKind kind, const QString& title = QStringLiteral("Copied"))
{
    ClipMetadata metadata = test::makeClip(1700000000.5, kind, title);
    metadata.id = kClipID;
    return metadata;
}

/// Records what a handler receives; safe to read after the publishing threads joined.
struct Received {
    std::vector<ClipboardHistoryMutation> mutations;
    // The returned handler captures this, so the Received must stay where it is and outlive the
    // subscription. push_back takes no lock, which is why the many-threads test counts with an
    // atomic instead.
    ClipboardHistoryEventHandler handler()
    {
        return [this](const ClipboardHistoryMutation& m) { mutations.push_back(m); };
    }
};

} // namespace

class TestClipboardHistoryEvents final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // There is nothing to compare here: the test passes when publishing to an empty table returns
    // normally.
    void publishingWithoutSubscribersDoesNothing()
    {
        InMemoryClipboardHistoryEventPublisher publisher;
        publisher.publish(ClipboardHistoryMutation::cleared(false));
    }

    // Both handles are kept in variables, since dropping one would unsubscribe its handler. The
    // first handler hears only the update, the second hears both mutations, so cancelling one
    // handle leaves the other alone.
    void everySubscriberReceivesUntilItCancels()
    {
        InMemoryClipboardHistoryEventPublisher publisher;
        Received first, second;
        const auto firstSubscription = publisher.subscribe(first.handler());
        const auto secondSubscription = publisher.subscribe(second.handler());

        publisher.publish(ClipboardHistoryMutation::updated(kClipID));
        firstSubscription->cancel();
        publisher.publish(ClipboardHistoryMutation::emptiedTrash(2));

        QCOMPARE(first.mutations.size(), size_t(1));
        QCOMPARE(first.mutations.front(), ClipboardHistoryMutation::updated(kClipID));
        QCOMPARE(second.mutations.size(), size_t(2));
        QCOMPARE(second.mutations.back(), ClipboardHistoryMutation::emptiedTrash(2));
    }

    // The handle is shared, and only the end of its last owner unsubscribes. cleared(true) arrives
    // while secondOwner still holds it, cleared(false) comes after both are reset, so the count
    // stays at 1.
    void releasingTheLastOwnerUnsubscribes()
    {
        InMemoryClipboardHistoryEventPublisher publisher;
        Received received;
        auto subscription = publisher.subscribe(received.handler());
        auto secondOwner = subscription;
        subscription.reset();
        publisher.publish(ClipboardHistoryMutation::cleared(true));
        secondOwner.reset();
        publisher.publish(ClipboardHistoryMutation::cleared(false));
        QCOMPARE(received.mutations.size(), size_t(1));
    }

    // The action can be reached by cancel and by the destructor, and must run once whichever comes
    // first. Two cancels and a release bring runs to 1; a second handle that is only released
    // brings it to 2.
    void cancelRunsItsActionOnceAndReleaseAddsNothing()
    {
        int runs = 0;
        auto subscription = std::make_shared<ClipboardHistoryEventSubscription>([&runs] { ++runs; });
        subscription->cancel();
        subscription->cancel();
        subscription.reset();
        QCOMPARE(runs, 1);

        auto released = std::make_shared<ClipboardHistoryEventSubscription>([&runs] { ++runs; });
        released.reset();
        QCOMPARE(runs, 2);
    }

    void aSubscriptionOutlivingItsPublisherCancelsAsANoop()
    {
        // Declared outside the inner block so that both handles survive the publisher. One then
        // ends through cancel and the other through its destructor, covering both ways back to the
        // publisher's table.
        std::shared_ptr<ClipboardHistoryEventSubscription> cancelled, released;
        {
            InMemoryClipboardHistoryEventPublisher publisher;
            cancelled = publisher.subscribe([](const ClipboardHistoryMutation&) {});
            released = publisher.subscribe([](const ClipboardHistoryMutation&) {});
        }
        // Under the address sanitizer a touch of the freed table would fail here.
        cancelled->cancel();
        released.reset();
    }

    // The handler cancels the subscription that is running it, then writes to a captured variable.
    // That last write shows the handler and its captures stay alive until the call returns, and
    // the second publish shows that the cancel took effect.
    void aHandlerCancellingItselfFinishesThatCall()
    {
        InMemoryClipboardHistoryEventPublisher publisher;
        std::shared_ptr<ClipboardHistoryEventSubscription> subscription;
        int calls = 0;
        bool finished = false;
        // The handler captures the handle by reference, so the assignment must be complete before
        // the first publish.
        subscription = publisher.subscribe([&](const ClipboardHistoryMutation&) {
            ++calls;
            subscription->cancel();
            finished = true;
        });
        publisher.publish(ClipboardHistoryMutation::deleted(kClipID));
        publisher.publish(ClipboardHistoryMutation::deleted(kClipID));
        QCOMPARE(calls, 1);
        QVERIFY(finished);
    }

    // One handler calls back into subscribe, cancel and publish. A publisher that held a
    // non-recursive lock while running handlers would hang here.
    void handlersMayPublishSubscribeAndCancelWithoutDeadlock()
    {
        InMemoryClipboardHistoryEventPublisher publisher;
        Received late, victim;
        auto victimSubscription = publisher.subscribe(victim.handler());
        std::shared_ptr<ClipboardHistoryEventSubscription> lateSubscription;
        int outerCalls = 0;
        const auto reentrant = publisher.subscribe([&](const ClipboardHistoryMutation& mutation) {
            // The nested cleared(true) comes back to this same handler. Without this guard it
            // would publish again from inside itself without end.
            if (mutation != ClipboardHistoryMutation::cleared(false))
                return;
            ++outerCalls;
            lateSubscription = publisher.subscribe(late.handler());
            victimSubscription->cancel();
            publisher.publish(ClipboardHistoryMutation::cleared(true));
        });

        publisher.publish(ClipboardHistoryMutation::cleared(false));
        QCOMPARE(outerCalls, 1);
        // The handler added inside the publish heard only the nested one.
        QCOMPARE(late.mutations.size(), size_t(1));
        QCOMPARE(late.mutations.front(), ClipboardHistoryMutation::cleared(true));
        // The cancelled one never heard the nested publish.
        QVERIFY(!victim.mutations.empty());
        QVERIFY(!std::count(victim.mutations.begin(), victim.mutations.end(), ClipboardHistoryMutation::cleared(true)));
    }

    void publishesFromManyThreadsReachASteadySubscriber()
    {
        InMemoryClipboardHistoryEventPublisher publisher;
        // Atomic because the handler runs on whichever thread publishes, up to four at a time.
        std::atomic<int> received = 0;
        const auto steady = publisher.subscribe([&](const ClipboardHistoryMutation&) { ++received; });
        constexpr int threads = 4, each = 500;
        std::vector<std::thread> publishers;
        for (int t = 0; t < threads; ++t) {
            // The constant each needs no capture, because the lambda only reads its compile-time
            // value.
            publishers.emplace_back([&publisher] {
                for (int i = 0; i < each; ++i)
                    publisher.publish(ClipboardHistoryMutation::emptiedTrash(i));
            });
        }
        // Subscriptions come and go while the publishers run.
        for (int i = 0; i < 200; ++i)
            publisher.subscribe([](const ClipboardHistoryMutation&) {})->cancel();
        // The joins must come before the count is read and before the vector is destroyed, as
        // destroying a joinable thread ends the program. The expected total is 4 * 500 = 2000,
        // with no delivery lost or doubled.
        for (std::thread& thread : publishers)
            thread.join();
        QCOMPARE(received.load(), threads * each);
    }

    void theNoopPublisherNeverCallsAHandler()
    {
        NoopClipboardHistoryEventPublisher publisher;
        bool called = false;
        // Subscribing still has to return a handle that is not null, as callers cancel and release
        // it like any other.
        auto subscription = publisher.subscribe([&called](const ClipboardHistoryMutation&) { called = true; });
        publisher.publish(ClipboardHistoryMutation::inserted(clip(ClipKind::Text)));
        subscription->cancel();
        subscription.reset();
        QVERIFY(!called);
    }

    // A changed title alone makes two insertions differ, and the same ID under a different event
    // is not equal either.
    void insertionsCompareFieldByField()
    {
        QCOMPARE(ClipboardHistoryMutation::inserted(clip(ClipKind::Text)),
                 ClipboardHistoryMutation::inserted(clip(ClipKind::Text)));
        QVERIFY(ClipboardHistoryMutation::inserted(clip(ClipKind::Text)) !=
                ClipboardHistoryMutation::inserted(clip(ClipKind::Text, QStringLiteral("Renamed"))));
        QVERIFY(ClipboardHistoryMutation::updated(kClipID) != ClipboardHistoryMutation::deleted(kClipID));
    }

    void diagnostics_data()
    {
        QTest::addColumn<ClipboardHistoryMutation>("mutation");
        QTest::addColumn<QString>("description");
        // The same ID as kClipID in upper case, which is how the diagnostic prints it.
        const QString id = QStringLiteral("6F1C2A0E-9B7D-4C1E-8A55-0D3E2F4B6A71");
        QTest::newRow("inserted") << ClipboardHistoryMutation::inserted(clip(ClipKind::Code))
                                  << "event=inserted itemID=" + id + " contentType=code";
        QTest::newRow("updated") << ClipboardHistoryMutation::updated(kClipID) << "event=updated itemID=" + id;
        QTest::newRow("deleted") << ClipboardHistoryMutation::deleted(kClipID) << "event=deleted itemID=" + id;
        QTest::newRow("cleared keeping pinned")
            << ClipboardHistoryMutation::cleared(true) << QStringLiteral("event=cleared-keeping-pinned");
        QTest::newRow("cleared") << ClipboardHistoryMutation::cleared(false) << QStringLiteral("event=cleared");
        QTest::newRow("emptied trash") << ClipboardHistoryMutation::emptiedTrash(3)
                                       << QStringLiteral("event=emptied-trash visibleCount=3");
        QTest::newRow("ignored duplicate") << ClipboardHistoryMutation::ignoredDuplicate(ClipKind::Image)
                                           << QStringLiteral("event=ignored-duplicate contentType=image");
    }

    void diagnostics()
    {
        QFETCH(ClipboardHistoryMutation, mutation);
        QFETCH(QString, description);
        // Taken before the diagnostic is made, so its time must fall between two clock readings.
        // Both bounds are inclusive because the clock may not advance between the calls.
        const Date before = Date::now();
        const ClipboardHistoryMutationDiagnostic diagnostic = mutation.diagnostic();
        QCOMPARE(diagnostic.description(), description);
        QVERIFY(diagnostic.occurredAt >= before && diagnostic.occurredAt <= Date::now());
    }
};

// Runs the tests with a core application and no GUI. The moc include that follows is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestClipboardHistoryEvents)
#include "TestClipboardHistoryEvents.moc"
