#include "runtime/web/storage/StorageFailure.h"

#include "runtime/web/storage/SqliteStatement.h"

#include <cerrno>

namespace ostrel {

const char* storageFailureText(StorageFailure failure)
{
    switch (failure) {
    case StorageFailure::None:
        return "";
    case StorageFailure::DiskFull:
        return "the disk is full";
    case StorageFailure::FileTooLarge:
        return "the file size limit was reached";
    case StorageFailure::ReadOnly:
        return "the disk is read-only";
    case StorageFailure::Locked:
        return "another program holds the store";
    case StorageFailure::Unwritable:
        break;
    }
    return "the store could not be written";
}

bool isDamage(int sqliteCode)
{
    int primary = sqliteCode & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

StorageFailure sqliteFailure(sqlite3* db, int code)
{
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return StorageFailure::None;
    case SQLITE_FULL:
        // SQLite reports a write that the file-size limit stopped as a full disk too.
        return db && sqlite3_system_errno(db) == EFBIG ? StorageFailure::FileTooLarge : StorageFailure::DiskFull;
    case SQLITE_READONLY:
        return StorageFailure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StorageFailure::Locked;
    default:
        break;
    }
    return systemFailure(db ? sqlite3_system_errno(db) : 0);
}

StorageFailure systemFailure(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return StorageFailure::DiskFull;
    case EFBIG:
        return StorageFailure::FileTooLarge;
    case EROFS:
        return StorageFailure::ReadOnly;
    default:
        return StorageFailure::Unwritable;
    }
}

} // namespace ostrel
