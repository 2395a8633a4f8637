/*
 * Gives any exception a common set of facts for logging. The project's own errors report theirs
 * through virtual methods, while foreign exceptions are described by their runtime type name and
 * what().
 */
#include "foundation/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace tovarine {

const char* Error::what() const noexcept
{
    try {
        // The bytes are kept in a member because the returned pointer must outlive this call; the
        // next what() replaces them. Building them can throw, which would end the process in a
        // noexcept function, hence the fixed fallback.
        m_what = description().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "error";
    }
}

PlatformError::PlatformError(QString domain, qint64 code, QString localizedDescription,
                             std::shared_ptr<const Error> underlying)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_localizedDescription(std::move(localizedDescription))
    , m_underlying(std::move(underlying))
{
}

QString PlatformError::description() const
{
    return QStringLiteral("%1 (%2): %3").arg(m_domain).arg(m_code).arg(m_localizedDescription);
}

namespace {

QString demangledName(const std::type_info& type)
{
    int status = 0;
    // The demangler allocates with malloc, so the deleter must be free.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
}

} // namespace

ErrorFacts errorFacts(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error)) {
        return {own->typeName(),    own->domain(),         own->code(), own->localizedDescription(),
                own->description(), own->underlyingError()};
    }
    const QString type = demangledName(typeid(error));
    const QString text = QString::fromUtf8(error.what());
    return {type, type, 0, text, text, nullptr};
}

} // namespace tovarine
