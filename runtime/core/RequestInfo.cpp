#include "runtime/core/RequestInfo.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ostrel {

std::string makeRequestErrorJson(const RequestInfo& request, const std::string& path, std::int32_t status)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("url");
    writer.String(request.url.c_str(), static_cast<rapidjson::SizeType>(request.url.size()));
    writer.Key("path");
    writer.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
    writer.Key("code");
    writer.Int(status);
    writer.EndObject();
    return { buffer.GetString(), buffer.GetSize() };
}

} // namespace ostrel
