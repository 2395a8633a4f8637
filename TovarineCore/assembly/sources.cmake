target_sources(TovarineCore PRIVATE
    assembly/AppContainer.cpp
    assembly/TextExpansionMonitorWiring.cpp
)
