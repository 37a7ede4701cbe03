#pragma once

// The fs functions that move files over the network or turn a source into a
// loadable file: downloadFile, downloadSubpack, uploadFile and
// loadFileWithSrc. Each hands a request to the network with a callback of
// its own (FsTransferCallbacks.h) or answers at once; failures reach script
// as texts through "onError". Without a callbacks object nothing happens.
// Main thread.

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel {

class BoundObject;
class INetwork;

class FsTransfers {
public:
    // The request id, or -1 when nothing was started. An empty target downloads into a new
    // temporary file; any other must be in the user area.
    static std::int32_t downloadFile(INetwork* network, const std::string& url, const std::string& targetPath,
                                     const std::string& headersJson, BoundObject* callbacks, bool load);
    // Answers at once when a mounted package, the bundle or the subpacks directory holds the
    // URL's file name; otherwise fetches it into the subpacks directory over https, or over
    // http from the game's own origin only.
    // Over http only from the game's own origin or from one of allowedHosts ("host" or
    // "host:port"); the refusal is logged with its reason.
    static void downloadSubpack(INetwork* network, const std::string& url, BoundObject* callbacks,
                                const std::vector<std::string>& allowedHosts = {});
    // Sends the file (of a package, or of the user, cache or tmp area) as a multipart form
    // under the field name, with the members of the form-data JSON text as further fields.
    static std::int32_t uploadFile(INetwork* network, const std::string& url, const std::string& filePath,
                                   const std::string& fieldName, const std::string& headersJson,
                                   const std::string& formData, BoundObject* callbacks);
    // A package resource as it is (or copied out), a file's disk path, or a download.
    static void loadFileWithSrc(INetwork* network, const std::string& source, BoundObject* callbacks, bool copyOut);
};

} // namespace ostrel
