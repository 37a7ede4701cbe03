/*
 * Plays the host's side of the bridge by taking over its test sink for the object's lifetime. Page
 * messages arrive in record, which stores them and, for an "RTObjCreate" whose type has a prepared
 * answer, sends that answer back through sendObjectMessage and send. The query methods keep no
 * index: they filter the stored messages and parse their JSON anew on each call.
 */
#include "tests/support/RecordingHost.h"

#include "runtime/core/ExternalInterface.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ostrel::test {

RecordingHost::RecordingHost(NativeContext& context)
    : m_context(context)
{
    // The sink holds a raw pointer to this object, so the destructor has to take it away again,
    // and the object must not be copied or moved.
    ExternalInterface::setSinkForTesting(
        [this](const std::string& name, const std::string& value) { record(name, value); });
}

RecordingHost::~RecordingHost()
{
    ExternalInterface::setSinkForTesting({});
}

std::vector<std::string> RecordingHost::values(const std::string& name) const
{
    std::vector<std::string> found;
    for (const Message& message : m_messages) {
        if (message.name == name)
            found.push_back(message.value);
    }
    return found;
}

std::vector<int> RecordingHost::objectIds(const std::string& type) const
{
    std::vector<int> ids;
    for (const std::string& value : values("RTObjCreate")) {
        rapidjson::Document payload;
        payload.Parse(value.c_str(), value.size());
        // Payloads that do not parse or lack a string type or an integer obj are passed over
        // without a report. RapidJSON asserts on access to a missing member or a wrong type, so
        // the checks must come before the reads.
        if (!payload.HasParseError() && payload.IsObject() && payload.HasMember("type") && payload["type"].IsString()
            && type == payload["type"].GetString() && payload.HasMember("obj") && payload["obj"].IsInt())
            ids.push_back(payload["obj"].GetInt());
    }
    return ids;
}

std::vector<std::string> RecordingHost::objectMessages(int obj) const
{
    std::vector<std::string> found;
    for (const std::string& value : values("RTObjMsg")) {
        rapidjson::Document payload;
        payload.Parse(value.c_str(), value.size());
        if (payload.HasParseError() || !payload.IsObject() || !payload.HasMember("obj") || !payload["obj"].IsInt()
            || payload["obj"].GetInt() != obj || !payload.HasMember("cmd") || !payload["cmd"].IsString())
            continue;
        // Stays empty when the message has no data, so the entry then ends in a blank: "load " as
        // against "load {"a":1}". The data is written out anew, without the sender's whitespace,
        // so tests should expect the compact form.
        std::string data;
        if (payload.HasMember("data")) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            payload["data"].Accept(writer);
            data = buffer.GetString();
        }
        found.push_back(std::string(payload["cmd"].GetString()) + " " + data);
    }
    return found;
}

void RecordingHost::answerCalls(const std::string& type, const std::string& cmd, const std::string& dataJson)
{
    // One answer is kept per type, so a second call for the same type replaces the first. Messages
    // already recorded are not answered after the fact.
    m_answers[type] = {cmd, dataJson};
}

void RecordingHost::send(const std::string& functionName, const std::string& payloadJson)
{
    ExternalInterface::callJSAsync(functionName, payloadJson, &m_context);
}

void RecordingHost::sendObjectMessage(int obj, const std::string& cmd, const std::string& dataJson)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("obj");
    writer.Int(obj);
    writer.Key("cmd");
    writer.String(cmd.c_str(), static_cast<rapidjson::SizeType>(cmd.size()));
    writer.Key("data");
    // The data goes in as it stands, without quoting or escaping, so it must be one complete JSON
    // value: a string needs its own quotes.
    writer.RawValue(dataJson.c_str(), dataJson.size(), rapidjson::kObjectType);
    writer.EndObject();
    send("RTObjMsg", buffer.GetString());
}

void RecordingHost::record(const std::string& name, const std::string& value)
{
    // Stored before the answer is sent, and stored even when the payload turns out to be
    // malformed, so the journal also shows what got no answer.
    m_messages.push_back({name, value});
    if (name != "RTObjCreate")
        return;
    rapidjson::Document payload;
    payload.Parse(value.c_str(), value.size());
    if (payload.HasParseError() || !payload.IsObject() || !payload.HasMember("type") || !payload["type"].IsString()
        || !payload.HasMember("obj") || !payload["obj"].IsInt())
        return;
    auto answer = m_answers.find(payload["type"].GetString());
    if (answer != m_answers.end())
        sendObjectMessage(payload["obj"].GetInt(), answer->second.first, answer->second.second);
}

} // namespace ostrel::test
