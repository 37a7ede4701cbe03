#pragma once

// The file operations behind the fs object's functions 0 to 16, one maker
// each. Every path is resolved with the game file system; writes reach only
// the user, cache and tmp areas. The operation is started with
// FsOperation::start.

#include "runtime/web/fs/FsOperation.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ostrel {

class FsReadBufferPool;

// The bytes a write or append operation puts down: its own copy, or, for an operation that
// runs before its script call returns, the script's storage for the length of that call.
class FsBytes {
public:
    FsBytes() = default;
    static FsBytes copy(const void* bytes, std::size_t size);
    static FsBytes borrow(const void* bytes, std::size_t size);
    static FsBytes take(std::string text);

    const void* data() const { return m_borrowed ? m_data : m_owned.data(); }
    std::size_t size() const { return m_borrowed ? m_size : m_owned.size(); }

private:
    std::string m_owned;
    const void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_borrowed = false;
};

std::unique_ptr<FsOperation> makeFsAccess(BoundObject* callbacks, std::string path);
std::unique_ptr<FsOperation> makeFsAppendFile(BoundObject* callbacks, std::string path, FsBytes bytes);
std::unique_ptr<FsOperation> makeFsWriteFile(BoundObject* callbacks, std::string path, FsBytes bytes);
// Encoding 1 answers an ArrayBuffer of the raw bytes (large files in memory of the pool, when
// there is one); any other a text.
std::unique_ptr<FsOperation> makeFsReadFile(BoundObject* callbacks, std::string path, std::int32_t encoding,
                                            std::shared_ptr<FsReadBufferPool> pool = nullptr);
std::unique_ptr<FsOperation> makeFsRenameFile(BoundObject* callbacks, std::string from, std::string to);
std::unique_ptr<FsOperation> makeFsSaveFile(BoundObject* callbacks, std::string tempPath, std::string savePath);
std::unique_ptr<FsOperation> makeFsStatFile(BoundObject* callbacks, std::string path, bool recursive);
std::unique_ptr<FsOperation> makeFsUnlink(BoundObject* callbacks, std::string path);
std::unique_ptr<FsOperation> makeFsMkdir(BoundObject* callbacks, std::string path, bool recursive);
std::unique_ptr<FsOperation> makeFsRmdir(BoundObject* callbacks, std::string path, bool recursive);
std::unique_ptr<FsOperation> makeFsReadDir(BoundObject* callbacks, std::string path);
std::unique_ptr<FsOperation> makeFsGetSavedFileList(BoundObject* callbacks);
std::unique_ptr<FsOperation> makeFsRemoveSavedFile(BoundObject* callbacks, std::string path);
std::unique_ptr<FsOperation> makeFsUnzipFile(BoundObject* callbacks, std::string archive, std::string target);
std::unique_ptr<FsOperation> makeFsCopyFile(BoundObject* callbacks, std::string source, std::string target);

} // namespace ostrel
