target_sources(TovarineCore PRIVATE
    storage/SQLiteValue.cpp
    storage/SQLiteConnection.cpp
    storage/SQLiteDatabase.cpp
    storage/SQLiteMigrationRunner.cpp
    storage/SQLiteSchema.cpp
    storage/ClipRows.cpp
    storage/SQLiteClipRepository.cpp
    storage/SQLiteUserCategories.cpp
    storage/SQLiteSearchRepository.cpp
    storage/SQLiteAppExclusionRepository.cpp
    storage/Crypto.cpp
    storage/ProtectedStoreCrypto.cpp
    storage/KeychainKeyStores.cpp
    storage/PayloadEncryption.cpp
)
