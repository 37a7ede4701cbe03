#pragma once

// One HTTP request as a data task sends it: URL, method, header fields, body,
// and for a form upload the file and fields of a multipart body.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::platform {

struct UrlRequest {
    std::string url;
    // Empty sends GET. Must be an HTTP token, or the task fails with BadUrl.
    std::string method;
    // Sent only for methods that carry one (anything but GET and HEAD).
    std::vector<std::uint8_t> body;
    // Seconds without progress before the task ends with TimedOut; 0 or less
    // means a day.
    double timeoutSeconds = 60;
    // When set, the task ends with TimedOut at this time whatever its progress.
    std::chrono::steady_clock::time_point deadline {};
    // Body bytes the receiver will take; 0 means no bound of its own. A response declaring more
    // (or a Content-Length too large for any number) ends the task before its body, with
    // DataLengthExceedsMaximum.
    std::int64_t maxBodyLength = 0;

    // A multipart/form-data body: the file under the field name, then the
    // fields; takes the place of body when uploadFile is set.
    std::string uploadFile;
    std::string uploadFieldName;
    std::vector<std::pair<std::string, std::string>> formFields;

    // Replaces an earlier field of the same name (names compare without
    // regard to case). Refused, and false, when isValidHeaderField refuses it.
    bool setValue(std::string_view name, std::string_view value);
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return m_headerFields; }

    static bool isToken(std::string_view text);
    // False when the name is not an HTTP token or the value holds CR, LF or
    // NUL: such a field would forge lines of its own on the wire.
    static bool isValidHeaderField(std::string_view name, std::string_view value);

private:
    std::vector<std::pair<std::string, std::string>> m_headerFields;
};

} // namespace ostrel::platform
