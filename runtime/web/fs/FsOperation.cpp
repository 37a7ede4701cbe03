#include "runtime/web/fs/FsOperation.h"

#include "runtime/core/AsyncTaskSystem.h"
#include "runtime/core/StorageQuota.h"
#include "runtime/script/BoundObject.h"
#include "runtime/script/InternedNames.h"
#include "runtime/script/ScriptMethodCall.h"

#include <cerrno>
#include <utility>

namespace ostrel {

FsOperation::FsOperation(BoundObject* callbacks, std::string path)
    : m_callbacks(callbacks)
    , m_path(std::move(path))
{
}

FsOperation::~FsOperation() = default;

void FsOperation::start(std::unique_ptr<FsOperation> operation, bool async)
{
    if (!operation)
        return;
    if (!async) {
        operation->run();
        operation->complete();
        return;
    }
    // Only the completion owns the operation: it runs, or is dropped, on the main thread, so
    // the callbacks object is always unprotected there. The work item is destroyed on the
    // worker and must hold nothing that script owns.
    std::shared_ptr<FsOperation> owner(std::move(operation));
    FsOperation* raw = owner.get();
    AsyncTaskSystem::postTask([owner] { owner->complete(); }, [raw] { raw->run(); });
}

void FsOperation::failWrite(int error)
{
    StorageQuota::forget();
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return fail(kDiskFull);
    case EFBIG:
        return fail(kFileSizeLimit);
    case EROFS:
        return fail(kDiskReadOnly);
    default:
        return fail(kPermissionDenied);
    }
}

void FsOperation::complete()
{
    if (m_errorCode != kOk) {
        Variant arguments[1] = {Variant::fromNumber(m_errorCode)};
        callScriptMethodById(callbacks(), Variant::Ignore, kNameOnError, 1, arguments);
        return;
    }
    callScriptMethodById(callbacks(), Variant::Ignore, kNameOnSuccess, 0, nullptr);
}

} // namespace ostrel
