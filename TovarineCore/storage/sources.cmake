target_sources(TovarineCore PRIVATE
    storage/Crypto.cpp
    storage/KeychainKeyStores.cpp
    storage/PayloadEncryption.cpp
)
