target_sources(TovarineCore PRIVATE
    model/Date.cpp
    model/JsonCoding.cpp
    model/StoragePreferences.cpp
    model/AppearanceMode.cpp
    model/BackupPreferences.cpp
    model/BackupArchive.cpp
)
