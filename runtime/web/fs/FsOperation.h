#pragma once

// One file operation of the script's fs object. It holds the script's
// callbacks object (protected from collection until the operation is
// destroyed), an error code its run step sets, and the path it works on.
// The run step touches only files and the operation itself, so it may run on
// a worker; the completion calls script and runs on the main thread.

#include "runtime/script/ScriptRef.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class BoundObject;

class FsOperation {
public:
    // What "onError" receives; the mini-game layer turns each into its message.
    enum ErrorCode : std::int32_t {
        kOk = 0,
        kNoSuchFileOrDirectory = 1,
        kFileNotExist = 2,
        kNotADirectory = 3,
        kDirectoryNotEmpty = 4,
        kIllegalOperationOnDirectory = 5,
        kPermissionDenied = 6,
        kFileAlreadyExists = 7,
        kOperationNotPermitted = 8,
        // The file is there but its bytes could not be read whole (a damaged package entry, one
        // past the decompression limits).
        kReadFailed = 9,
        // The write would take the game's files past their storage quota.
        kQuotaExceeded = 10,
        // A write the disk refused, with why: a game can ask its player to make room or to lift
        // the limit, where "permission denied" reads as a fault of the game.
        kDiskFull = 11,
        kFileSizeLimit = 12,
        kDiskReadOnly = 13,
    };

    // Main thread. `callbacks` is never null: without a callbacks object no operation is made.
    FsOperation(BoundObject* callbacks, std::string path);
    virtual ~FsOperation();
    FsOperation(const FsOperation&) = delete;
    FsOperation& operator=(const FsOperation&) = delete;

    // Async: the run step goes to the task system's least-loaded worker and the completion
    // follows on the main thread in a later frame. Otherwise both run before this returns.
    static void start(std::unique_ptr<FsOperation> operation, bool async);

    // Main thread: "onError" with the code when it is not 0, else "onSuccess" with nothing.
    virtual void complete();
    virtual void run() = 0;

    std::int32_t errorCode() const { return m_errorCode; }

protected:
    BoundObject* callbacks() const { return m_callbacks.get(); }
    const std::string& path() const { return m_path; }
    void fail(std::int32_t code) { m_errorCode = code; }
    // A write that failed after the storage quota counted it, with the errno of its failure: the
    // quota measures again.
    void failWrite(int error);

private:
    ScriptRef<BoundObject> m_callbacks;
    std::int32_t m_errorCode = kOk;
    std::string m_path;
};

} // namespace ostrel
