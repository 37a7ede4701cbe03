#include "runtime/core/ExternalInterface.h"

#include "runtime/core/Log.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ostrel {

namespace {

ExternalInterface::Sink& sink()
{
    static ExternalInterface::Sink s_sink;
    return s_sink;
}

void callNative(const std::string& handler, const std::string& value)
{
    nativeLog(LogLevel::Info, "callNative %s %s", handler.c_str(), value.c_str());
    if (sink())
        sink()(handler, value);
}

} // namespace

void ExternalInterface::reportState(const std::string& state)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("state");
    writer.String(state.c_str(), static_cast<rapidjson::SizeType>(state.size()));
    writer.EndObject();
    callNative("@onState", { buffer.GetString(), buffer.GetSize() });
}

void ExternalInterface::reportLoadError(const std::string& json)
{
    callNative("@onError", json);
}

void ExternalInterface::setSinkForTesting(Sink sink_)
{
    sink() = std::move(sink_);
}

} // namespace ostrel
