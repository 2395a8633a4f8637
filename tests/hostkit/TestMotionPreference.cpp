#include "HostKit/MotionPreference.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tovarine;

// The GSettings reading over a schema folder of the test's own, compiled here, with
// the in-memory backend, so each key reads as its schema default.
class TestMotionPreference : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
        if (compiler.isEmpty())
            QSKIP("glib-compile-schemas is not installed");
        QVERIFY(m_schemas.isValid());
        QFile schema(m_schemas.filePath(QStringLiteral("org.tovarine.test.motion.gschema.xml")));
        QVERIFY(schema.open(QIODevice::WriteOnly));
        schema.write(R"(<schemalist>
  <schema id="org.tovarine.test.motion" path="/org/tovarine/test/motion/">
    <key name="animations-off" type="b"><default>false</default></key>
    <key name="animations-on" type="b"><default>true</default></key>
    <key name="animation-level" type="i"><default>0</default></key>
  </schema>
</schemalist>
)");
        schema.close();
        QCOMPARE(QProcess::execute(compiler, {m_schemas.path()}), 0);
        // Made before the schema folder is known: the desktop's settings are first
        // looked up at the first read, so this one still finds the test's schema.
        m_madeEarly = hostkit::createMotionPreference(QStringLiteral("org.tovarine.test.motion"),
                                                      QStringLiteral("animations-off"));
        // Read once, at the first lookup: set before any GSettings use in the process.
        qputenv("GSETTINGS_SCHEMA_DIR", QFile::encodeName(m_schemas.path()));
        qputenv("GSETTINGS_BACKEND", "memory");
    }

    void reducesMotionOnlyWhenAnimationsAreOff_data()
    {
        QTest::addColumn<QString>("schema");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("reduce");
        const QString test = QStringLiteral("org.tovarine.test.motion");
        QTest::newRow("animations off") << test << QStringLiteral("animations-off") << true;
        QTest::newRow("animations on") << test << QStringLiteral("animations-on") << false;
        QTest::newRow("schema not installed")
            << QStringLiteral("org.tovarine.test.absent") << QStringLiteral("enable-animations") << false;
        QTest::newRow("key not in the schema") << test << QStringLiteral("enable-animations") << false;
        QTest::newRow("key not a switch") << test << QStringLiteral("animation-level") << false;
    }

    void reducesMotionOnlyWhenAnimationsAreOff()
    {
        QFETCH(QString, schema);
        QFETCH(QString, key);
        QFETCH(bool, reduce);
        const std::unique_ptr<hostkit::MotionPreference> preference = hostkit::createMotionPreference(schema, key);
        QCOMPARE(preference->reduceMotion(), reduce);
    }

    void aPreferenceMadeAtStartReadsAtFirstUse()
    {
        QVERIFY(m_madeEarly);
        QVERIFY(m_madeEarly->reduceMotion());
    }

    void desktopDefaultLeavesAnimationsOn()
    {
        // The desktop's own key where its schema is installed, else no schema: on either way.
        QVERIFY(!hostkit::createMotionPreference()->reduceMotion());
    }

private:
    QTemporaryDir m_schemas;
    std::unique_ptr<hostkit::MotionPreference> m_madeEarly;
};

QTEST_GUILESS_MAIN(TestMotionPreference)
#include "TestMotionPreference.moc"
