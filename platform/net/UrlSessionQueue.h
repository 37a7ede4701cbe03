#pragma once

// Stands in for the operation queue that URL sessions deliver on, and for the
// transfer engine behind them: one thread drives one libcurl multi handle.
// Every transfer of the sessions made on this queue runs there, and every
// delegate call and every job given to async runs there, in order.
//
// TLS peers are verified (certificate chain and host name) against the
// system's trust store, to which a deployment may add CA certificates of its own;
// tests replace the store with their own CA file.

#include <functional>
#include <memory>
#include <string>

namespace ostrel::platform {

class UrlSessionDataTask;

class UrlSessionQueue {
public:
    explicit UrlSessionQueue(std::string label = "ostrel.network");
    // Ends every transfer still running without telling its delegate and
    // joins the thread. Sessions made on this queue must be invalidated first.
    ~UrlSessionQueue();
    UrlSessionQueue(const UrlSessionQueue&) = delete;
    UrlSessionQueue& operator=(const UrlSessionQueue&) = delete;

    // Any thread; runs on the network thread after the jobs and transfer
    // commands queued before it. Dropped once the queue is being destroyed.
    void async(std::function<void()> job);
    bool isCurrentThread() const;

    // PEM file of the only CA certificates trusted from then on; empty goes
    // back to the system's store. Verification itself is never turned off.
    static void setCaFileForTesting(std::string path);
    static std::string caFile();
    // PEM file of a deployment's own CA certificates, trusted besides the system's
    // store (a loopback server's, for example); empty forgets it. Certificate and host
    // name are verified as for any other server.
    static void setTrustedCertificates(std::string path);
    static std::string trustedCertificates();

private:
    friend class UrlSessionDataTask;
    struct Impl;

    // Network thread only.
    void addTransfer(std::shared_ptr<UrlSessionDataTask> task);
    void removeTransfer(UrlSessionDataTask& task);

    std::unique_ptr<Impl> m_impl;
};

} // namespace ostrel::platform
