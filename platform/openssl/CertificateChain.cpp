// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/openssl/CertificateChain.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>

namespace Corvelane::Platform {

namespace {

// Decides whether a PEM chain leads to an accepted authority and its first certificate names the
// host. The name is checked first, before any store is built; then the system's authorities, plus
// those of the given file, serve as anchors for libcrypto's verification. Smart pointers free each
// OpenSSL object on every return path.
struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Certificate = std::unique_ptr<X509, X509Deleter>;

Certificate parsePem(const std::string& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    if (!bio) return nullptr;
    return Certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

bool namesHost(X509* certificate, const std::string& host)
{
    if (host.empty()) return false;
    // Gives 1 only when the host is an IP address the certificate lists; a host that is no address
    // falls through to the name check.
    if (X509_check_ip_asc(certificate, host.c_str(), 0) == 1) return true;
    return X509_check_host(certificate, host.c_str(), host.size(), 0, nullptr) == 1;
}

}  // namespace

bool certificateChainTrusted(const std::vector<std::string>& chainPem, const std::string& host,
                             const std::string& caFile)
{
    if (chainPem.empty()) return false;
    const Certificate leaf = parsePem(chainPem.front());
    if (!leaf || !namesHost(leaf.get(), host)) return false;
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    if (!store) return false;
    X509_STORE_set_default_paths(store.get());
    if (!caFile.empty() && X509_STORE_load_file(store.get(), caFile.c_str()) != 1) return false;
    std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509)* stack) { sk_X509_pop_free(stack, X509_free); });
    for (std::size_t i = 1; i < chainPem.size(); ++i)
        if (Certificate next = parsePem(chainPem[i])) sk_X509_push(intermediates.get(), next.release());
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1) return false;
    // The leaf must also be allowed to act as a TLS server, not merely chain correctly.
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    return X509_verify_cert(context.get()) == 1;
}

}  // namespace Corvelane::Platform
