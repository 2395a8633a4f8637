target_sources(TovarineCore PRIVATE
    diagnostics/AppLogEvent.cpp
    diagnostics/PrivacyLogger.cpp
    diagnostics/LogRedaction.cpp
    diagnostics/LogSinks.cpp
    diagnostics/DurableDiagnosticJournal.cpp
    diagnostics/LocalDiagnosticReportBuilder.cpp
)
