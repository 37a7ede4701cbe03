/*
 * Joins a process-wide table of plugin accessors with the class names read from the bundle's list.
 * The constructor reads the names once; a hook call turns its arguments into one JSON array, then
 * walks the names and looks each one up afresh, so a plugin registered after the driver was built
 * is still reached. The table is guarded by a mutex, which is released before plugin code runs.
 */
#include "platform/vendor/ChannelPluginDriver.h"

#include "platform/app/Bundle.h"

#include <plist/plist.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace ostrel::platform {

namespace {

// Built on first use, like the table below, so a registration made during another file's static
// initialisation finds it ready.
std::mutex& registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, ChannelPluginRegistry::SharedInstance>& registry()
{
    static std::map<std::string, ChannelPluginRegistry::SharedInstance> classes;
    return classes;
}

// Gives the empty text for a null dictionary, a missing key or an item that is not a string;
// callers take empty as absent.
std::string stringItem(plist_t dictionary, const char* key)
{
    plist_t item = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!item || plist_get_node_type(item) != PLIST_STRING)
        return {};
    char* text = nullptr;
    plist_get_string_val(item, &text);
    std::string value = text ? text : "";
    // The library hands out an allocated copy that the caller has to free.
    free(text);
    return value;
}

} // namespace

void ChannelPluginRegistry::registerClass(const std::string& name, SharedInstance sharedInstance)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry()[name] = std::move(sharedInstance);
}

void ChannelPluginRegistry::unregisterClass(const std::string& name)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().erase(name);
}

ChannelPluginHooks* ChannelPluginRegistry::pluginNamed(const std::string& name)
{
    // The accessor is copied under the lock and called after it is released: it may construct the
    // plugin, and a constructor that used the registry would otherwise block on this non-recursive
    // mutex. An empty accessor counts as not registered.
    SharedInstance sharedInstance;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto found = registry().find(name);
        if (found == registry().end() || !found->second)
            return nullptr;
        sharedInstance = found->second;
    }
    return &sharedInstance();
}

std::vector<std::string> ChannelPluginDriver::pluginNamesFromList(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> names;
    if (bytes.empty())
        return names;
    plist_t root = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return names;
    if (plist_get_node_type(root) == PLIST_ARRAY) {
        const uint32_t count = plist_array_get_size(root);
        for (uint32_t i = 0; i < count; ++i) {
            plist_t entry = plist_array_get_item(root, i);
            if (!entry || plist_get_node_type(entry) != PLIST_DICT)
                continue;
            std::string name = stringItem(entry, "managerName");
            // The entry's own name wins; the nested one is read only when the first is missing,
            // empty or not a string.
            if (name.empty()) {
                plist_t manager = plist_dict_get_item(entry, "eventManager");
                if (manager && plist_get_node_type(manager) == PLIST_DICT)
                    name = stringItem(manager, "manager");
            }
            // Order and duplicates are kept, so a name listed twice has its plugin called twice
            // for one hook.
            if (!name.empty())
                names.push_back(std::move(name));
        }
    }
    // The entries belong to root and go with it; the names are copies and stay valid.
    plist_free(root);
    return names;
}

ChannelPluginDriver::ChannelPluginDriver()
{
    const std::string path = Bundle::main().pathForResource("relvoPlugins", "cfg");
    if (path.empty())
        return;
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. A file that
    // cannot be opened gives no bytes and so no names.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    m_names = pluginNamesFromList(bytes);
}

void ChannelPluginDriver::each(const std::function<void(ChannelPluginHooks&)>& call) const
{
    for (const std::string& name : m_names) {
        if (ChannelPluginHooks* plugin = ChannelPluginRegistry::pluginNamed(name))
            call(*plugin);
    }
}

namespace {

// PushBack takes over the value it is given, so the caller's const values are first deep-copied
// with this document's allocator. An empty config and a null second value give [{},{}].
rapidjson::Document arrayOf(const rapidjson::Value& config, const rapidjson::Value* second)
{
    rapidjson::Document array(rapidjson::kArrayType);
    auto& allocator = array.GetAllocator();
    array.PushBack(rapidjson::Value(config, allocator), allocator);
    if (second)
        array.PushBack(rapidjson::Value(*second, allocator), allocator);
    else
        array.PushBack(rapidjson::Value(rapidjson::kObjectType), allocator);
    return array;
}

std::string jsonOf(const rapidjson::Value& array)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    array.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

} // namespace

void ChannelPluginDriver::checkLoginResult(const rapidjson::Value& config, const rapidjson::Value* reply)
{
    // Written once for all plugins. They get a view of this local text, so a plugin that needs it
    // after the hook returns must copy it.
    const std::string array = jsonOf(arrayOf(config, reply));
    each([&](ChannelPluginHooks& plugin) {
        if (plugin.respondsToCheckLoginResult())
            plugin.checkLoginResult(array);
    });
}

void ChannelPluginDriver::getOrderResult(const rapidjson::Value& config, const rapidjson::Value* reply)
{
    const std::string array = jsonOf(arrayOf(config, reply));
    each([&](ChannelPluginHooks& plugin) {
        if (plugin.respondsToGetOrderResult())
            plugin.relvoGetOrderResult(array);
    });
}

void ChannelPluginDriver::confirmCreateRole(const rapidjson::Value& config, const rapidjson::Value& stopData,
                                            const std::string& roleCreateTime)
{
    // The array starts as [config, stopData]; the time is then added as a third element, copied
    // into the same document.
    rapidjson::Document document = arrayOf(config, &stopData);
    document.PushBack(rapidjson::Value(roleCreateTime.c_str(), document.GetAllocator()), document.GetAllocator());
    const std::string array = jsonOf(document);
    each([&](ChannelPluginHooks& plugin) {
        if (plugin.respondsToConfirmCreateRole())
            plugin.comfirmAbleCreatRoleWithResult(array);
    });
}

} // namespace ostrel::platform
