target_sources(TovarineCore PRIVATE
    diagnostics/Error.cpp
    diagnostics/PrivacySafeError.cpp
    diagnostics/AppLogEvent.cpp
    diagnostics/PrivacyLogger.cpp
    diagnostics/LogRedaction.cpp
    diagnostics/LogSinks.cpp
    diagnostics/DurableDiagnosticJournal.cpp
)
