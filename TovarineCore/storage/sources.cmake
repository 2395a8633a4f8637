target_sources(TovarineCore PRIVATE
    storage/SQLiteValue.cpp
    storage/SQLiteConnection.cpp
    storage/SQLiteDatabase.cpp
    storage/SQLiteMigrationRunner.cpp
    storage/SQLiteSchema.cpp
    storage/Crypto.cpp
    storage/ProtectedStoreCrypto.cpp
    storage/KeychainKeyStores.cpp
    storage/PayloadEncryption.cpp
    storage/PrivateFiles.cpp
    storage/ExternalPayloadFiles.cpp
    storage/ProtectedStoreBootstrap.cpp
    storage/ProtectedStoreMetadataRepository.cpp
)
