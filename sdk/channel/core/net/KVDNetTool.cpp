/*
 * Posts coded requests through a shared, replaceable instance that holds one pair of result
 * blocks, those of the latest POST. The answer is not tied to the instance that sent it: it looks
 * up the current one on arrival and uses its blocks. The mutex guards the instance pointer only,
 * not the blocks.
 */
#include "sdk/channel/core/net/KVDNetTool.h"

#include "sdk/channel/core/net/DecodeGzipBase64.h"
#include "sdk/channel/core/net/NetWorkManager.h"
#include "sdk/channel/core/state/ChannelLog.h"

#include <memory>
#include <mutex>

namespace ostrel::channel {

namespace {

struct Instance {
    std::mutex mutex;
    std::unique_ptr<KVDNetTool> tool;
};

Instance& instance()
{
    static Instance holder;
    return holder;
}

} // namespace

KVDNetTool& KVDNetTool::sharedInstance()
{
    std::lock_guard lock(instance().mutex);
    if (!instance().tool)
        instance().tool.reset(new KVDNetTool());
    return *instance().tool;
}

// References obtained from sharedInstance before this are no longer valid. An answer still under
// way is logged, but reaches a block only if a new instance with blocks exists by then.
void KVDNetTool::distroyInstance()
{
    std::lock_guard lock(instance().mutex);
    instance().tool.reset();
}

// settings is captured by reference and must outlive the request.
void KVDNetTool::POST(ChannelHttpClient& http, const ChannelSettings& settings, const std::string& url,
                      const Value& parameters, Success success, Failure failure)
{
    successBlock = std::move(success);
    failureBlock = std::move(failure);
    // The blocks are read when the answer comes, from the instance alive then.
    http.send(NetWorkManager::codedRequest(settings, url, parameters),
              [&settings](const ChannelHttpReply* reply, const ChannelHttpError* error) {
                  KVDNetTool* tool = nullptr;
                  {
                      // Held only for the lookup: a block may call sharedInstance, which takes
                      // this same non-recursive mutex.
                      std::lock_guard lock(instance().mutex);
                      tool = instance().tool.get();
                  }
                  if (reply) {
                      channelLog("*********************请求开始*********************");
                      // Runs for any 2xx reply, with a nil value if the body doesn't decode.
                      if (tool && tool->successBlock)
                          tool->successBlock(DecodeGzipBase64::kvd_decodingJSON(settings, reply->body));
                      return;
                  }
                  channelLog("***********************请求失败**************");
                  channelLog("失败信息: " + error->description());
                  if (tool && tool->failureBlock)
                      tool->failureBlock(*error);
              });
}

} // namespace ostrel::channel
