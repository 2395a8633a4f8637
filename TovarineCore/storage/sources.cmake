target_sources(TovarineCore PRIVATE
    storage/Crypto.cpp
)
