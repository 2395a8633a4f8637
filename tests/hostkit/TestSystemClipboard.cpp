#include "HostKit/Clipboard.h"
#include "support/X11Helper.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

using namespace tovarine::hostkit;
using namespace tovarine::test;

class TestSystemClipboard final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        m_clipboard = makeSystemClipboard();
    }

    void anyTextTargetIsListedOnceAndReadAsUtf8_data()
    {
        QTest::addColumn<QString>("target");
        // The bare name makes the owner offer UTF8_STRING, STRING and TEXT as well.
        QTest::newRow("every text target") << QStringLiteral("text/plain");
        QTest::newRow("UTF-8 text name only") << QString(Clipboard::textFormat);
    }

    void anyTextTargetIsListedOnceAndReadAsUtf8()
    {
        QFETCH(QString, target);
        const qint64 before = m_clipboard->changeCount();
        ClipboardOwner owner({{target, "h\xc3\xa9llo"}, {QStringLiteral("text/html"), "<b>x</b>"}});
        QVERIFY(owner.owns());
        QTRY_VERIFY(m_clipboard->changeCount() != before);

        const QStringList formats = m_clipboard->formats().value_or(QStringList());
        QCOMPARE(formats.count(QString(Clipboard::textFormat)), 1);
        QVERIFY(formats.contains(QStringLiteral("text/html")));
        QCOMPARE(m_clipboard->data(Clipboard::textFormat), QByteArray("h\xc3\xa9llo"));
    }

    void ownContentReadsAsOtherClientsSeeIt()
    {
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto content = std::make_unique<QMimeData>();
        content->setImageData(image);
        const qint64 before = m_clipboard->changeCount();
        QVERIFY(m_clipboard->replace(std::move(content)));
        QCOMPARE(m_clipboard->changeCount(), before + 1);

        const QStringList formats = m_clipboard->formats().value_or(QStringList());
        QVERIFY(formats.contains(QStringLiteral("image/png")));
        QCOMPARE(QImage::fromData(m_clipboard->data(QStringLiteral("image/png")).value_or(QByteArray()), "PNG")
                     .convertToFormat(image.format()),
                 image);

        content = std::make_unique<QMimeData>();
        content->setText(QStringLiteral("mine"));
        QVERIFY(m_clipboard->replace(std::move(content)));
        QCOMPARE(m_clipboard->formats(), QStringList{QString(Clipboard::textFormat)});
        QCOMPARE(m_clipboard->data(Clipboard::textFormat), QByteArray("mine"));
    }

private:
    std::unique_ptr<Clipboard> m_clipboard;
};

QTEST_MAIN(TestSystemClipboard)
#include "TestSystemClipboard.moc"
