target_sources(TovarineCore PRIVATE
    storage/Crypto.cpp
    storage/ProtectedStoreCrypto.cpp
    storage/KeychainKeyStores.cpp
    storage/PayloadEncryption.cpp
)
