/*
 * Qt Test cases that drive clip saves from the chosen destination down to the bytes on disk. A
 * typical save test sets the scripted destination's `file` or `folder`, starts a save, runs the
 * event loop until the `done` callback has been recorded, then compares the error text and the
 * folder's contents. Failures come from three places: single system calls swapped in the writer's
 * call table, whole replacement writers, and real conditions such as permissions, FIFOs or a size
 * limit. The dialog tests open the toolkit's file dialogs instead, and steer them from a
 * zero-delay timer that must be armed before the blocking call.
 */
#include "browser/DialogClipSaveDestinationPresenter.h"
#include "browser/ClipSaveProgressWindow.h"
#include "browser/ClipSavePresenter.h"
#include "support/FileMode.h"
#include "support/FilePermissions.h"
#include "support/WidgetTesting.h"
#include "support/ClipSaveFakes.h"
#include "support/EncodedImage.h"
#include "support/ErrorTesting.h"
#include "support/FullDisk.h"
#include "support/UnwrittenFifo.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QLabel>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QMessageBox>
#include <QSettings>
#include <QUrl>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovarine;
using test::HookedSaveWriter;
using test::ScriptedSaveDestination;

namespace {

/// Every outcome `done` was called with, and on which thread.
struct Outcomes {
    // One entry per call of `done`, with an empty optional for a call without an error. The size
    // therefore counts calls, not failures.
    QList<std::optional<PrivacySafeError>> errors;
    // Filled in step with `errors`, so the same index describes the same call.
    QList<QThread*> threads;

    // The callback holds a bare pointer to this object, so the object must stay where it is and
    // outlive the last call the save makes.
    ClipSavePresenting::Done recorder()
    {
        return [this](const std::optional<PrivacySafeError>& error) {
            errors.append(error);
            threads.append(QThread::currentThread());
        };
    }
    // Turns the event loop while it waits, for 10 s at most, so that calls queued to this thread
    // can arrive. It returns as soon as `count` is reached; a test that must rule out an extra
    // call has to wait longer and check the size itself.
    bool waitForCalls(int count)
    {
        return QTest::qWaitFor([&] { return errors.size() >= count; }, 10000);
    }
};

// Gives both outcomes a text, so that a failed QCOMPARE prints the error that came instead of a
// bare mismatch.
QString describe(const std::optional<PrivacySafeError>& error)
{
    return error ? error->description() : QStringLiteral("no error");
}

// Replaces whatever the file held. The parent folder must exist, and a short write counts as
// failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened yields a marker text, so a missing file is not mistaken for an
// empty one.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Hidden and System make the list complete: leftovers with a leading dot, FIFOs and links without
// a target are listed too. Sorting by name lets two listings be compared directly.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

/// Blocks every copy until released, so a job can be held in its copy.
class HeldWriter final : public ClipSaveWriting {
public:
    // Data saves are not held, so they need no permit from `release`.
    void writeData(const QByteArray& data, const QString& path) override { m_files.writeData(data, path); }
    bool exists(const QString& path) override { return m_files.exists(path); }
    // Blocks the thread it is called on. Each copy takes one permit from `release`, so a job of
    // two files needs two.
    bool copyItem(const QString& source, const QString& destination) override
    {
        // Posted before the wait, so the test can tell that the job has reached its copy while
        // nothing has been copied yet.
        inCopy.release();
        release.acquire();
        const bool copied = m_files.copyItem(source, destination);
        // Counted only once the real copy has returned; a copy that throws is not counted.
        ++finished;
        return copied;
    }
    // Passes the request on but gives no permit, so a copy held in `release` stays held until the
    // test lets it go.
    void cancel() override { m_files.cancel(); }

    QSemaphore inCopy;
    QSemaphore release;
    // Atomic because it is raised on the thread that copies and read from the test's own callback.
    std::atomic<int> finished{0};

private:
    FileManagerClipSaveWriter m_files;
};

/// The writer's real system calls, counting the bytes read and failing writes past
/// `writeCap` as on a full disk: a source that never ends cannot fill the real one.
ClipSaveFileCalls countedCalls(std::shared_ptr<std::atomic<qint64>> bytesRead, qint64 writeCap)
{
    // Starts from the full system table, so that only `read` and `write` differ from a real run.
    ClipSaveFileCalls calls = ClipSaveFileCalls::system();
    // The original function is captured by value before the member is replaced; calling
    // `calls.read` from inside would lead back to this lambda. The shared counter lives as long as
    // either the test or the writer needs it.
    calls.read = [bytesRead, read = calls.read](int fd, void* bytes, std::size_t size) {
        const long got = read(fd, bytes, size);
        // An end of file (0) or an error (-1) must not change the count.
        if (got > 0)
            *bytesRead += got;
        return got;
    };
    // `written` is one running total for everything written through this table, across files, and
    // copies of the function share it.
    calls.write = [written = std::make_shared<std::atomic<qint64>>(0), writeCap,
                   write = calls.write](int fd, const void* bytes, std::size_t size) -> long {
        // A request that would pass the cap is refused whole, not shortened. With 90 of 100 bytes
        // used, a write of 10 still goes through and a write of 11 fails; with a cap of 0 the
        // first byte already fails.
        if (*written + qint64(size) > writeCap) {
            errno = ENOSPC;
            return -1;
        }
        const long done = write(fd, bytes, size);
        if (done > 0)
            *written += done;
        return done;
    };
    return calls;
}

/// An open of one path that is held until released (or for 20 s at most), as on a
/// mount whose server is gone.
struct HeldOpen {
    // Compared with the decoded name passed to `open`, so it must be spelled exactly as the writer
    // will ask for it, and set before the save starts.
    QString path;
    QSemaphore entered;
    QSemaphore release;
    std::atomic<bool> returned{false};

    // The table's `open` keeps a share in `self`. A thread still blocked in it can outlive the
    // test that started it, and the semaphores must exist until that thread is through.
    ClipSaveFileCalls calls(const std::shared_ptr<HeldOpen>& self) const
    {
        ClipSaveFileCalls calls = ClipSaveFileCalls::system();
        calls.open = [self, open = calls.open](const char* name, int flags, unsigned mode) {
            // Opens of other paths, such as the copy's destination, go straight through.
            const bool held = QFile::decodeName(name) == self->path;
            if (held) {
                // Tells the test that the job is inside the open before the wait begins.
                self->entered.release();
                // The result is ignored on purpose: after 20 s without a permit the open goes on
                // anyway, so a test that failed early cannot hang the run.
                self->release.tryAcquire(1, 20000);
            }
            const int fd = open(name, flags, mode);
            // Set only after the real open has come back, so a false value shows that the call is
            // still held or has not been made.
            if (held)
                self->returned = true;
            return fd;
        };
        return calls;
    }
};

/// Fails every write and copy, as a disk that went away would.
class FailingWriter final : public ClipSaveWriting {
public:
    // A plain exception carries no errno, so there is no precise reason to tell the user; the
    // message expected for it names only the folder.
    void writeData(const QByteArray&, const QString&) override { throw std::runtime_error("write failed"); }
    // Answers from the real disk, so that the search for a free name still works and the failure
    // comes from the copy or write itself.
    bool exists(const QString& path) override { return QFileInfo::exists(path); }
    bool copyItem(const QString&, const QString&) override { throw std::runtime_error("copy failed"); }
    void cancel() override {}
};

/// The texts of the visible labels of `window` that do not show whole.
QStringList cutLabels(const QWidget& window)
{
    // Collects texts rather than a count, so a failed comparison with an empty list prints the
    // labels that were cut.
    QStringList cut;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // Hidden and empty labels are left out, as there is no text on screen to be cut.
        if (label->isVisible() && !label->text().isEmpty() && !test::showsWholeText(*label))
            cut.append(label->text());
    }
    return cut;
}

} // namespace

// The fixture keeps its own shares in the destination and the writer given to `m_presenter`, so a
// test can still change their answers and hooks, and read their records, after the presenter has
// been built.
class TestClipSavePresenter final : public QObject {
    Q_OBJECT

private:
    // Everything a test creates lies below this folder, which is deleted with the object.
    std::unique_ptr<QTemporaryDir> m_root;
    std::shared_ptr<ScriptedSaveDestination> m_destination;
    std::shared_ptr<HookedSaveWriter> m_writer;
    // Tests that need another writer either replace this one or build a local presenter on the
    // same destination.
    std::unique_ptr<ClipSavePresenter> m_presenter;

    QString path(const QString& relative) const { return m_root->filePath(relative); }

    /// Source files named as given, each holding its own name.
    QList<QUrl> sources(const QStringList& names) const
    {
        // Kept apart from `out`, so that the sources do not turn up when the destination is
        // listed.
        QDir().mkpath(path(QStringLiteral("sources")));
        QList<QUrl> urls;
        for (const QString& name : names) {
            const QString file = path(QStringLiteral("sources/") + name);
            // The name as content shows which source a copy came from, and fixes the size: "a.pdf"
            // gives 5 bytes.
            writeFile(file, name.toUtf8());
            urls.append(QUrl::fromLocalFile(file));
        }
        return urls;
    }

    /// A folder no one may write into, root included (see initTestCase).
    QString readOnlyFolder() const
    {
        // The owner may list and enter the folder but not create entries in it. cleanup() gives
        // the write permission back.
        const QString folder = path(QStringLiteral("locked"));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        return folder;
    }

private Q_SLOTS:
    // If this check fails, Qt Test runs none of the test functions, rather than letting the
    // permission cases give misleading results.
    void initTestCase() { QVERIFY(test::obeyFilePermissions()); }

    // Runs before each data row, not just once per function, so no row sees files or settings of
    // another. Replacing `m_root` also deletes the previous row's folder.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QDir().mkpath(path(QStringLiteral("out")));
        // With neither `file` nor `folder` set, it answers as a cancelled dialog would; the
        // cancellation tests rely on this.
        m_destination = std::make_shared<ScriptedSaveDestination>();
        m_writer = std::make_shared<HookedSaveWriter>();
        m_presenter = std::make_unique<ClipSavePresenter>(m_destination, m_writer);
    }

    // Runs after a failed test as well, so it must cope with whatever state that test stopped in.
    void cleanup()
    {
        m_presenter.reset();
        // Entries of a folder without write permission could not be deleted with the temporary
        // folder. In tests that made no locked folder the call finds nothing to change.
        QFile::setPermissions(path(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // `present` names ordinary files that exist beforehand, `danglingLinks` names links whose
    // target does not exist. `expected` runs parallel to `sourceNames`: the n-th source must end
    // up under the n-th expected name.
    void copiesUnderFreeNamesInsideTheFolder_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("sourceNames");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("danglingLinks");
        QTest::addColumn<QStringList>("expected");

        const QStringList pdf{QStringLiteral("a.pdf")};
        const QString report = QStringLiteral("Report");
        // A copy is named from the base, its position in the list counted from 1, and the source's
        // extension: "Report", first file, "a.pdf" gives "Report-1.pdf".
        QTest::newRow("one file") << report << pdf << QStringList() << QStringList()
                                  << QStringList{QStringLiteral("Report-1.pdf")};
        // A taken name gets a second number after the position, starting at 2: "Report-1.pdf"
        // becomes "Report-1-2.pdf".
        QTest::newRow("name taken") << report << pdf << QStringList{QStringLiteral("Report-1.pdf")} << QStringList()
                                    << QStringList{QStringLiteral("Report-1-2.pdf")};
        // The second number goes on counting until a name is free, here past "Report-1-2.txt" to
        // "Report-1-3.txt".
        QTest::newRow("two names taken") << report << QStringList{QStringLiteral("notes.txt")}
                                         << QStringList{QStringLiteral("Report-1.txt"),
                                                        QStringLiteral("Report-1-2.txt")}
                                         << QStringList() << QStringList{QStringLiteral("Report-1-3.txt")};
        QTest::newRow("three files, own extensions, none without a dot")
            << report << QStringList{QStringLiteral("a.pdf"), QStringLiteral("b.png"), QStringLiteral("c")}
            << QStringList() << QStringList()
            << QStringList{QStringLiteral("Report-1.pdf"), QStringLiteral("Report-2.png"), QStringLiteral("Report-3")};
        // A check that follows the link finds no file and would call the name free, yet a file
        // created there would land at the link's target.
        QTest::newRow("dangling link holds the name")
            << report << pdf << QStringList() << QStringList{QStringLiteral("Report-1.pdf")}
            << QStringList{QStringLiteral("Report-1-2.pdf")};

        // Base names from clip data never leave the folder.
        QTest::newRow("parent steps") << QStringLiteral("../../x") << pdf << QStringList() << QStringList()
                                      << QStringList{QStringLiteral("x-1.pdf")};
        // Separators are dropped, not replaced, so the parts on both sides join up.
        QTest::newRow("separator") << QStringLiteral("a/b") << pdf << QStringList() << QStringList()
                                   << QStringList{QStringLiteral("ab-1.pdf")};
        // Without the leading dot the saved file stays visible in the user's folder.
        QTest::newRow("hidden") << QStringLiteral(".hidden") << pdf << QStringList() << QStringList()
                                << QStringList{QStringLiteral("hidden-1.pdf")};
        QTest::newRow("leading spaces") << QStringLiteral("  x") << pdf << QStringList() << QStringList()
                                        << QStringList{QStringLiteral("x-1.pdf")};
        QTest::newRow("control character") << QStringLiteral("a\u0001b\nc") << pdf << QStringList() << QStringList()
                                           << QStringList{QStringLiteral("abc-1.pdf")};
        // Two bytes each: 124 of them and "-1.pdf" make 254 bytes, one more would be 256.
        QTest::newRow("300 characters") << QString(300, QChar(0xE9)) << pdf << QStringList() << QStringList()
                                        << QStringList{QString(124, QChar(0xE9)) + QStringLiteral("-1.pdf")};
        // With nothing usable in the base, the name falls back to "Clip".
        QTest::newRow("empty") << QString() << pdf << QStringList() << QStringList()
                               << QStringList{QStringLiteral("Clip-1.pdf")};
    }

    void copiesUnderFreeNamesInsideTheFolder()
    {
        QFETCH(QString, base);
        QFETCH(QStringList, sourceNames);
        QFETCH(QStringList, present);
        QFETCH(QStringList, danglingLinks);
        QFETCH(QStringList, expected);

        // Deep enough that "../../x" would land inside the test's own folder.
        const QString folder = path(QStringLiteral("out/deep/folder"));
        QVERIFY(QDir().mkpath(folder));
        for (const QString& name : present)
            QVERIFY(writeFile(QDir(folder).filePath(name), "earlier"));
        // The links are made with the system call, and the encoded path must be used because it
        // bypasses Qt's own file name handling.
        for (const QString& name : danglingLinks)
            QCOMPARE(::symlink("/nonexistent/target", QFile::encodeName(QDir(folder).filePath(name)).constData()), 0);
        // Must come before the outside listing below: it creates the "sources" folder, which would
        // otherwise look like something the save left behind.
        const QList<QUrl> urls = sources(sourceNames);
        const QStringList before = entries(folder);
        // From out/deep/folder the name "../../x" leads to out/x, so listing `out` and the root
        // would reveal an escape.
        const QStringList outsideBefore = entries(path(QStringLiteral("out"))) + entries(m_root->path());

        m_destination->folder = folder;
        Outcomes outcomes;
        m_presenter->saveFiles({urls, base}, outcomes.recorder());
        QVERIFY(outcomes.waitForCalls(1));

        QCOMPARE(describe(outcomes.errors.constFirst()), QStringLiteral("no error"));
        // Subtracting the earlier entries leaves everything the save added, so a forgotten partial
        // file fails the comparison as well.
        QStringList added = entries(folder);
        for (const QString& name : before)
            added.removeOne(name);
        // Only this copy is sorted, to match the listing. `expected` keeps the order of the
        // sources, which the loop below needs to pair names with contents.
        QStringList sortedExpected = expected;
        sortedExpected.sort();
        QCOMPARE(added, sortedExpected);
        for (qsizetype index = 0; index < expected.size(); ++index) {
            // 255 bytes is the usual limit for a single file name on Linux file systems. It counts
            // encoded bytes, which is why the UTF-8 size is taken and not the number of
            // characters.
            QVERIFY(expected[index].toUtf8().size() <= 255);
            QCOMPARE(contentOf(QDir(folder).filePath(expected[index])), sourceNames[index].toUtf8());
        }
        for (const QString& name : present)
            QCOMPARE(contentOf(QDir(folder).filePath(name)), QByteArray("earlier"));
        QCOMPARE(entries(path(QStringLiteral("out"))) + entries(m_root->path()), outsideBefore);
    }

    void folderReachedThroughALinkWorks()
    {
        const QString real = path(QStringLiteral("out/real"));
        QVERIFY(QDir().mkpath(real));
        const QString link = path(QStringLiteral("out/link"));
        QCOMPARE(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
        m_destination->folder = link;
        Outcomes outcomes;
        m_presenter->saveFiles({sources({QStringLiteral("a.pdf")}), QStringLiteral("Report")}, outcomes.recorder());
        QVERIFY(outcomes.waitForCalls(1));
        QCOMPARE(describe(outcomes.errors.constFirst()), QStringLiteral("no error"));
        // Listing the real folder, not the link, shows where the file truly landed.
        QCOMPARE(entries(real), QStringList{QStringLiteral("Report-1.pdf")});
    }

    void nameTakenBetweenCheckAndCopyMovesOn()
    {
        const QString folder = path(QStringLiteral("out"));
        // Counts how often the hook ran, so that only the first destination is taken.
        int planted = 0;
        // Another program takes the free name just before the copy.
        m_writer->beforeCopy = [&planted](const QString& destination) {
            // Taking each name offered would leave no free one. So "Report-1.pdf" is planted, the
            // copy to it has to be refused, and the retry under "Report-1-2.pdf" goes undisturbed.
            if (planted++ == 0)
                writeFile(destination, "theirs");
        };
        m_destination->folder = folder;
        Outcomes outcomes;
        m_presenter->saveFiles({sources({QStringLiteral("a.pdf")}), QStringLiteral("Report")}, outcomes.recorder());
        QVERIFY(outcomes.waitForCalls(1));
        QCOMPARE(describe(outcomes.errors.constFirst()), QStringLiteral("no error"));
        // '-' sorts before '.', hence "Report-1-2.pdf" comes first in the listing.
        QCOMPARE(entries(folder), (QStringList{QStringLiteral("Report-1-2.pdf"), QStringLiteral("Report-1.pdf")}));
        QCOMPARE(contentOf(QDir(folder).filePath(QStringLiteral("Report-1.pdf"))), QByteArray("theirs"));
        QCOMPARE(contentOf(QDir(folder).filePath(QStringLiteral("Report-1-2.pdf"))), QByteArray("a.pdf"));
    }

    // `left` is what the destination must hold after the failure. In the rows where the second
    // source is bad, the copy of the first one remains.
    void fileSaveFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("empty list") << QStringLiteral("empty") << test::invalidState("save-empty-file-list")
                                    << QStringList();
        QTest::newRow("missing source keeps earlier copies")
            << QStringLiteral("missing") << test::invalidState("save-missing-source-file")
            << QStringList{QStringLiteral("Report-1.pdf")};
        QTest::newRow("read-only folder")
            << QStringLiteral("read-only") << test::platformFailed("save-copy-file") << QStringList();
        // Neither waits for a writer nor reads without end; earlier copies stay.
        const QStringList first{QStringLiteral("Report-1.pdf")};
        QTest::newRow("fifo") << QStringLiteral("fifo") << test::platformFailed("save-copy-file") << first;
        QTest::newRow("link to a fifo") << QStringLiteral("link-fifo") << test::platformFailed("save-copy-file")
                                        << first;
        // For the device rows the failure name is itself the path that is used as the source.
        QTest::newRow("endless device") << QStringLiteral("/dev/zero") << test::platformFailed("save-copy-file")
                                        << first;
        QTest::newRow("empty device") << QStringLiteral("/dev/null") << test::platformFailed("save-copy-file") << first;
    }

    void fileSaveFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(QStringList, left);
        // Shared with the writer's read function, so the count can be read here after the save.
        const auto bytesRead = std::make_shared<std::atomic<qint64>>(0);
        // Swaps the fixture's writer for a counting one. The cap of 64 MiB bounds what an endless
        // source could write if it were read after all.
        m_presenter.reset();
        m_writer = std::make_shared<HookedSaveWriter>(countedCalls(bytesRead, 64 * 1024 * 1024));
        m_presenter = std::make_unique<ClipSavePresenter>(m_destination, m_writer);

        QString folder = path(QStringLiteral("out"));
        QList<QUrl> urls = sources({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")});
        test::UnwrittenFifo fifo(path(QStringLiteral("fifo.pdf")));
        QVERIFY(fifo.made());
        if (failure == QLatin1String("empty")) {
            urls.clear();
        } else if (failure == QLatin1String("missing")) {
            // Only the second source goes missing, so the job has already copied the first when it
            // fails.
            QVERIFY(QFile::remove(urls[1].toLocalFile()));
        } else if (failure == QLatin1String("read-only")) {
            folder = readOnlyFolder();
        } else if (failure == QLatin1String("fifo")) {
            urls[1] = QUrl::fromLocalFile(fifo.path());
        } else if (failure == QLatin1String("link-fifo")) {
            // The regular file has to go first, as a link cannot be created over an existing name.
            QVERIFY(QFile::remove(urls[1].toLocalFile()));
            QVERIFY(QFile::link(fifo.path(), urls[1].toLocalFile()));
        } else {
            // The remaining rows carry a device path, used as it stands.
            urls[1] = QUrl::fromLocalFile(failure);
        }
        m_destination->folder = folder;

        Outcomes outcomes;
        m_presenter->saveFiles({urls, QStringLiteral("Report")}, outcomes.recorder());
        QVERIFY(outcomes.waitForCalls(1));
        QVERIFY(!fifo.released());
        QCOMPARE(describe(outcomes.errors.constFirst()), expected);
        QCOMPARE(entries(folder), left);
        // Nothing is read but the files copied ("a.pdf" holds 5 bytes).
        QCOMPARE(bytesRead->load(), qint64(5 * left.size()));
        // The empty list is refused before any dialog.
        QCOMPARE(m_destination->questions, failure == QLatin1String("empty") ? 0 : 1);
    }

    // An empty `expected` marks the rows that must end without an error and without a message
    // window.
    void aFailedSaveLeavesAMessageUntilClosed_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("expected");
        // What the message says: which file, then why.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        const QString clip = QStringLiteral("\u201CClip.txt\u201D could not be saved.");
        const QString pdf = QStringLiteral("\u201Ca.pdf\u201D could not be saved.");
        const QString locked = QStringLiteral("The folder \u201Clocked\u201D cannot be written to.");
        const QString writeData = test::platformFailed("save-write-data");
        const QString copyFile = test::platformFailed("save-copy-file");
        QTest::newRow("writer fails") << QStringLiteral("writer") << writeData << clip
                                      << QStringLiteral("It could not be written to the folder \u201Cout\u201D.");
        QTest::newRow("disk full") << QStringLiteral("full") << writeData << clip
                                   << QStringLiteral("The disk is full.");
        // The process's file size limit: the real writer meets it as it would a file
        // system's largest file.
        QTest::newRow("file size limit, real writer") << QStringLiteral("size-limit") << writeData << clip
                                                      << QStringLiteral("The file is too large for the disk.");
        QTest::newRow("data into a read-only folder")
            << QStringLiteral("read-only-data") << writeData << clip << locked;
        QTest::newRow("files into a read-only folder") << QStringLiteral("read-only") << copyFile << pdf << locked;
        QTest::newRow("source gone") << QStringLiteral("missing") << test::invalidState("save-missing-source-file")
                                     << pdf << QStringLiteral("The file no longer exists.");
        QTest::newRow("source unreadable")
            << QStringLiteral("unreadable") << copyFile << pdf
            << QStringLiteral("The file cannot be read: you are not allowed to read it.");
        QTest::newRow("no files") << QStringLiteral("empty") << test::invalidState("save-empty-file-list")
                                  << QStringLiteral("The clip could not be saved.")
                                  << QStringLiteral("It has no files to save.");
        QTest::newRow("cancelled") << QStringLiteral("cancelled") << QString() << QString() << QString();
        QTest::newRow("saved") << QStringLiteral("saved") << QString() << QString() << QString();
    }

    void aFailedSaveLeavesAMessageUntilClosed()
    {
        QFETCH(QString, failure);
        QFETCH(QString, expected);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        // The studio panel as the save leaves it: hidden.
        QWidget studio;
        // Creates the native window without showing it. The transient parent is compared with
        // windowHandle() further down, which would be null otherwise.
        studio.winId();
        // Rows that do not replace it use the fixture's writer.
        std::shared_ptr<ClipSaveWriting> writer = m_writer;
        if (failure == QLatin1String("writer"))
            writer = std::make_shared<FailingWriter>();
        else if (failure == QLatin1String("full"))
            writer = std::make_shared<HookedSaveWriter>(countedCalls(std::make_shared<std::atomic<qint64>>(0), 0));
        // Declared after `studio`, so it is destroyed before the widget it has as its window
        // parent.
        ClipSavePresenter presenter(m_destination, writer);
        presenter.setWindowParent(&studio);
        const ClipSaveDataItem data{"bytes", QStringLiteral("Clip.txt"), QStringLiteral("txt")};
        // The "cancelled" row matches neither branch and leaves `file` unset, which makes the
        // destination answer as if the dialog had been dismissed.
        if (failure == QLatin1String("read-only-data"))
            m_destination->file = QDir(readOnlyFolder()).filePath(QStringLiteral("Clip.txt"));
        else if (failure != QLatin1String("cancelled"))
            m_destination->file = path(QStringLiteral("out/Clip.txt"));

        Outcomes outcomes;
        {
            // Stays empty in the other rows. The inner block confines the limit to this one save,
            // since it applies to the whole process and later steps need to write normally.
            std::optional<test::FullDisk> sizeLimit;
            if (failure == QLatin1String("size-limit"))
                sizeLimit.emplace();
            if (QStringList{QStringLiteral("read-only"), QStringLiteral("missing"), QStringLiteral("unreadable"),
                            QStringLiteral("empty")}
                    .contains(failure)) {
                // A single source is enough here: the title names the file that failed, and
                // "a.pdf" is the one expected in it.
                QList<QUrl> urls = sources({QStringLiteral("a.pdf")});
                // Removing the file and taking all its permissions away are kept apart, because
                // the user is told a different reason for each.
                if (failure == QLatin1String("missing"))
                    QVERIFY(QFile::remove(urls[0].toLocalFile()));
                else if (failure == QLatin1String("unreadable"))
                    QVERIFY(QFile::setPermissions(urls[0].toLocalFile(), {}));
                else if (failure == QLatin1String("empty"))
                    urls.clear();
                m_destination->folder =
                    failure == QLatin1String("read-only") ? readOnlyFolder() : path(QStringLiteral("out"));
                presenter.save(ClipSaveFileItem{urls, QStringLiteral("Report")}, outcomes.recorder());
            } else {
                presenter.save(data, outcomes.recorder());
            }
            QVERIFY(outcomes.waitForCalls(1));
        }
        // Saving and cancelling both report no error, so the absence of the window is what the
        // next check adds for these rows.
        QCOMPARE(describe(outcomes.errors.constFirst()), expected.isEmpty() ? QStringLiteral("no error") : expected);
        QVERIFY(!studio.isVisible());
        if (expected.isEmpty()) {
            QCOMPARE(presenter.failureWindow(), nullptr);
            return;
        }

        // A QPointer turns null when the box is deleted, which the end of the test uses to see
        // that closing really removed it.
        QPointer<QMessageBox> window = presenter.failureWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->text(), title);
        QCOMPARE(window->informativeText(), reason);
        // One of the studio's windows, so the studio's rules for them apply.
        QCOMPARE(window->windowHandle()->transientParent(), studio.windowHandle());
        QVERIFY(window->windowModality() == Qt::NonModal);
        // The texts hold file and folder names, so this checks that the box grew enough to show
        // them uncut.
        QCOMPARE(cutLabels(*window), QStringList());
        QVERIFY(!test::saveRendering(*window, QStringLiteral("save-failed-") + failure).isEmpty());

        // Still there later, and a second failure shows in the same window.
        m_destination->file = path(QStringLiteral("missing folder/Clip.txt"));
        Outcomes again;
        // Same presenter, different reason: this folder was not created, so the open box must take
        // over the new text instead of a second one appearing.
        presenter.save(data, again.recorder());
        QVERIFY(again.waitForCalls(1));
        QCOMPARE(presenter.failureWindow(), window.data());
        QVERIFY(window->isVisible());
        QCOMPARE(window->text(), QStringLiteral("\u201CClip.txt\u201D could not be saved."));
        // The failing writer throws before it looks at the folder, so its reason stays the general
        // one. In the other rows the missing folder is recognised and named.
        QCOMPARE(window->informativeText(),
                 failure == QLatin1String("writer")
                     ? QStringLiteral("It could not be written to the folder \u201Cmissing folder\u201D.")
                     : QStringLiteral("The folder \u201Cmissing folder\u201D no longer exists."));

        // Only the user closes it.
        window->button(QMessageBox::Ok)->click();
        // Deletion may be left to the event loop, so the check is repeated for a while instead of
        // being made once.
        QTRY_VERIFY(!window);
        QCOMPARE(presenter.failureWindow(), nullptr);
    }

    void cancelledSaveWritesNothing_data()
    {
        QTest::addColumn<bool>("files");
        QTest::newRow("data") << false;
        QTest::newRow("files") << true;
    }

    void cancelledSaveWritesNothing()
    {
        QFETCH(bool, files);
        Outcomes outcomes;
        int cancelled = 0;
        // Checks the order as well as the call: when the cancellation is reported, `done` must not
        // have been called yet.
        const auto calledOff = [&cancelled, &outcomes] {
            QCOMPARE(outcomes.errors.size(), 0);
            ++cancelled;
        };
        if (files)
            m_presenter->save(ClipSaveFileItem{sources({QStringLiteral("a.pdf")}), QStringLiteral("Report")},
                              outcomes.recorder(), calledOff);
        else
            m_presenter->save(ClipSaveDataItem{"bytes", QStringLiteral("Clip.txt"), QStringLiteral("txt")},
                              outcomes.recorder(), calledOff);
        // Told before the save returns, so its caller can put back what it changed for the dialog.
        QCOMPARE(cancelled, 1);
        QVERIFY(outcomes.waitForCalls(1));
        QCOMPARE(describe(outcomes.errors.constFirst()), QStringLiteral("no error"));
        // One question in total: a dismissed dialog is not asked again.
        QCOMPARE(m_destination->questions, 1);
        // Null means that the writer was not called on any thread.
        QCOMPARE(m_writer->calledOn.load(), nullptr);
        QCOMPARE(entries(path(QStringLiteral("out"))), QStringList());
    }

    void dataIsWrittenWhereTheUserChose()
    {
        // Differs from the suggested "../x.txt" on purpose: the chosen path is used as it is, and
        // the suggested name plays no part in where the data goes.
        const QString file = path(QStringLiteral("out/chosen name.txt"));
        QVERIFY(writeFile(file, "older content"));
        m_destination->file = file;
        Outcomes outcomes;
        bool cancelled = false;
        m_presenter->save(ClipSaveDataItem{"new bytes", QStringLiteral("../x.txt"), QStringLiteral("txt")},
                          outcomes.recorder(), [&cancelled] { cancelled = true; });
        QVERIFY(outcomes.waitForCalls(1));
        QVERIFY(!cancelled);
        QCOMPARE(describe(outcomes.errors.constFirst()), QStringLiteral("no error"));
        QCOMPARE(contentOf(file), QByteArray("new bytes"));
        // One entry in the folder shows that replacing the older file left no temporary file
        // beside it.
        QCOMPARE(entries(path(QStringLiteral("out"))), QStringList{QStringLiteral("chosen name.txt")});
        // The write must happen away from the thread that runs the user interface.
        QVERIFY(m_writer->calledOn.load() != QThread::currentThread());
    }

    // An empty `before` means that the chosen file does not exist yet; otherwise it is the content
    // that must survive.
    void aFullDiskFailsTheSaveAndKeepsTheChosenFile_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("before");
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::red);
        QTest::newRow("data, a new file") << QByteArray("clip text") << QStringLiteral("txt") << QByteArray();
        QTest::newRow("data over a file the user chose")
            << QByteArray("clip text") << QStringLiteral("txt") << QByteArray("the user's own text");
        // The older content is a valid smaller image, so both sides are real binary data that
        // differ.
        QTest::newRow("image over a file the user chose")
            << test::encodedImage(image) << QStringLiteral("png") << test::encodedImage(image.scaled(8, 8));
    }

    void aFullDiskFailsTheSaveAndKeepsTheChosenFile()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, extension);
        QFETCH(QByteArray, before);
        const QString name = QStringLiteral("Clip.") + extension;
        const QString file = path(QStringLiteral("out/") + name);
        // Written before the limit is in force, or the preparation itself would fail.
        if (!before.isEmpty())
            QVERIFY(writeFile(file, before));
        m_destination->file = file;
        Outcomes outcomes;
        {
            // Lives only until the outcome has arrived, so that the checks below run under normal
            // conditions.
            const test::FullDisk full;
            m_presenter->saveData({data, name, extension}, outcomes.recorder());
            QVERIFY(outcomes.waitForCalls(1));
        }
        QCOMPARE(describe(outcomes.errors.constFirst()), test::platformFailed("save-write-data"));
        // Neither a partial new file nor a temporary one may remain; only a file that was there
        // before is still listed.
        QCOMPARE(entries(path(QStringLiteral("out"))), before.isEmpty() ? QStringList() : QStringList{name});
        if (!before.isEmpty())
            QCOMPARE(contentOf(file), before);
    }

    void quittingStopsALongCopyAndLeavesNothing()
    {
        // A source that goes on and on, as a file of gigabytes would: each read gives
        // 64 KiB a little later, for as long as it is asked.
        ClipSaveFileCalls calls = ClipSaveFileCalls::system();
        // Ignores the descriptor and does not report an end of file, so the copy can end only by
        // being stopped.
        calls.read = [](int, void* bytes, std::size_t size) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Caps each read at 64 KiB. With at least 10 ms per read that is at most 100 reads or
            // 6.25 MiB a second, so the few seconds of this test do not write much to the disk.
            const std::size_t given = std::min<std::size_t>(size, 64 * 1024);
            std::memset(bytes, 'x', given);
            return long(given);
        };
        auto writer = std::make_shared<HookedSaveWriter>(std::move(calls));
        auto presenter = std::make_unique<ClipSavePresenter>(m_destination, writer);
        const QList<QUrl> source = sources({QStringLiteral("huge.bin")});
        const QString folder = path(QStringLiteral("out"));
        m_destination->folder = folder;
        Outcomes outcomes;
        presenter->saveFiles({source, QStringLiteral("Huge")}, outcomes.recorder());
        // Held in its copy: the partial file is there.
        QTRY_VERIFY_WITH_TIMEOUT(!entries(folder).isEmpty(), 5000);

        QElapsedTimer quitting;
        quitting.start();
        // Destroying the presenter is what quitting comes down to here. The checks after it do not
        // wait, so the copy must have stopped and its partial file must be gone by the time the
        // destructor returns.
        presenter.reset();
        const qint64 took = quitting.elapsed();
        // Prints the measured milliseconds when the limit of 2 s is missed.
        QVERIFY2(took < 2000, qPrintable(QString::number(took)));
        QCOMPARE(entries(folder), QStringList());
        // A save that was broken off by quitting reports to no one, neither as failed nor as done.
        QVERIFY(outcomes.errors.isEmpty());
    }

    void quittingDuringAHeldOpenDoesNotWaitForIt()
    {
        const QList<QUrl> source = sources({QStringLiteral("far.pdf")});
        auto held = std::make_shared<HeldOpen>();
        // Set before the save starts, because the replaced `open` compares against it from another
        // thread.
        held->path = source.constFirst().toLocalFile();
        // The table receives a share in `held` itself, so the blocked open does not depend on this
        // function's locals.
        auto writer = std::make_shared<HookedSaveWriter>(held->calls(held));
        auto presenter = std::make_unique<ClipSavePresenter>(m_destination, writer);
        const QString folder = path(QStringLiteral("out"));
        m_destination->folder = folder;
        Outcomes outcomes;
        presenter->saveFiles({source, QStringLiteral("Report")}, outcomes.recorder());
        // Returns once the job is inside the held open. Without this the presenter could be
        // destroyed before the open began, and the test would prove nothing.
        QVERIFY(held->entered.tryAcquire(1, 10000));

        presenter.reset();
        // Back while the open is still held.
        QVERIFY(!held->returned);

        // Once let go, the job ends on its own and leaves nothing, and tells no one.
        held->release.release();
        // A use count of 1 means that only this test still holds the writer: the job has dropped
        // its share and finished.
        QTRY_VERIFY_WITH_TIMEOUT(held->returned && writer.use_count() == 1, 10000);
        QCOMPARE(entries(folder), QStringList());
        // Delivers anything the job may have queued to this thread, so that the empty list below
        // is not merely early.
        QCoreApplication::processEvents();
        QVERIFY(outcomes.errors.isEmpty());
    }

    void aFailingSyncOrCloseFailsTheSaveAndKeepsTheChosenFile_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("files");
        QTest::addColumn<QByteArray>("before");
        // Two failing calls with three cases each give six rows. Copied files get free names of
        // their own, so only the data cases have an older file to protect.
        for (const char* failing : {"sync", "close"}) {
            const QString call = QString::fromLatin1(failing);
            QTest::addRow("%s fails, data as a new file", failing) << call << false << QByteArray();
            QTest::addRow("%s fails, data over a file the user chose", failing)
                << call << false << QByteArray("the user's own text");
            QTest::addRow("%s fails, a file copied", failing) << call << true << QByteArray();
        }
    }

    void aFailingSyncOrCloseFailsTheSaveAndKeepsTheChosenFile()
    {
        QFETCH(QString, failing);
        QFETCH(bool, files);
        QFETCH(QByteArray, before);
        ClipSaveFileCalls calls = ClipSaveFileCalls::system();
        if (failing == QLatin1String("sync")) {
            // The replacement skips the real sync and only reports the failure, which is all the
            // writer can see of it.
            calls.fsync = [](int) {
                errno = EIO;
                return -1;
            };
        } else {
            // Closed all the same, as the system does when close reports a late error.
            calls.close = [close = calls.close](int fd) {
                close(fd);
                // Set after the real close, which could change errno itself.
                errno = EIO;
                return -1;
            };
        }
        ClipSavePresenter presenter(m_destination, std::make_shared<FileManagerClipSaveWriter>(std::move(calls)));
        const QString folder = path(QStringLiteral("out"));
        const QString file = QDir(folder).filePath(QStringLiteral("Clip.txt"));
        if (!before.isEmpty())
            QVERIFY(writeFile(file, before));
        // Both answers are prepared; `files` decides which of the two the save asks for.
        m_destination->file = file;
        m_destination->folder = folder;

        Outcomes outcomes;
        if (files)
            presenter.saveFiles({sources({QStringLiteral("a.txt")}), QStringLiteral("Report")}, outcomes.recorder());
        else
            presenter.saveData({"clip text", QStringLiteral("Clip.txt"), QStringLiteral("txt")}, outcomes.recorder());
        QVERIFY(outcomes.waitForCalls(1));

        // A copy and a data write fail with different operation names, though the same system call
        // was at fault.
        QCOMPARE(describe(outcomes.errors.constFirst()),
                 test::platformFailed(files ? "save-copy-file" : "save-write-data"));
        // Sync and close come after the bytes are written, so a complete-looking new file may
        // exist at that point. It still has to be gone, and an older file must not have been
        // replaced.
        QCOMPARE(entries(folder), before.isEmpty() ? QStringList() : QStringList{QStringLiteral("Clip.txt")});
        if (!before.isEmpty())
            QCOMPARE(contentOf(file), before);
    }

    void dataIntoAReadOnlyFolderLeavesNothing()
    {
        const QString folder = readOnlyFolder();
        m_destination->file = QDir(folder).filePath(QStringLiteral("Clip.txt"));
        Outcomes outcomes;
        m_presenter->saveData({"bytes", QStringLiteral("Clip.txt"), QStringLiteral("txt")}, outcomes.recorder());
        QVERIFY(outcomes.waitForCalls(1));
        QCOMPARE(describe(outcomes.errors.constFirst()), test::platformFailed("save-write-data"));
        // The folder can be listed without write permission, so this also shows that no temporary
        // file got in.
        QCOMPARE(entries(folder), QStringList());
    }

    void heldJobKeepsTheEventLoopTurningAndShowsProgress()
    {
        // Kept in a variable because the test needs its semaphores and its counter after the
        // presenter has taken it.
        auto writer = std::make_shared<HeldWriter>();
        ClipSavePresenter presenter(m_destination, writer);
        m_destination->folder = path(QStringLiteral("out"));
        Outcomes outcomes;
        // -1 stands for "not called", as 0 would be a real count.
        int finishedWhenDone = -1;
        presenter.saveFiles({sources({QStringLiteral("a.pdf"), QStringLiteral("b.pdf")}), QStringLiteral("Report")},
                            [&](const std::optional<PrivacySafeError>& error) {
                                // Sampled inside the callback: reading it after the wait could
                                // hide a `done` that came before the last copy.
                                finishedWhenDone = writer->finished.load();
                                outcomes.recorder()(error);
                            });
        Outcomes second;
        // Started while the first save is still in progress; it has to finish as well, with its
        // own single outcome.
        presenter.saveData({"later", QStringLiteral("Clip.txt"), QStringLiteral("txt")}, second.recorder());

        // Looks at the permits without taking one and keeps the event loop turning. A blocking
        // acquire here would stop the very loop under test.
        QVERIFY(QTest::qWaitFor([&] { return writer->inCopy.available() > 0; }, 5000));
        // The first copy is held: timers still fire here, and past the delay the window shows.
        // It stays held until released below, so the ticks are waited for, not counted
        // against the delay: on a busy machine a timer fires fewer times in it.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(50);
        QTRY_VERIFY_WITH_TIMEOUT(presenter.progressWindow() != nullptr, 5000);
        // Five ticks of 50 ms need about 250 ms of a turning loop while the copy is blocked.
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 5000);
        QVERIFY(presenter.progressWindow()->isVisible());
        auto* window = qobject_cast<ClipSaveProgressWindow*>(presenter.progressWindow());
        // Both copies are still to come: the first is held before its real copy begins.
        QCOMPARE(window->statusText(), QStringLiteral("0 of 2 files saved"));
        auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
        QVERIFY(test::showsWholeText(*status));
        QVERIFY(!test::saveRendering(*window, QStringLiteral("save-progress")).isEmpty());
        QVERIFY(outcomes.errors.isEmpty());

        // One permit for each of the two files. They can be given together, since the second copy
        // simply finds its permit waiting; the data save needs none.
        writer->release.release(2);
        QVERIFY(outcomes.waitForCalls(1));
        QVERIFY(second.waitForCalls(1));
        // Leaves time for a wrong second call to arrive, which the size checks below would then
        // catch.
        QTest::qWait(100);
        QCOMPARE(outcomes.errors.size(), 1);
        QCOMPARE(describe(outcomes.errors.constFirst()), QStringLiteral("no error"));
        // Callers may touch widgets from `done`, so it must arrive on the thread that started the
        // save.
        QCOMPARE(outcomes.threads.constFirst(), QThread::currentThread());
        QCOMPARE(finishedWhenDone, 2);
        QCOMPARE(second.errors.size(), 1);
        QCOMPARE(presenter.progressWindow(), nullptr);
    }

    void contentTypesForExtensions_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("type");
        QTest::newRow("pdf") << QStringLiteral("pdf") << QStringLiteral("application/pdf");
        QTest::newRow("png") << QStringLiteral("png") << QStringLiteral("image/png");
        // An extension unknown to the MIME database, and likewise an empty one, falls back to the
        // general binary type, so the result is never an empty list in these rows.
        QTest::newRow("unknown") << QStringLiteral("zzqqxv") << QStringLiteral("application/octet-stream");
        QTest::newRow("none") << QString() << QStringLiteral("application/octet-stream");
    }

    void contentTypesForExtensions()
    {
        QFETCH(QString, extension);
        QFETCH(QString, type);
        const QList<QMimeType> types = saveContentTypes(extension);
        QCOMPARE(types.size(), 1);
        QCOMPARE(types.constFirst().name(), type);
    }

    void saveDialogAsksWithItsTitleFilterAndSafeName()
    {
        const QString folder = path(QStringLiteral("out"));
        QString title;
        QString accept;
        QStringList filters;
        QString proposed;
        bool toolkitDialog = false;
        // chooseSaveURL blocks in the dialog's own event loop. The timer is armed first and fires
        // inside that loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            toolkitDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
            title = dialog->windowTitle();
            accept = dialog->labelText(QFileDialog::Accept);
            filters = dialog->nameFilters();
            // Comes before the selection is read, so that the proposed name is resolved inside the
            // test folder.
            dialog->setDirectory(folder);
            proposed = dialog->selectedFiles().value(0);
            // Called by name through the meta-object, because accept() is protected in
            // QFileDialog.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const std::optional<QString> chosen = DialogClipSaveDestinationPresenter().chooseSaveURL(
            {"bytes", QStringLiteral("../../Report\u0001.pdf"), QStringLiteral("pdf")});
        QVERIFY(toolkitDialog);
        QCOMPARE(title, QStringLiteral("Save Clip As..."));
        QCOMPARE(accept, QStringLiteral("Save"));
        QCOMPARE(filters.size(), 1);
        // Only the pattern is checked, as the description in front of it comes from the system's
        // MIME data.
        QVERIFY2(filters.constFirst().contains(QLatin1String("*.pdf")), qPrintable(filters.constFirst()));
        QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("Report.pdf"));
        QCOMPARE(chosen, std::optional(QDir(folder).filePath(QStringLiteral("Report.pdf"))));
    }

    void dialogsOpenInTheHomeFolder_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("Save Clip As...") << false;
        QTest::newRow("Choose Save Folder") << true;
    }

    void dialogsOpenInTheHomeFolder()
    {
        QFETCH(bool, folder);
        // Started elsewhere than home, as from a source tree.
        QTemporaryDir home;
        // A working folder other than home, so that a dialog opening in the current folder gives a
        // different path and fails the test.
        QTemporaryDir startedIn;
        const QByteArray homeBefore = qgetenv("HOME");
        const QString folderBefore = QDir::currentPath();
        // Qt takes the home folder on Unix from this variable, so changing it redirects the dialog
        // without touching the real home.
        qputenv("HOME", QFile::encodeName(home.path()));
        QVERIFY(QDir::setCurrent(startedIn.path()));
        QString opened;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Canonical on both sides of the comparison, since the temporary folder may itself be
            // reached through a link.
            opened = dialog->directory().canonicalPath();
            dialog->reject();
        });
        if (folder)
            DialogClipSaveDestinationPresenter().chooseFolder({{}, QStringLiteral("Report")});
        else
            DialogClipSaveDestinationPresenter().chooseSaveURL(
                {"bytes", QStringLiteral("Report.txt"), QStringLiteral("txt")});
        // Put back before the comparison: a failing QCOMPARE returns at once and would leave the
        // changed environment to later tests. The working folder also has to be left before
        // `startedIn` is deleted.
        qputenv("HOME", homeBefore);
        QVERIFY(QDir::setCurrent(folderBefore));
        QCOMPARE(opened, QDir(home.path()).canonicalPath());
    }

    // The toolkit's dialog writes the folders it visited into its own settings file as it goes:
    // under the usual umask that file, naming where the user saves, stays the user's alone.
    void theDialogsOwnStateStaysPrivate_data()
    {
        QTest::addColumn<bool>("folder");
        // The mode of a state file another application of the toolkit left; -1 for none.
        QTest::addColumn<int>("before");
        QTest::newRow("Save Clip As..., no state yet") << false << -1;
        QTest::newRow("Choose Save Folder, no state yet") << true << -1;
        QTest::newRow("Save Clip As..., state open to others") << false << 0644;
    }

    void theDialogsOwnStateStaysPrivate()
    {
        QFETCH(bool, folder);
        QFETCH(int, before);
        // Built only to learn where the toolkit keeps its shared settings file for this user.
        const QString state = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        // Each row starts from a known state, whatever earlier dialogs in this run have written.
        QFile::remove(state);
        if (before >= 0) {
            QVERIFY(QDir().mkpath(QFileInfo(state).path()));
            QFile file(state);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // An empty section is enough to make it a valid settings file.
            file.write("[General]\n");
            file.close();
            // Set explicitly after creation, since the mode of a newly created file depends on the
            // current umask.
            QCOMPARE(::chmod(QFile::encodeName(state).constData(), mode_t(before)), 0);
        }
        const QString chosen = path(QStringLiteral("chosen"));
        QVERIFY(QDir().mkpath(chosen));
        // Under 022 a file created in the ordinary way gets 0666 less 022, that is 0644. A result
        // of 0600 therefore cannot come from the umask. The mask belongs to the whole process, so
        // it is restored after the dialog.
        const mode_t umaskBefore = ::umask(022);
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setDirectory(chosen);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        if (folder)
            DialogClipSaveDestinationPresenter().chooseFolder({{}, QStringLiteral("Report")});
        else
            DialogClipSaveDestinationPresenter().chooseSaveURL(
                {"bytes", QStringLiteral("Report.txt"), QStringLiteral("txt")});
        ::umask(umaskBefore);

        QFile written(state);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Proves that the dialog did write its state in this run; otherwise the mode below could
        // belong to a file nobody touched.
        QVERIFY(written.readAll().contains(QUrl::fromLocalFile(chosen).toEncoded()));
        // Holds for a new file and for one that was 0644 before: existing permissions are
        // tightened, too.
        QCOMPARE(test::fileMode(state), 0600);
    }

    void folderDialogCancelledChoosesNothing()
    {
        QString title;
        // Starts with a value other than the expected one, so the check fails if the timer did not
        // reach the dialog.
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        bool toolkitDialog = false;
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            toolkitDialog = dialog->testOption(QFileDialog::DontUseNativeDialog);
            title = dialog->windowTitle();
            mode = dialog->fileMode();
            dialog->reject();
        });
        // The call returns only after the timer has rejected the dialog, so the captured values
        // are filled in by the time they are compared.
        QCOMPARE(DialogClipSaveDestinationPresenter().chooseFolder({{}, QStringLiteral("Report")}), std::nullopt);
        QVERIFY(toolkitDialog);
        QCOMPARE(title, QStringLiteral("Choose Save Folder"));
        QCOMPARE(mode, QFileDialog::Directory);
    }
};

// Supplies main() with the application object the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestClipSavePresenter)
#include "TestClipSavePresenter.moc"
