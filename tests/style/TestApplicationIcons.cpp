#include "preview/ClipPreviewInformationSection.h"
#include "preview/OpenInApplicationPickerDialog.h"
#include "settings/AppExclusionRow.h"
#include "settings/SettingsPaneActions.h"
#include "style/ApplicationIcons.h"
#include "support/FakeDesktopApplications.h"
#include "support/WidgetTesting.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovarine;
using namespace tovarine::test;

namespace {

/// A FIFO no program writes to. A watchdog opens its writing end after 3 s, and from
/// then on every 20 ms until the FIFO goes away, so readers stuck on it (a drawing may
/// try again and again) are let go and the test can say it waited instead of hanging.
class UnwrittenFifo {
public:
    explicit UnwrittenFifo(QString path)
        : m_path(std::move(path))
    {
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
        m_watchdog = std::thread([this] {
            std::unique_lock lock(m_mutex);
            auto wait = std::chrono::milliseconds(3000);
            while (!m_ended.wait_for(lock, wait, [this] { return m_done; })) {
                m_released = true;
                wait = std::chrono::milliseconds(20);
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    ~UnwrittenFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        m_watchdog.join();
    }
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    bool made() const { return m_made; }
    const QString& path() const { return m_path; }
    /// Whether the watchdog had to let a reader go.
    bool released() const { return m_released.load(); }

private:
    QString m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    std::atomic<bool> m_released{false};
    std::thread m_watchdog;
};

/// One installed desktop entry, "Editor", whose icon is an unwritten FIFO called `name`.
struct EditorWithFifoIcon {
    explicit EditorWithFifoIcon(const QString& name)
        : fifo(folder.filePath(name))
    {
        applications.installed = {{QStringLiteral("editor.desktop"), QStringLiteral("/apps/editor.desktop"),
                                   QStringLiteral("Editor"), fifo.path()}};
    }

    QTemporaryDir folder;
    UnwrittenFifo fifo;
    FakeDesktopApplications applications;
};

bool writePng(const QString& path)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image.save(path, "PNG");
}

} // namespace

class TestApplicationIcons final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsOnlyBoundedRegularFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("image file") << QStringLiteral("png") << true;
        QTest::newRow("link to an image file") << QStringLiteral("link-png") << true;
        QTest::newRow("fifo") << QStringLiteral("fifo") << false;
        QTest::newRow("link to a fifo") << QStringLiteral("link-fifo") << false;
        QTest::newRow("device") << QStringLiteral("device") << false;
        QTest::newRow("folder") << QStringLiteral("folder") << false;
        QTest::newRow("oversized file") << QStringLiteral("oversized") << false;
        QTest::newRow("missing file") << QStringLiteral("missing") << false;
    }

    void readsOnlyBoundedRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, drawn);
        QTemporaryDir folder;
        const QString png = folder.filePath(QStringLiteral("icon.png"));
        QVERIFY(writePng(png));
        UnwrittenFifo fifo(folder.filePath(QStringLiteral("icon-fifo.png")));
        QVERIFY(fifo.made());

        QString path = folder.filePath(QStringLiteral("other.png"));
        if (kind == QLatin1String("png"))
            path = png;
        else if (kind == QLatin1String("link-png"))
            QVERIFY(QFile::link(png, path));
        else if (kind == QLatin1String("fifo"))
            path = fifo.path();
        else if (kind == QLatin1String("link-fifo"))
            QVERIFY(QFile::link(fifo.path(), path));
        else if (kind == QLatin1String("device"))
            path = QStringLiteral("/dev/zero");
        else if (kind == QLatin1String("folder"))
            path = folder.path();
        else if (kind == QLatin1String("oversized")) {
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(kMaxApplicationIconFileBytes + 1));
        }

        const QIcon icon = AppExclusionRow::iconOf(path);

        QVERIFY(!fifo.released());
        QCOMPARE(!icon.isNull(), drawn);
        QCOMPARE(applicationIcon(path).isNull(), !drawn);
    }

    void exclusionRowOverAFifoIconIsBuiltAtOnce()
    {
        QTemporaryDir folder;
        UnwrittenFifo fifo(folder.filePath(QStringLiteral("editor.png")));
        QVERIFY(fifo.made());
        const AppExclusionRowViewState state{QStringLiteral("editor.desktop"), QStringLiteral("editor.desktop"),
                                             QStringLiteral("Editor"), fifo.path(), true};

        AppExclusionRow row(state, {});
        row.resize(540, row.sizeHint().height());
        const QString rendering = saveRendering(row, QStringLiteral("app-exclusion-row-fifo-icon"));

        QVERIFY(!fifo.released());
        QVERIFY(!rendering.isEmpty());
    }

    void previewSourceOverAFifoIconShowsTheFallback()
    {
        EditorWithFifoIcon editor(QStringLiteral("editor.png"));
        QVERIFY(editor.fifo.made());
        ClipPreviewInformationViewState information;
        information.source = {QStringLiteral("Editor"), QStringLiteral("editor.desktop")};
        information.contentType = QStringLiteral("Text");

        ClipPreviewInformationSection section(information, editor.applications);
        section.resize(540, section.sizeHint().height());
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        const QString rendering = saveRendering(section, QStringLiteral("information-fifo-icon"));

        QVERIFY(!editor.fifo.released());
        QVERIFY(!rendering.isEmpty());
        const auto* icon = section.findChild<SourceApplicationIcon*>();
        QVERIFY(icon);
        QVERIFY(icon->showsFallback());
        QVERIFY(liesInside(*icon, section));
    }

    void applicationChooserOverAFifoIconOpensAtOnce()
    {
        EditorWithFifoIcon editor(QStringLiteral("editor.svg"));
        QVERIFY(editor.fifo.made());

        bool shownBeforeRelease = false;
        int listed = 0;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Drawing the list draws its icons.
            QVERIFY(!saveRendering(*dialog, QStringLiteral("application-chooser-fifo-icon")).isEmpty());
            listed = dialog->findChild<QListWidget*>()->count();
            shownBeforeRelease = !editor.fifo.released();
            dialog->reject();
        });
        OpenInApplicationPickerDialog picker(QStringLiteral("Choose App to Exclude"), QStringLiteral("Add"));
        const std::optional<QString> chosen = chooseApplicationToExclude(editor.applications, picker);

        QVERIFY(shownBeforeRelease);
        QCOMPARE(listed, 1);
        QCOMPARE(chosen, std::nullopt);
    }
};

QTEST_MAIN(TestApplicationIcons)
#include "TestApplicationIcons.moc"
