/*
 * Runs a loopback server on its own thread, records what arrives and makes the certificates that
 * TLS needs. A handler that runs before routing copies each request into a list; server threads
 * and the test share that list, so m_mutex guards it. The certificates are written as PEM files to
 * a temporary directory on first need and serve every TLS server of the process. HeldAnswer adds
 * routes whose reply waits for a flag that its destructor sets.
 */
#include "tests/support/HttpTestServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace ostrel::test {

namespace {

// Holds paths, not contents. The other-name certificate has no key file of its own because it is
// made for the server key.
struct Certificates {
    std::string directory;
    std::string caCert;
    std::string serverCert;
    std::string serverKey;
    std::string selfSignedCert;
    std::string selfSignedKey;
    std::string otherNameCert;
};

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    // The context names both certificates because values such as "hash" and "keyid:always" are
    // worked out from their keys. The subject's public key must therefore be set before this is
    // called.
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        throw std::runtime_error("cannot make certificate extension");
    // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key, issued by issuer (itself when issuer is null).
X509* makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey, bool isCa,
                      const char* altNames = "IP:127.0.0.1,DNS:localhost")
{
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    // Valid from an hour ago until 7 * 24 * 3600 = 604800 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Ostrel Tests"), -1, -1,
                               0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate is its own signer. Its subject name must be complete by
    // now, since it is copied as the issuer name.
    X509* signer = issuer ? issuer : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(signer));
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (isCa) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert, signer, NID_subject_alt_name, altNames);
    }
    // This copies the issuer's subject key identifier, so the issuer must already carry one; the
    // CA gets its own from the call above.
    if (issuer)
        addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    // Signing comes last because the signature covers all the fields and extensions. A null
    // issuerKey means that the certificate's own key signs. The caller owns the result.
    if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()))
        throw std::runtime_error("cannot sign certificate");
    return cert;
}

void writeCertificate(const std::string& path, X509* cert)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || !PEM_write_X509(file, cert))
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

void writeKey(const std::string& path, EVP_PKEY* key)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || !PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr))
        throw std::runtime_error("cannot write " + path);
    std::fclose(file);
}

Certificates makeCertificates()
{
    Certificates result;
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-certs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the file paths can only be built after it.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make certificate directory");
    result.directory = pattern;
    result.caCert = pattern + "/ca.pem";
    result.serverCert = pattern + "/server.pem";
    result.serverKey = pattern + "/server-key.pem";
    result.selfSignedCert = pattern + "/self.pem";
    result.selfSignedKey = pattern + "/self-key.pem";
    result.otherNameCert = pattern + "/other.pem";

    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    EVP_PKEY* selfKey = EVP_EC_gen("P-256");
    if (!caKey || !serverKey || !selfKey)
        throw std::runtime_error("cannot make keys");
    // The CA comes first because it signs the server and other-name certificates; the self-signed
    // one needs no issuer.
    X509* ca = makeCertificate(caKey, "Ostrel Test CA", 1, nullptr, nullptr, true);
    X509* server = makeCertificate(serverKey, "127.0.0.1", 2, ca, caKey, false);
    X509* self = makeCertificate(selfKey, "127.0.0.1", 3, nullptr, nullptr, false);
    X509* other = makeCertificate(serverKey, "other.test", 4, ca, caKey, false, "DNS:other.test");
    writeCertificate(result.otherNameCert, other);
    X509_free(other);
    writeCertificate(result.caCert, ca);
    writeCertificate(result.serverCert, server);
    writeKey(result.serverKey, serverKey);
    writeCertificate(result.selfSignedCert, self);
    writeKey(result.selfSignedKey, selfKey);
    X509_free(ca);
    X509_free(server);
    X509_free(self);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(selfKey);
    return result;
}

// Made once per process and removed at exit.
const Certificates& certificates()
{
    static const Certificates made = makeCertificates();
    // Constructed after the paths and so destroyed before them, which keeps made.directory
    // readable in the destructor.
    static const struct Remover {
        ~Remover()
        {
            // The error code keeps a failed removal from throwing out of a destructor.
            std::error_code ec;
            std::filesystem::remove_all(made.directory, ec);
        }
    } remover;
    return made;
}

} // namespace

std::map<std::string, std::string> HttpTestServer::lowerCasedHeaders(const httplib::Headers& headers)
{
    std::map<std::string, std::string> lowered;
    for (const auto& [name, value] : headers) {
        std::string lower = name;
        // The unsigned char parameter keeps std::tolower defined for bytes above 127.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // A repeated header keeps only the value met last.
        lowered[lower] = value;
    }
    return lowered;
}

HttpTestServer::HttpTestServer(Tls tls)
{
    if (tls == Tls::None) {
        m_server = std::make_unique<httplib::Server>();
        m_scheme = "http";
    } else {
        const Certificates& certs = certificates();
        const std::string& cert = tls == Tls::TestCa ? certs.serverCert
            : tls == Tls::SelfSigned                 ? certs.selfSignedCert
                                                     : certs.otherNameCert;
        // The other-name server uses the server key too, since its certificate was made for that
        // key.
        const std::string& key = tls == Tls::SelfSigned ? certs.selfSignedKey : certs.serverKey;
        m_server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
        m_scheme = "https";
    }
    // An SSL server is not valid when its certificate or key could not be loaded.
    if (!m_server->is_valid())
        throw std::runtime_error("test server is not valid");
    // Set before the thread starts, so that even the first request is recorded. Requests that
    // match no route are recorded as well.
    m_server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        Request record;
        record.method = request.method;
        record.path = request.path;
        std::string query;
        // The query is rebuilt from decoded parameters, which httplib keeps sorted by name:
        // "?b=2&a=1" is recorded as "a=1&b=2".
        for (const auto& [name, value] : request.params)
            query += (query.empty() ? "" : "&") + name + "=" + value;
        record.query = query;
        record.headers = lowerCasedHeaders(request.headers);
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(record));
        // Unhandled lets normal routing go on to the test's own routes.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Binding here rather than on the thread means that the port is known when the constructor
    // returns.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("cannot bind test server");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits up to 1000 * 2 ms = 2 seconds for the thread to start listening, then goes on either
    // way.
    for (int i = 0; i < 1000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

HttpTestServer::~HttpTestServer()
{
    // stop makes listen_after_bind return, so the join can end. Both must come before the members
    // go away, because the handler uses the list and the mutex.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string HttpTestServer::url(const std::string& path) const
{
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<HttpTestServer::Request> HttpTestServer::requests() const
{
    // The copy is made under the lock, so requests that arrive later do not change what the caller
    // holds.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t HttpTestServer::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

HttpTestServer::Request HttpTestServer::lastRequest(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    // Searches from the newest record back. The match is exact, and the recorded path has no
    // query.
    for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
        if (it->path == path)
            return *it;
    }
    return {};
}

std::string HttpTestServer::caFile()
{
    // Makes the certificates if no TLS server has needed them yet.
    return certificates().caCert;
}

HeldAnswer::HeldAnswer(HttpTestServer& server, const std::string& path)
{
    // The routes outlive this object, so the handler holds its own share of the flag instead of a
    // pointer to the object.
    auto answer = [released = m_released](const httplib::Request&, httplib::Response& response) {
        // At most 6000 * 10 ms = 60 seconds. A request that comes after the release is answered at
        // once.
        for (int i = 0; i < 6000 && !released->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.set_content("late", "text/plain");
    };
    server.server().Get(path, answer);
    server.server().Post(path, answer);
}

// Does not wait for the answer to go out; a waiting handler sees the flag at its next check, about
// 10 ms later.
HeldAnswer::~HeldAnswer()
{
    *m_released = true;
}

} // namespace ostrel::test
