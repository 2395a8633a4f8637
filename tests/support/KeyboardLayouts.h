#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovarine::test {

/// The test display's keyboard with the layouts `layouts` names ("us,de") and the
/// options `options` names ("grp:menu_toggle") while this lives, then the ones it had;
/// nothing changes for no layouts.
class Layouts final {
public:
    explicit Layouts(const QString& layouts, const QString& options = QString())
    {
        if (layouts.isEmpty())
            return;
        QProcess query;
        query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        if (!query.waitForFinished() || query.exitCode() != 0)
            return;
        for (const QByteArray& line : query.readAllStandardOutput().split('\n')) {
            if (line.startsWith("layout:"))
                m_before = QString::fromLatin1(line.mid(7).trimmed());
            else if (line.startsWith("options:"))
                m_optionsBefore = QString::fromLatin1(line.mid(8).trimmed());
        }
        m_set = m_before && set(layouts, options);
    }
    ~Layouts()
    {
        if (m_before)
            set(*m_before, m_optionsBefore);
    }
    Layouts(const Layouts&) = delete;
    Layouts& operator=(const Layouts&) = delete;

    bool set() const { return m_set; }

private:
    static bool set(const QString& layouts, const QString& options)
    {
        // The empty option clears those in place, which would stay otherwise.
        QStringList arguments{QStringLiteral("-layout"), layouts, QStringLiteral("-option"), QString()};
        if (!options.isEmpty())
            arguments << QStringLiteral("-option") << options;
        return QProcess::execute(QStringLiteral("setxkbmap"), arguments) == 0;
    }

    std::optional<QString> m_before;
    QString m_optionsBefore;
    bool m_set = false;
};

} // namespace tovarine::test
