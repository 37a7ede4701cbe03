/*
 * Carries out the file operations that script asks for and reports each outcome to its callbacks
 * object. Each make function at the end builds one FsOperation subclass, and FsOperation::start
 * then drives it: run() first, complete() after. run() resolves the paths, checks them in an order
 * that decides which error code script sees, and does the work through FileSystem and AreaFiles,
 * leaving just a code or a result in the operation's members. complete() turns those members into
 * a script call, and is overridden where success carries a value. StorageQuota is shared between
 * operations: file data is reserved before it is written, and the quota is told to forget its
 * count after files are moved or removed, or when a write fails.
 */
#include "runtime/web/fs/FsOperations.h"

#include "runtime/web/fs/FsReadBufferPool.h"

#include "runtime/core/AreaFiles.h"
#include "runtime/core/ByteBuffer.h"
#include "runtime/core/FileSystem.h"
#include "runtime/core/FileUtils.h"
#include "runtime/core/Log.h"
#include "runtime/core/StorageQuota.h"
#include "runtime/core/ZipArchive.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptMethodCall.h"
#include "runtime/script/ScriptNamedCalls.h"
#include "runtime/script/TypedArraySupport.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
using Code = FsOperation::ErrorCode;

// Used for the path a save answers with and for the paths in the saved-file list, so both spell a
// cached file the same way. It ends in a slash because names are appended to it directly.
constexpr const char* kSavedPrefix = "user://cache/";

// Called from run(), so a path is interpreted when the operation executes, on a worker for an
// async one, and not when it is made.
ResolvedPath resolve(const std::string& path)
{
    return FileSystem::resolvePath(path);
}

// The same area, another place in it: a parent directory, a target beside a source.
ResolvedPath inAreaOf(const ResolvedPath& area, std::string diskPath)
{
    ResolvedPath path;
    path.type = area.type;
    // Copied before the next line moves from diskPath; swapping the two would leave the logical
    // path unspecified.
    path.logicalPath = diskPath;
    path.diskPath = std::move(diskPath);
    return path;
}

std::string joinPath(const std::string& directory, const std::string& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

// Passes the length explicitly, so the writer does not stop at a NUL byte inside the text.
void writeString(Writer& writer, const std::string& text)
{
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// The file description script reads: {"mode","size","lastAccessedTime","lastModifiedTime"}.
void writeFileStat(Writer& writer, const FileStat& stat)
{
    writer.StartObject();
    writer.Key("mode");
    writer.Uint(stat.mode);
    writer.Key("size");
    writer.Uint64(stat.size);
    writer.Key("lastAccessedTime");
    writer.Int64(stat.accessTime);
    writer.Key("lastModifiedTime");
    writer.Int64(stat.modificationTime);
    writer.EndObject();
}

// Copies the text out, since the buffer is local to run() while the result has to last until
// complete().
std::string textOf(const rapidjson::StringBuffer& buffer)
{
    return {buffer.GetString(), buffer.GetSize()};
}

// An entry of a listed directory, described through its disk path: a name holding "?" or "#"
// would not survive being resolved again as part of a user:// path.
ResolvedPath entryOf(const ResolvedPath& directory, const std::string& logicalDirectory, const std::string& name)
{
    // The area type is taken over from the directory, so an entry is handled under the same area
    // as the directory that lists it.
    ResolvedPath entry;
    entry.type = directory.type;
    entry.logicalPath = joinPath(logicalDirectory, name);
    entry.diskPath = joinPath(directory.diskPath, name);
    return entry;
}

// An ArrayBuffer over bytes that `owner` keeps alive; the engine owns it from here and destroys
// it when the buffer is collected (or at once when making the buffer fails, giving null).
template<typename Owner>
JSObjectRef adoptAsArrayBuffer(JSContextRef ctx, std::unique_ptr<Owner> owner, void* bytes, std::size_t size)
{
    JSValueRef exception = nullptr;
    // The deleter captures nothing, so it converts to the plain function pointer JavaScriptCore
    // takes. The owner travels as the context pointer, and the cast to Owner restores the type
    // that delete needs. After release() no C++ smart pointer holds the bytes.
    JSObjectRef buffer = JSObjectMakeArrayBufferWithBytesNoCopy(
        ctx, bytes, size, [](void*, void* context) { delete static_cast<Owner*>(context); }, owner.release(),
        &exception);
    return exception ? nullptr : buffer;
}

void callWithText(BoundObject* callbacks, const std::string& text)
{
    callMethodWithString(callbacks, kNameOnSuccess, text);
}

// Tests existence alone: a file or a directory passes, and neither readability nor writability is
// looked at.
class AccessOperation final : public FsOperation {
public:
    using FsOperation::FsOperation;

    void run() override
    {
        ResolvedPath target = resolve(path());
        if (!FileSystem::isFile(target) && !FileSystem::isDirectory(target))
            fail(kNoSuchFileOrDirectory);
    }
};

// Grows a file that must already exist; appending never creates one. The checks run from area to
// kind to existence, so a directory is reported as such and not as a missing file.
class AppendFileOperation final : public FsOperation {
public:
    AppendFileOperation(BoundObject* callbacks, std::string path, FsBytes bytes)
        : FsOperation(callbacks, std::move(path))
        , m_bytes(std::move(bytes))
    {
    }

    void run() override
    {
        ResolvedPath target = resolve(path());
        // A package resource has no file of its own to grow, and an invalid path has no place.
        if (!FileSystem::isWritable(target))
            return fail(kPermissionDenied);
        if (FileSystem::isDirectory(target))
            return fail(kIllegalOperationOnDirectory);
        if (!FileSystem::isFile(target))
            return fail(kNoSuchFileOrDirectory);
        // Reserved after all other checks have passed, because bytes counted for an append that is
        // then refused would stay in the count. When the append itself fails, failWrite() drops
        // the count.
        if (!StorageQuota::reserveAppend(target.diskPath, m_bytes.size()))
            return fail(kQuotaExceeded);
        // errno has to be read straight after the failed call. As an argument it is evaluated
        // before failWrite() reaches StorageQuota::forget(), which might change it.
        if (!AreaFiles::append(target, m_bytes.data(), m_bytes.size()))
            failWrite(errno);
    }

private:
    // Held by the operation because run() may come after the call that made it has returned.
    FsBytes m_bytes;
};

// Replaces the whole content of the target. Unlike an append, it does not ask for the file to
// exist first.
class WriteFileOperation final : public FsOperation {
public:
    WriteFileOperation(BoundObject* callbacks, std::string path, FsBytes bytes)
        : FsOperation(callbacks, std::move(path))
        , m_bytes(std::move(bytes))
    {
    }

    void run() override
    {
        ResolvedPath target = resolve(path());
        // Resolving "../x" against nothing would land beside the process; a copy under the
        // package directory would never be read back.
        if (!FileSystem::isWritable(target))
            return fail(kPermissionDenied);
        // Given the full new size, not the growth, together with the disk path of the file being
        // replaced. It comes before the write, so a refusal leaves the old content as it was.
        if (!StorageQuota::reserve(target.diskPath, m_bytes.size()))
            return fail(kQuotaExceeded);
        if (!AreaFiles::replace(target, m_bytes.data(), m_bytes.size()))
            failWrite(errno);
    }

private:
    FsBytes m_bytes;
};

// Reads a whole file and answers with an ArrayBuffer when the encoding is 1, and with text for
// other values. run() fills either m_block or m_bytes, and complete() picks whichever was filled.
class ReadFileOperation final : public FsOperation {
public:
    ReadFileOperation(BoundObject* callbacks, std::string path, std::int32_t encoding,
                      std::shared_ptr<FsReadBufferPool> pool)
        : FsOperation(callbacks, std::move(path))
        , m_encoding(encoding)
        , m_pool(std::move(pool))
    {
    }

    void run() override
    {
        ResolvedPath source = resolve(path());
        if (!FileSystem::isFile(source))
            return fail(kNoSuchFileOrDirectory);
        // The pool is tried for raw reads in writable areas, where the file can be opened by
        // descriptor. This is only a shortcut: with no pool, an invalid descriptor or no block
        // returned, m_block stays null and the general read below does the work.
        if (m_encoding == 1 && m_pool && FileSystem::isWritable(source)) {
            UniqueFd fd = AreaFiles::open(source, O_RDONLY);
            if (fd.valid())
                m_block = m_pool->readDescriptor(fd.get());
        }
        // An empty file is no failure here: the code is set when the read reports false, not when
        // m_bytes ends up empty.
        if (!m_block && !FileSystem::readResolved(source, m_encoding == 1, m_bytes))
            fail(kReadFailed);
    }

    void complete() override
    {
        if (errorCode() != kOk)
            return FsOperation::complete();
        if (m_encoding == 1)
            return answerArrayBuffer();
        // Nothing read is answered by a call of its own with a null C string, so the conversion
        // below always has at least one byte to work on.
        std::uint64_t size = m_bytes.empty() ? 0 : m_bytes.size();
        if (!size) {
            callMethodWithCString(callbacks(), kNameOnSuccess, nullptr);
            return;
        }
        // Every byte, NULs too, as a browser reads a file as text.
        const char* text = reinterpret_cast<const char*>(m_bytes.data());
        // The length goes along with the pointer, so a file holding the bytes "a", NUL, "b"
        // reaches script as three characters and not as one.
        Variant arguments[1] = {Variant::fromString(text, static_cast<std::size_t>(size))};
        callScriptMethodById(callbacks(), Variant::Ignore, kNameOnSuccess, 1, arguments);
    }

private:
    // The bytes read become the ArrayBuffer's storage: a large file is not copied again.
    void answerArrayBuffer()
    {
        BoundObject* target = callbacks();
        JSGlobalContextRef ctx = target ? target->scriptContext() : nullptr;
        JSObjectRef buffer = nullptr;
        // The no-copy way needs a script context and native typed arrays. Without either, buffer
        // stays null and the copying call at the end answers instead.
        if (ctx && hasNativeTypedArrays) {
            if (m_block) {
                // Pointer and size are read before the call, since std::move(m_block) empties the
                // member and the order in which arguments are evaluated is not fixed. From then on
                // the block belongs to the ArrayBuffer and can outlive this operation.
                void* bytes = m_block->bytes;
                std::size_t size = m_block->size;
                buffer = adoptAsArrayBuffer(ctx, std::move(m_block), bytes, size);
            } else if (!m_bytes.empty()) {
                // The ByteBuffer is moved to the heap because the ArrayBuffer may live longer than
                // this operation. Its pointer is taken from the moved-to object, the one that will
                // be deleted with the buffer.
                auto owner = std::make_unique<ByteBuffer>(std::move(m_bytes));
                void* bytes = owner->data();
                auto size = static_cast<std::size_t>(owner->size());
                buffer = adoptAsArrayBuffer(ctx, std::move(owner), bytes, size);
            }
        }
        if (buffer) {
            Variant arguments[1] = {Variant::fromRawValue(buffer)};
            callScriptMethodById(target, Variant::Ignore, kNameOnSuccess, 1, arguments);
            return;
        }
        // Typed arrays reached through their constructors, or nothing read: a copy.
        const void* bytes = m_block ? m_block->bytes : m_bytes.data();
        // An empty read ends here too, with size 0, so script still gets an "onSuccess" with an
        // ArrayBuffer argument.
        std::uint64_t size = m_block ? m_block->size : (m_bytes.empty() ? 0 : m_bytes.size());
        // The Variant's count is 32 bits: a larger file cannot be handed over whole.
        if (size > std::numeric_limits<std::uint32_t>::max())
            size = 0;
        Variant arguments[1] = {
            Variant::fromBuffer(Variant::ArrayBufferBytes, bytes, static_cast<std::uint32_t>(size))};
        callScriptMethodById(target, Variant::Ignore, kNameOnSuccess, 1, arguments);
    }

    std::int32_t m_encoding;
    // Shared, so that the pool stays alive for an async read even if whoever made the operation
    // lets go of it first.
    std::shared_ptr<FsReadBufferPool> m_pool;
    ByteBuffer m_bytes;
    // A large raw read, in memory the pool keeps for the next reads.
    std::unique_ptr<FsReadBufferPool::Block> m_block;
};

// Moves a file or a directory. The source may be of either kind, but the destination has to lie in
// the user area.
class RenameFileOperation final : public FsOperation {
public:
    RenameFileOperation(BoundObject* callbacks, std::string from, std::string to)
        : FsOperation(callbacks, std::move(from))
        , m_to(std::move(to))
    {
    }

    void run() override
    {
        ResolvedPath from = resolve(path());
        if (!FileSystem::isFile(from) && !FileSystem::isDirectory(from))
            return fail(kNoSuchFileOrDirectory);
        ResolvedPath to = resolve(m_to);
        // The area test comes first and short-circuits, so nothing is moved when the destination
        // is outside the user area. A refused area and a failed rename give the same code.
        if (to.type != ResolvedPath::User || !AreaFiles::rename(from, to))
            return fail(kPermissionDenied);
        // A file renamed over another takes its place: the areas hold less.
        StorageQuota::forget();
    }

private:
    std::string m_to;
};

// Moves a file out of the temporary area and answers with the path it now has. A save path in the
// user area is used as given; an empty one, or one in the cache area, puts the file in the cache
// directory under its own name.
class SaveFileOperation final : public FsOperation {
public:
    SaveFileOperation(BoundObject* callbacks, std::string tempPath, std::string savePath)
        : FsOperation(callbacks, std::move(tempPath))
        , m_savePath(std::move(savePath))
    {
    }

    void run() override
    {
        ResolvedPath temp = resolve(path());
        if (!FileSystem::isFile(temp))
            return fail(kFileNotExist);
        // Tested after existence, so a missing file outside the temporary area is reported as
        // missing and not as forbidden.
        if (temp.type != ResolvedPath::Tmp)
            return fail(kPermissionDenied);
        if (!m_savePath.empty()) {
            ResolvedPath save = resolve(m_savePath);
            if (save.type == ResolvedPath::User) {
                if (!AreaFiles::rename(temp, save))
                    return fail(kPermissionDenied);
                StorageQuota::forget();
                // The answer is the path script passed in, not the disk path, so script can use it
                // again as it stands.
                m_savedPath = m_savePath;
                return;
            }
            // A save path in the cache area keeps only its area: the file keeps its own name.
            if (save.type != ResolvedPath::Cache)
                return fail(kPermissionDenied);
        }
        std::string tmpDirectory = FileSystem::tmpDirectory();
        std::string cacheDirectory = FileSystem::cacheDirectory();
        // The disk path must begin with the temporary directory, or cutting off that many
        // characters below would leave a meaningless remainder.
        if (tmpDirectory.empty() || cacheDirectory.empty()
            || temp.diskPath.compare(0, tmpDirectory.size(), tmpDirectory) != 0)
            return fail(kNoSuchFileOrDirectory);
        std::string underTmp = temp.diskPath.substr(tmpDirectory.size());
        ResolvedPath saved;
        saved.type = ResolvedPath::Cache;
        saved.diskPath = cacheDirectory + underTmp;
        if (!AreaFiles::rename(temp, saved))
            return fail(kNoSuchFileOrDirectory);
        StorageQuota::forget();
        m_savedPath = kSavedPrefix + underTmp;
    }

    void complete() override
    {
        if (errorCode() != kOk)
            return FsOperation::complete();
        callWithText(callbacks(), m_savedPath);
    }

private:
    std::string m_savePath;
    // Set only once the rename has succeeded, and read by complete() only when there is no error.
    std::string m_savedPath;
};

// Describes one path, or a directory together with its entries. The second argument of "onSuccess"
// tells script which shape the JSON text has: false for a single object, true for an array.
class StatFileOperation final : public FsOperation {
public:
    StatFileOperation(BoundObject* callbacks, std::string path, bool recursive)
        : FsOperation(callbacks, std::move(path))
        , m_recursive(recursive)
    {
    }

    void run() override
    {
        ResolvedPath target = resolve(path());
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        // The recursive flag counts only in the user area; elsewhere the request falls through to
        // the plain description of the path itself.
        if (m_recursive && target.type == ResolvedPath::User) {
            std::vector<std::string> names;
            if (!AreaFiles::list(target, names))
                return fail(kNoSuchFileOrDirectory);
            // The array is flat, names and descriptions taking turns: ["a.txt",{...},"/",{...}].
            // Script finds a name at each even index and its description right after it.
            writer.StartArray();
            for (const std::string& name : names) {
                // Described before the name is written, so an entry that cannot be described, such
                // as one deleted since the listing, is left out whole and the pairs stay aligned.
                std::optional<FileStat> stat = FileSystem::statResolved(entryOf(target, path(), name));
                if (!stat)
                    continue;
                writeString(writer, name);
                writeFileStat(writer, *stat);
            }
            // The directory itself comes last, under the name "/", which no entry can have because
            // a file name cannot contain a slash.
            if (std::optional<FileStat> own = FileSystem::statResolved(target)) {
                writer.String("/");
                writeFileStat(writer, *own);
            }
            writer.EndArray();
            m_text = textOf(buffer);
            m_list = true;
            return;
        }
        std::optional<FileStat> stat = FileSystem::statResolved(target);
        if (!stat)
            return fail(kNoSuchFileOrDirectory);
        writeFileStat(writer, *stat);
        m_text = textOf(buffer);
    }

    void complete() override
    {
        if (errorCode() != kOk)
            return FsOperation::complete();
        Variant arguments[2] = {Variant::fromStdString(m_text), Variant::fromBool(m_list)};
        callScriptMethodById(callbacks(), Variant::Ignore, kNameOnSuccess, 2, arguments);
    }

private:
    bool m_recursive;
    bool m_list = false;
    std::string m_text;
};

// Deletes a single file and never a directory: a directory is answered with kOperationNotPermitted
// and a path that is neither with kNoSuchFileOrDirectory.
class UnlinkOperation final : public FsOperation {
public:
    using FsOperation::FsOperation;

    void run() override
    {
        ResolvedPath target = resolve(path());
        if (!FileSystem::isFile(target))
            return fail(FileSystem::isDirectory(target) ? kOperationNotPermitted : kNoSuchFileOrDirectory);
        if (!FileSystem::isWritable(target) || !AreaFiles::remove(target, false))
            return fail(kPermissionDenied);
        StorageQuota::forget();
    }
};

// Creates a directory in the user area. An existing target is an error in both modes, so the
// recursive flag waives only the need for an existing parent.
class MkdirOperation final : public FsOperation {
public:
    MkdirOperation(BoundObject* callbacks, std::string path, bool recursive)
        : FsOperation(callbacks, std::move(path))
        , m_recursive(recursive)
    {
    }

    void run() override
    {
        ResolvedPath target = resolve(path());
        if (target.type != ResolvedPath::User || target.diskPath.empty())
            return fail(kPermissionDenied);
        if (!m_recursive && !AreaFiles::isDirectory(inAreaOf(target, FileSystem::parentDirectoryOf(target.diskPath))))
            return fail(kNoSuchFileOrDirectory);
        // Any kind of entry at the target counts as existing, a plain file as much as a directory.
        struct stat info;
        if (AreaFiles::stat(target, info))
            return fail(kFileAlreadyExists);
        // The non-recursive mode has shown by now that its parent exists, so both modes can share
        // this call.
        if (!AreaFiles::makeDirectory(target, true))
            fail(kPermissionDenied);
    }

private:
    bool m_recursive;
};

// Removes a directory from the user area. The checks go from existence to area, so a directory
// elsewhere is answered with kPermissionDenied and a missing one with kNoSuchFileOrDirectory.
class RmdirOperation final : public FsOperation {
public:
    RmdirOperation(BoundObject* callbacks, std::string path, bool recursive)
        : FsOperation(callbacks, std::move(path))
        , m_recursive(recursive)
    {
    }

    void run() override
    {
        ResolvedPath target = resolve(path());
        if (!FileSystem::isDirectory(target))
            return fail(kNoSuchFileOrDirectory);
        if (target.type != ResolvedPath::User)
            return fail(kPermissionDenied);
        bool removed = AreaFiles::remove(target, m_recursive);
        // Even a removal that stopped half-way took files with it.
        StorageQuota::forget();
        // Every failed removal gets this one code, whatever stopped it.
        if (!removed)
            fail(kDirectoryNotEmpty);
    }

private:
    bool m_recursive;
};

// Answers with the entry names as a JSON array in text form. An empty directory gives "[]", which
// is a success.
class ReadDirOperation final : public FsOperation {
public:
    using FsOperation::FsOperation;

    void run() override
    {
        ResolvedPath target = resolve(path());
        if (!FileSystem::isDirectory(target))
            return fail(FileSystem::isFile(target) ? kNotADirectory : kNoSuchFileOrDirectory);
        if (target.type != ResolvedPath::User)
            return fail(kPermissionDenied);
        std::vector<std::string> names;
        // A directory that exists but cannot be read is no empty directory.
        if (!AreaFiles::list(target, names))
            return fail(kPermissionDenied);
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.StartArray();
        for (const std::string& name : names)
            writeString(writer, name);
        writer.EndArray();
        m_text = textOf(buffer);
    }

    void complete() override
    {
        if (errorCode() != kOk)
            return FsOperation::complete();
        callWithText(callbacks(), m_text);
    }

private:
    std::string m_text;
};

// Lists the cache directory as a JSON array of objects with path, size and time. It takes no path
// from script, so the base class gets an empty one.
class GetSavedFileListOperation final : public FsOperation {
public:
    explicit GetSavedFileListOperation(BoundObject* callbacks)
        : FsOperation(callbacks, std::string())
    {
    }

    void run() override
    {
        ResolvedPath directory;
        directory.type = ResolvedPath::Cache;
        directory.diskPath = FileSystem::cacheDirectory();
        std::vector<std::string> names;
        // Returns without setting a code. m_text staying empty is the only sign of this case, and
        // complete() tests for it.
        if (directory.diskPath.empty() || !AreaFiles::list(directory, names))
            return;
        rapidjson::StringBuffer buffer;
        Writer writer(buffer);
        writer.StartArray();
        for (const std::string& name : names) {
            std::optional<FileStat> stat = FileSystem::statResolved(entryOf(directory, kSavedPrefix, name));
            // A file that vanished after the listing is skipped, so one missing entry does not
            // cost script the rest of the list.
            if (!stat)
                continue;
            writer.StartObject();
            writer.Key("filePath");
            writeString(writer, kSavedPrefix + name);
            writer.Key("size");
            writer.Uint64(stat->size);
            // What the saved-file list calls its creation time is the last access.
            writer.Key("createTime");
            writer.Int64(stat->accessTime);
            writer.EndObject();
        }
        writer.EndArray();
        // Even an empty directory gives the two characters "[]", so an empty m_text cannot be
        // mistaken for an empty list.
        m_text = textOf(buffer);
    }

    // Without a cache directory there is no list: "onError" with the code, which is still 0.
    void complete() override
    {
        if (m_text.empty()) {
            Variant arguments[1] = {Variant::fromNumber(errorCode())};
            callScriptMethodById(callbacks(), Variant::Ignore, kNameOnError, 1, arguments);
            return;
        }
        callWithText(callbacks(), m_text);
    }

private:
    std::string m_text;
};

// Deletes a file from the cache area. A wrong area, a missing file and a failed removal all give
// kFileNotExist, and the tests short-circuit, so nothing outside the cache area is removed.
class RemoveSavedFileOperation final : public FsOperation {
public:
    using FsOperation::FsOperation;

    void run() override
    {
        ResolvedPath target = resolve(path());
        if (target.type != ResolvedPath::Cache || !FileSystem::isFile(target) || !AreaFiles::remove(target, false))
            return fail(kFileNotExist);
        StorageQuota::forget();
    }
};

// Unpacks an archive into an existing directory of the user area. The archive is read into memory
// whole, while its entries are unpacked one at a time, each buffer being released before the next
// entry.
class UnzipFileOperation final : public FsOperation {
public:
    UnzipFileOperation(BoundObject* callbacks, std::string archive, std::string target)
        : FsOperation(callbacks, std::move(archive))
        , m_target(std::move(target))
    {
    }

    void run() override
    {
        ResolvedPath archive = resolve(path());
        if (!FileSystem::isFile(archive))
            return fail(kNoSuchFileOrDirectory);
        std::string targetText = m_target;
        if (targetText.empty() || targetText.back() != '/')
            targetText += '/';
        ResolvedPath target = resolve(targetText);
        if (target.type != ResolvedPath::User)
            return fail(kPermissionDenied);
        if (!FileSystem::isDirectory(target))
            return fail(kNoSuchFileOrDirectory);

        ByteBuffer bytes = FileSystem::readResolved(archive, true);
        // Declared after bytes and so destroyed before it: the memory the archive was opened on
        // outlasts the archive object.
        ZipArchive zip;
        if (bytes.empty() || !zip.openMemory(bytes.data(), bytes.size()))
            return fail(kOperationNotPermitted);
        // One entry that would land outside the target refuses the whole archive, before
        // anything is written: a half-unpacked archive is worse than none.
        if (zip.unsafeEntryCount() > 0) {
            nativeLog(LogLevel::Error, "unzipFile: %s holds %zu entries outside the target; nothing unpacked",
                      path().c_str(), zip.unsafeEntryCount());
            return fail(kPermissionDenied);
        }
        std::vector<std::string> names;
        names.reserve(zip.entryCount());
        zip.forEachName([&names](const std::string& name) { names.push_back(name); });
        // Sorting makes the outcome independent of the order inside the archive. If "a" goes over
        // the quota and "b" cannot be read, the answer is kQuotaExceeded even when "b" is stored
        // first.
        std::sort(names.begin(), names.end());

        // Entry names are appended directly below, so the slash is needed: without it "/d/u" and
        // "a.png" would join into "/d/ua.png", beside the target.
        std::string directory = target.diskPath;
        if (directory.back() != '/')
            directory += '/';
        // Every entry is tried; the answer is the first failure.
        std::int32_t firstFailure = kOk;
        for (const std::string& name : names) {
            ByteBuffer entry;
            std::int32_t failure = kOk;
            if (!zip.read(name, entry)) {
                nativeLog(LogLevel::Error, "unzipFile: entry %s of %s cannot be read", name.c_str(), path().c_str());
                failure = kOperationNotPermitted;
            } else {
                std::string out = directory + name;
                ResolvedPath place = inAreaOf(target, out);
                // The quota is asked before the parent directories are made, so a refused entry
                // leaves no empty directories behind.
                if (!StorageQuota::reserve(out, entry.size())) {
                    failure = kQuotaExceeded;
                } else if (!AreaFiles::makeDirectory(inAreaOf(target, FileSystem::parentDirectoryOf(out)), true)
                           || !AreaFiles::replace(place, entry.data(), entry.size())) {
                    nativeLog(LogLevel::Error, "unzipFile: cannot write %s", out.c_str());
                    // The entry was already counted by reserve(), so the count is dropped here.
                    // failWrite() would do that too, but it would also set the operation's code at
                    // once, which this loop leaves to firstFailure.
                    StorageQuota::forget();
                    failure = kPermissionDenied;
                }
            }
            if (firstFailure == kOk)
                firstFailure = failure;
        }
        // An error does not undo anything: the entries that were written stay in place, so script
        // may find a partly filled directory after "onError".
        if (firstFailure != kOk)
            fail(firstFailure);
    }

private:
    std::string m_target;
};

// Copies one file into the user area by reading it whole and then writing it, so the target is not
// touched until the source is in memory.
class CopyFileOperation final : public FsOperation {
public:
    CopyFileOperation(BoundObject* callbacks, std::string source, std::string target)
        : FsOperation(callbacks, std::move(source))
        , m_target(std::move(target))
    {
    }

    void run() override
    {
        ResolvedPath source = resolve(path());
        if (!FileSystem::isFile(source))
            return fail(kNoSuchFileOrDirectory);
        ResolvedPath target = resolve(m_target);
        if (target.type != ResolvedPath::User)
            return fail(kPermissionDenied);
        // The parent is taken from the path as script wrote it and then resolved, where mkdir
        // works on the disk path. Missing directories are not created.
        if (!FileSystem::isDirectory(resolve(FileSystem::parentDirectoryOf(m_target))))
            return fail(kNoSuchFileOrDirectory);
        ByteBuffer bytes = FileSystem::readResolved(source, true);
        // A source that could not be read is no empty file to copy.
        if (bytes.empty()) {
            // The size on disk tells the two cases apart. A source of 0 bytes gives an empty
            // buffer and a size of 0, and is copied as an empty file; one of 500 bytes that gives
            // an empty buffer was not read, and is refused.
            std::optional<FileStat> stat = FileSystem::statResolved(source);
            if (!stat || stat->size != 0)
                return fail(kPermissionDenied);
        }
        std::uint64_t size = bytes.empty() ? 0 : bytes.size();
        if (!StorageQuota::reserve(target.diskPath, size))
            return fail(kQuotaExceeded);
        if (!AreaFiles::replace(target, bytes.data(), size))
            failWrite(errno);
    }

private:
    std::string m_target;
};

} // namespace

// Takes its own copy, so the caller's memory may go away at once. A null pointer or a size of 0
// gives an empty result.
FsBytes FsBytes::copy(const void* bytes, std::size_t size)
{
    FsBytes result;
    if (bytes && size)
        result.m_owned.assign(static_cast<const char*>(bytes), size);
    return result;
}

// Keeps only the pointer, so the memory must stay valid and unchanged until run() has used it. An
// async operation runs after start() has returned, which makes this form fit for synchronous ones.
// A null pointer gets size 0, whatever size was passed.
FsBytes FsBytes::borrow(const void* bytes, std::size_t size)
{
    FsBytes result;
    result.m_borrowed = true;
    result.m_data = bytes;
    result.m_size = bytes ? size : 0;
    return result;
}

// Moves the string in, which spares a copy of the bytes when the caller no longer needs them.
FsBytes FsBytes::take(std::string text)
{
    FsBytes result;
    result.m_owned = std::move(text);
    return result;
}

// Like the other make functions, this one only stores its arguments. Paths are not looked at until
// run(), so a bad one shows up as a code in "onError" and never as a null operation.
std::unique_ptr<FsOperation> makeFsAccess(BoundObject* callbacks, std::string path)
{
    return std::make_unique<AccessOperation>(callbacks, std::move(path));
}

std::unique_ptr<FsOperation> makeFsAppendFile(BoundObject* callbacks, std::string path, FsBytes bytes)
{
    return std::make_unique<AppendFileOperation>(callbacks, std::move(path), std::move(bytes));
}

std::unique_ptr<FsOperation> makeFsWriteFile(BoundObject* callbacks, std::string path, FsBytes bytes)
{
    return std::make_unique<WriteFileOperation>(callbacks, std::move(path), std::move(bytes));
}

// pool may be null; the file is then read the general way.
std::unique_ptr<FsOperation> makeFsReadFile(BoundObject* callbacks, std::string path, std::int32_t encoding,
                                            std::shared_ptr<FsReadBufferPool> pool)
{
    return std::make_unique<ReadFileOperation>(callbacks, std::move(path), encoding, std::move(pool));
}

std::unique_ptr<FsOperation> makeFsRenameFile(BoundObject* callbacks, std::string from, std::string to)
{
    return std::make_unique<RenameFileOperation>(callbacks, std::move(from), std::move(to));
}

// savePath may be empty, which saves under the file's own name in the cache directory.
std::unique_ptr<FsOperation> makeFsSaveFile(BoundObject* callbacks, std::string tempPath, std::string savePath)
{
    return std::make_unique<SaveFileOperation>(callbacks, std::move(tempPath), std::move(savePath));
}

std::unique_ptr<FsOperation> makeFsStatFile(BoundObject* callbacks, std::string path, bool recursive)
{
    return std::make_unique<StatFileOperation>(callbacks, std::move(path), recursive);
}

std::unique_ptr<FsOperation> makeFsUnlink(BoundObject* callbacks, std::string path)
{
    return std::make_unique<UnlinkOperation>(callbacks, std::move(path));
}

std::unique_ptr<FsOperation> makeFsMkdir(BoundObject* callbacks, std::string path, bool recursive)
{
    return std::make_unique<MkdirOperation>(callbacks, std::move(path), recursive);
}

std::unique_ptr<FsOperation> makeFsRmdir(BoundObject* callbacks, std::string path, bool recursive)
{
    return std::make_unique<RmdirOperation>(callbacks, std::move(path), recursive);
}

std::unique_ptr<FsOperation> makeFsReadDir(BoundObject* callbacks, std::string path)
{
    return std::make_unique<ReadDirOperation>(callbacks, std::move(path));
}

std::unique_ptr<FsOperation> makeFsGetSavedFileList(BoundObject* callbacks)
{
    return std::make_unique<GetSavedFileListOperation>(callbacks);
}

std::unique_ptr<FsOperation> makeFsRemoveSavedFile(BoundObject* callbacks, std::string path)
{
    return std::make_unique<RemoveSavedFileOperation>(callbacks, std::move(path));
}

// The archive becomes the operation's path(), the one its log lines name; the target is kept
// separately.
std::unique_ptr<FsOperation> makeFsUnzipFile(BoundObject* callbacks, std::string archive, std::string target)
{
    return std::make_unique<UnzipFileOperation>(callbacks, std::move(archive), std::move(target));
}

std::unique_ptr<FsOperation> makeFsCopyFile(BoundObject* callbacks, std::string source, std::string target)
{
    return std::make_unique<CopyFileOperation>(callbacks, std::move(source), std::move(target));
}

} // namespace ostrel
