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
    case StorageFailure::Damaged:
        return "the store is damaged";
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
    // SQLite keeps the system's error number for few of its failures, and keeps it past them: a
    // write that failed at a commit (at the file-size limit, a "disk I/O error") leaves
    // sqlite3_system_errno as it was. The C library's errno holds it right after the failing
    // call, which is when this is called; SqliteStatement::step clears it first, so it is never
    // an older call's.
    int cause = errno;
    if (!cause && db)
        cause = sqlite3_system_errno(db);
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return StorageFailure::None;
    case SQLITE_FULL:
        // SQLite reports a write that the file-size limit stopped as a full disk too.
        return cause == EFBIG ? StorageFailure::FileTooLarge : StorageFailure::DiskFull;
    case SQLITE_READONLY:
        return StorageFailure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StorageFailure::Locked;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return StorageFailure::Damaged;
    default:
        break;
    }
    return systemFailure(cause);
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
