target_sources(TovarineCore PRIVATE
    model/Date.cpp
    model/JsonCoding.cpp
    model/TextRules.cpp
    model/ClipKind.cpp
    model/ClipMetadata.cpp
    model/UserClipCategory.cpp
    model/GroupedClip.cpp
    model/FileListPayload.cpp
    model/TextExpansionPreferences.cpp
    model/ExpansionShortcut.cpp
    model/KeyboardShortcut.cpp
    model/QtKeyCodes.cpp
    model/AppExclusion.cpp
    model/SecureBytes.cpp
    model/ProtectedStore.cpp
    model/PayloadStorageDescriptor.cpp
)
