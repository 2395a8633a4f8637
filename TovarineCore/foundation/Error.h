#pragma once

#include <QString>

#include <exception>
#include <memory>

namespace tovarine {

/// What the logger and error summaries know of any failure: a domain, an integer
/// code, a localized description and an optional underlying error. Wrappers of
/// foreign libraries throw `PlatformError`; services throw `PrivacySafeError`.
class Error : public std::exception {
public:
    ~Error() override = default;

    /// Module-qualified type name, e.g. "TovarineCore.PrivacySafeError".
    virtual QString typeName() const = 0;
    virtual QString domain() const = 0;
    virtual qint64 code() const = 0;
    virtual QString localizedDescription() const = 0;
    /// The error's textual description (what the logger summarizes).
    virtual QString description() const = 0;
    virtual std::shared_ptr<const Error> underlyingError() const { return nullptr; }

    const char* what() const noexcept override;

protected:
    Error() = default;
    Error(const Error&) = default;
    Error& operator=(const Error&) = default;

private:
    mutable QByteArray m_what;
};

/// A foreign failure (SQLite, OpenSSL, the file system, a decoder), reduced to
/// the facts an error object carries.
class PlatformError final : public Error {
public:
    PlatformError(QString domain, qint64 code, QString localizedDescription,
                  std::shared_ptr<const Error> underlying = nullptr);

    QString typeName() const override { return QStringLiteral("TovarineCore.PlatformError"); }
    QString domain() const override { return m_domain; }
    qint64 code() const override { return m_code; }
    QString localizedDescription() const override { return m_localizedDescription; }
    QString description() const override;
    std::shared_ptr<const Error> underlyingError() const override { return m_underlying; }

private:
    QString m_domain;
    qint64 m_code;
    QString m_localizedDescription;
    std::shared_ptr<const Error> m_underlying;
};

/// The facts of any exception: an `Error` gives its own, any other
/// `std::exception` its demangled type name as domain, code 0 and `what()`.
struct ErrorFacts {
    QString typeName;
    QString domain;
    qint64 code = 0;
    QString localizedDescription;
    QString description;
    std::shared_ptr<const Error> underlying;
};

ErrorFacts errorFacts(const std::exception& error);

} // namespace tovarine
