/*
 * Connects the native context with the web parts. Registration passes one registry to each part in
 * turn, and the factory methods hand ownership of what they make to the caller, keeping nothing
 * here. The context is held by reference and used by later calls, so it must outlive this object.
 */
#include "runtime/web/WebLibrary.h"

#include "runtime/core/DomParserHost.h"
#include "runtime/core/NativeContext.h"
#include "runtime/web/NativeApi.h"
#include "runtime/web/dom/DomParser.h"
#include "runtime/web/dom/Node.h"
#include "runtime/web/fs/FsObject.h"
#include "runtime/web/input/TextInput.h"
#include "runtime/web/loader/Network.h"
#include "runtime/web/loader/ScriptRequest.h"
#include "runtime/web/media/MediaBinding.h"
#include "runtime/web/media/MediaSystem.h"
#include "runtime/web/storage/IndexedDB.h"
#include "runtime/web/storage/WebStorage.h"

namespace ostrel {

WebLibrary::WebLibrary(NativeContext& context)
    : m_context(context)
{
}

void WebLibrary::registerScript(ScriptRegistry& registry)
{
    registerDomParserClass(registry);
    registerDomClasses(registry);
    registerTextInputClass(registry);
    registerIndexedDBClass(registry);
    registerFsAndWebSocketClasses(registry, *this);
    registerMediaClasses(registry);
    registerWebStorageFunctions(registry);
    registerNativeApi(registry, *this);
    registerScriptRequests(registry, *this);
}

std::shared_ptr<IDomParser> WebLibrary::makeDomParser(std::unique_ptr<DomParserHost> host)
{
    return DomParser::create(std::move(host), this);
}

std::unique_ptr<INetwork> WebLibrary::makeNetwork()
{
    return std::make_unique<Network>(&m_context, m_context.options());
}

void WebLibrary::closeAllDatabases()
{
    // The qualifier is needed: unqualified, the name would find this method and recurse without
    // end.
    ostrel::closeAllDatabases();
}

void WebLibrary::releaseWebStorage()
{
    WebStorage::release();
}

void WebLibrary::flushWebStorage()
{
    WebStorage::flush();
}

std::unique_ptr<IMediaSystem> WebLibrary::makeMediaSystem()
{
    return std::make_unique<MediaSystem>(m_context);
}

INetwork* WebLibrary::network() const
{
    // An override set with setNetwork is not owned here, so it must stay alive while set. The
    // result is null when the context has no network either.
    return m_network ? m_network : m_context.network();
}

} // namespace ostrel
