#pragma once

// Why a data task ended, with the numbers the URL session service reports, so
// callers written against it read the same codes. None means the transfer
// ran to its end, whatever the HTTP status was.

namespace ostrel::platform {

enum class UrlError : int {
    None = 0,
    Unknown = -1,
    Cancelled = -999,
    BadUrl = -1000,
    TimedOut = -1001,
    UnsupportedUrl = -1002,
    CannotFindHost = -1003,
    CannotConnectToHost = -1004,
    NetworkConnectionLost = -1005,
    BadServerResponse = -1011,
    CannotDecodeContent = -1016,
    SecureConnectionFailed = -1200,
    ServerCertificateUntrusted = -1202,
    FileDoesNotExist = -1100,
    // The declared or received body passed the request's maxBodyLength.
    DataLengthExceedsMaximum = -1103,
    // The delegate could not take body bytes (a full disk, a bound of its own).
    CannotWriteToFile = -3003,
};

} // namespace ostrel::platform
