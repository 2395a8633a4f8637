target_sources(TovarineCore PRIVATE
    main/MainClipboardViewStates.cpp
    main/NoopMainServices.cpp
)
