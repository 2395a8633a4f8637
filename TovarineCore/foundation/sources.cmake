target_sources(TovarineCore PRIVATE
    foundation/Error.cpp
    foundation/PrivacySafeError.cpp
    foundation/TextRedaction.cpp
    foundation/Date.cpp
    foundation/JsonCoding.cpp
    foundation/CallStack.cpp
)
