#pragma once

// A host for mini-game tests: records every message the page sends over the
// bridge (sendInfoToPlugin), in order, and answers the way a host does, in a
// later frame: a message sent here reaches ostrel_native.invokeCallback in the
// next drain of the main-thread task queue. Host calls of a type given to
// answerCalls are answered so without the test's help.
//
// Main thread; one at a time (it takes the bridge's test sink).

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {
class NativeContext;
}

namespace ostrel::test {

class RecordingHost {
public:
    struct Message {
        std::string name;
        // The value text as sent: the payload's JSON, or "" for none.
        std::string value;
    };

    explicit RecordingHost(NativeContext& context);
    ~RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    const std::vector<Message>& messages() const { return m_messages; }
    // The values of the messages of that name, in order.
    std::vector<std::string> values(const std::string& name) const;
    void clear() { m_messages.clear(); }
    // The ids of the objects announced with "RTObjCreate" of that type, in order.
    std::vector<int> objectIds(const std::string& type) const;
    // The "RTObjMsg" messages sent for one object, each as cmd + " " + the data's JSON.
    std::vector<std::string> objectMessages(int obj) const;

    // Every later "RTObjCreate" of `type` is answered with "RTObjMsg" {obj, cmd, data}.
    void answerCalls(const std::string& type, const std::string& cmd, const std::string& dataJson);
    // A host-to-page message with the payload's JSON as its value, delivered in the next frame.
    void send(const std::string& functionName, const std::string& payloadJson);
    // "RTObjMsg" {obj, cmd, data} for one object.
    void sendObjectMessage(int obj, const std::string& cmd, const std::string& dataJson);

private:
    void record(const std::string& name, const std::string& value);

    NativeContext& m_context;
    std::vector<Message> m_messages;
    std::map<std::string, std::pair<std::string, std::string>> m_answers;
};

} // namespace ostrel::test
