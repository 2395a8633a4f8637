/*
 * Checks that observers are told in the order they were added, and that the list may be changed
 * from inside a notice. A removal made during a round takes effect at once, while an observer
 * added during a round waits for the next one.
 */
#include "HostKit/ObserverList.h"

#include <QTest>

using namespace tovarine::hostkit;

class TestObserverList final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void observersAreToldInOrderUntilRemoved()
    {
        ObserverList<int> observers;
        QList<QString> told;
        const quint64 first = observers.add([&](int value) { told.append(QStringLiteral("a%1").arg(value)); });
        observers.add([&](int value) { told.append(QStringLiteral("b%1").arg(value)); });
        QVERIFY(first != 0);

        observers.notify(1);
        observers.remove(first);
        // Removing a spent token, or 0, which add() does not hand out here, must leave the other
        // observer in place: "b2" still arrives.
        observers.remove(first);
        observers.remove(0);
        observers.notify(2);
        QCOMPARE(told, (QList<QString>{QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("b2")}));
    }

    void changesWhileNotifying_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("firstNotice");
        QTest::addColumn<QString>("secondNotice");
        // The first observer makes the change; the second one is the other observer.
        QTest::newRow("removes itself") << QStringLiteral("remove self") << QStringLiteral("12") << QStringLiteral("2");
        QTest::newRow("removes the next one")
            << QStringLiteral("remove next") << QStringLiteral("1") << QStringLiteral("1");
        QTest::newRow("adds one") << QStringLiteral("add") << QStringLiteral("12") << QStringLiteral("123");
    }

    void changesWhileNotifying()
    {
        QFETCH(QString, change);
        QFETCH(QString, firstNotice);
        QFETCH(QString, secondNotice);
        ObserverList<> observers;
        QString told;
        // Both tokens are captured by reference and read only during notify(), after both add()
        // calls have filled them in.
        quint64 firstToken = 0;
        quint64 secondToken = 0;
        bool changed = false;
        firstToken = observers.add([&] {
            told += QLatin1Char('1');
            // exchange() returns the old value, so the first notice makes the change and later
            // ones only append "1". In the "add" row the rounds therefore read "12", then "123".
            if (std::exchange(changed, true))
                return;
            if (change == QLatin1String("remove self"))
                observers.remove(firstToken);
            else if (change == QLatin1String("remove next"))
                observers.remove(secondToken);
            else
                observers.add([&] { told += QLatin1Char('3'); });
        });
        secondToken = observers.add([&] { told += QLatin1Char('2'); });

        observers.notify();
        QCOMPARE(told, firstNotice);
        told.clear();
        observers.notify();
        QCOMPARE(told, secondNotice);
    }
};

QTEST_GUILESS_MAIN(TestObserverList)
#include "TestObserverList.moc"
