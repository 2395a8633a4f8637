target_sources(TovarineCore PRIVATE
    model/Date.cpp
    model/JsonCoding.cpp
)
