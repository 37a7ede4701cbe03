#pragma once

// Why a store could not keep a write, as the page is told it: a game that hears "the disk is
// full" can ask its player to make room, where a bare failure reads as a fault of the game.

namespace ostrel {

enum class StorageFailure {
    None,
    DiskFull,
    // The file-size limit of the process (RLIMIT_FSIZE) stopped the file growing.
    FileTooLarge,
    ReadOnly,
    // Another program holds the store's lock for longer than a write waits.
    Locked,
    // The store's file is damaged where the write had to read, and no copy of what still reads
    // of it could be put in its place now.
    Damaged,
    Unwritable,
};

// Whether an SQLite result says the file itself is damaged (malformed, or no database at all),
// as against held, full or read-only.
bool isDamage(int sqliteCode);

// "the disk is full", ...; empty for None.
const char* storageFailureText(StorageFailure failure);
// What a failed file operation's error number means for the page.
StorageFailure systemFailure(int errorNumber);

} // namespace ostrel
