#include "shell/ClipboardStudioPanel.h"
#include "shell/StudioCommandMenu.h"

#include "diagnostics/PrivacyLogger.h"
#include "presentation/DisabledSoftwareUpdateController.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

using namespace tovarine;

// The README's key table is read by people choosing what to press: it must name
// exactly the keys the studio's command menu has, each with the command it runs.
class TestReadmeKeys final : public QObject {
    Q_OBJECT

private:
    using KeyTable = QMap<QString, QString>; // key in portable text -> command title

    static void collect(const QMenu& menu, KeyTable& table)
    {
        for (QAction* action : menu.actions()) {
            if (action->menu())
                collect(*action->menu(), table);
            else if (!action->shortcut().isEmpty())
                table.insert(action->shortcut().toString(QKeySequence::PortableText), action->text());
        }
    }

    // Rows of the table between the markers: "| `Ctrl+O` | Open Clip | ... |".
    static KeyTable readmeTable(QString* error)
    {
        QFile file(QStringLiteral(TOVARINE_README));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = file.errorString();
            return {};
        }
        const QString text = QString::fromUtf8(file.readAll());
        const qsizetype begin = text.indexOf(QStringLiteral("<!-- studio-keys:begin -->"));
        const qsizetype end = text.indexOf(QStringLiteral("<!-- studio-keys:end -->"));
        if (begin < 0 || end < begin) {
            *error = QStringLiteral("no studio-keys markers");
            return {};
        }
        KeyTable table;
        static const QRegularExpression row(QStringLiteral(R"(^\|\s*`([^`]+)`\s*\|\s*([^|]+?)\s*\|)"),
                                            QRegularExpression::MultilineOption);
        auto rows = row.globalMatch(text.mid(begin, end - begin));
        while (rows.hasNext()) {
            const auto match = rows.next();
            const QKeySequence key = QKeySequence::fromString(match.captured(1), QKeySequence::PortableText);
            if (key.isEmpty()) {
                *error = QStringLiteral("unreadable key ") + match.captured(1);
                return {};
            }
            // A second row for a key would hide the first from the comparison.
            const QString portable = key.toString(QKeySequence::PortableText);
            if (table.contains(portable)) {
                *error = QStringLiteral("the table names `%1` twice").arg(portable);
                return {};
            }
            table.insert(portable, match.captured(2));
        }
        return table;
    }

private Q_SLOTS:
    void theTableNamesExactlyTheMenusKeys()
    {
        ClipboardStudioPanel panel{PrivacyLogger::noop()};
        StudioCommandMenu menu(panel, [] { return StudioCommandRuntime{}; });
        KeyTable fromMenu;
        collect(*menu.menu(), fromMenu);
        QVERIFY(fromMenu.size() > 10);

        QString error;
        const KeyTable fromReadme = readmeTable(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        for (auto it = fromMenu.cbegin(); it != fromMenu.cend(); ++it)
            QVERIFY2(fromReadme.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("README misses `%1` | %2").arg(it.key(), it.value())));
        for (auto it = fromReadme.cbegin(); it != fromReadme.cend(); ++it)
            QVERIFY2(fromMenu.contains(it.key()),
                     qPrintable(QStringLiteral("README names `%1`, which the menu does not have").arg(it.key())));
    }

    // What the README says a build from the repository shows for an update check is
    // what it shows: the command by its menu title and the status sentence word for word.
    void theUpdateSentenceQuotesWhatIsShown()
    {
        ClipboardStudioPanel panel{PrivacyLogger::noop()};
        StudioCommandMenu menu(panel, [] { return StudioCommandRuntime{}; });
        QStringList titles;
        for (const QAction* action : menu.menu()->actions())
            titles.append(action->text());
        const QString command = QStringLiteral("Check for Updates...");
        QVERIFY(titles.contains(command));

        QFile file(QStringLiteral(TOVARINE_README));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const qsizetype sentence = text.indexOf(QStringLiteral("It does not update itself"));
        QVERIFY(sentence >= 0);
        const QString line = text.mid(sentence, text.indexOf(QLatin1Char('\n'), sentence) - sentence);
        QVERIFY2(line.contains(QLatin1Char('"') + command + QLatin1Char('"')), qPrintable(line));
        QVERIFY2(line.contains(DisabledSoftwareUpdateController::unavailableInThisLaunchText()), qPrintable(line));
    }
};

QTEST_MAIN(TestReadmeKeys)
#include "TestReadmeKeys.moc"
