target_sources(TovarineCore PRIVATE
    backup/BackupFileOperations.cpp
    backup/BackupFileCopier.cpp
    backup/BackupArchiveFormat.cpp
    backup/StoreSnapshot.cpp
    backup/LocalBackupService.cpp
    backup/BackupRestore.cpp
    backup/BackupRecoveryViewModel.cpp
)
