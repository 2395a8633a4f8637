/*
 * Checks an error's text, code and domain for a table of kinds and operations, then its equality
 * and its identity after a rethrow. The table builds errors from a kind number through the
 * constructor; the other tests go through the named factory functions.
 */
#include "foundation/PrivacySafeError.h"

#include <QTest>

using namespace tovarine;

class TestPrivacySafeError final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void description_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<qint64>("code");
        QTest::newRow("capture") << 0 << "x"
                                 << "Capture failed during x." << qint64(0);
        QTest::newRow("persistence") << 1 << "external-payload-read"
                                     << "Persistence failed during external-payload-read." << qint64(1);
        QTest::newRow("encryption") << 2 << "decrypt-payload"
                                    << "Encryption failed during decrypt-payload." << qint64(2);
        QTest::newRow("platform") << 3 << "p"
                                  << "Platform integration failed during p." << qint64(3);
        // The operation goes into the sentence as it is, capital and space included. The next row
        // shows that an empty one is no error either: the sentence just has nothing before its
        // full stop.
        QTest::newRow("invalid, code kept as given") << 4 << "Odd Code"
                                                     << "Invalid state during Odd Code." << qint64(4);
        QTest::newRow("empty code") << 1 << ""
                                    << "Persistence failed during ." << qint64(1);
    }

    void description()
    {
        QFETCH(int, kind);
        QFETCH(QString, operation);
        QFETCH(QString, expected);
        QFETCH(qint64, code);
        // The cast ties the table to the order of the enumerators, and code() must give back the
        // same number. Reordering them breaks these rows.
        const PrivacySafeError error(static_cast<PrivacySafeError::Kind>(kind), operation);
        QCOMPARE(error.description(), expected);
        QCOMPARE(error.code(), code);
        QCOMPARE(error.domain(), QStringLiteral("TovarineCore.PrivacySafeError"));
        QCOMPARE(QString::fromUtf8(error.what()), error.description());
    }

    void equalityComparesKindAndCode()
    {
        const auto paste = PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission"));
        QVERIFY(paste == PrivacySafeError::platformFailed(QStringLiteral("paste-automation-permission")));
        // The operation is the same and only the factory differs, so an equality that looked at
        // the operation alone would fail here.
        QVERIFY(!(paste == PrivacySafeError::invalidState(QStringLiteral("paste-automation-permission"))));
    }

    void rethrowKeepsIdentity()
    {
        const auto original = PrivacySafeError::persistenceFailed(QStringLiteral("database-read"));
        try {
            try {
                throw original;
            } catch (const PrivacySafeError&) {
                // A bare throw passes on the exception already in flight. `original` is declared
                // outside both try blocks, so it is still alive for the comparison.
                throw;
            }
        } catch (const PrivacySafeError& caught) {
            QVERIFY(caught == original);
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivacySafeError)
#include "TestPrivacySafeError.moc"
