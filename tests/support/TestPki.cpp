/*
 * Builds a certificate authority and server certificates with OpenSSL and writes them as PEM
 * files. The constructor makes the folder, the CA key and the self-signed CA certificate; each
 * issueServerCertificate() call then makes a fresh key and a certificate signed with the CA key.
 * newCert() fills in the common fields, after which the caller sets the issuer, adds extensions
 * and signs, in that order, because the signature covers all the rest. The files live as long as
 * the TestPki object, so it must outlast every use of the paths it returns.
 */
#include "TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace tavrel::test {

namespace fs = std::filesystem;

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Deleter {
    void operator()(X509* c) const { X509_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using Cert = std::unique_ptr<X509, X509Deleter>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what + " failed");
    }
}

Pkey newKey() {
#ifdef _WIN32
    // Under Wine the certificate chain check now and then calls a valid ECDSA signature invalid
    // (trust error 0x8); RSA signatures check reliably there.
    Pkey key(EVP_RSA_gen(2048));
#else
    Pkey key(EVP_EC_gen("P-256"));
#endif
    check(key != nullptr, "key generation");
    return key;
}

// The context gives OpenSSL both certificates, from which values such as "hash" and "keyid:always"
// are worked out. The subject's public key must therefore be set already.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    const int ok = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is freed here, before the check can throw.
    X509_EXTENSION_free(ext);
    check(ok == 1, "adding an extension");
}

Cert newCert(const std::string& commonName, EVP_PKEY* key, long serial) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    // The name belongs to the certificate and is edited in place, so it is not freed here.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    check(X509_set_pubkey(cert.get(), key) == 1, "setting the public key");
    return cert;
}

template <typename Write>
void writePem(const fs::path& path, Write write) {
    FILE* file = std::fopen(path.string().c_str(), "wb");
    check(file != nullptr, "opening a PEM file");
    // The result is kept until the file is closed, so that a failed write does not leak the handle
    // when check() throws.
    const bool ok = write(file) == 1;
    std::fclose(file);
    check(ok, "writing a PEM file");
}

fs::path makeTempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path dir = fs::temp_directory_path() / ("tavrel-pki-" + std::to_string(random()) +
                                                          "-" + std::to_string(counter++));
        // create_directory returns false when the folder exists already, and the loop then tries
        // another name. The folder is thus new, and the destructor's remove_all cannot delete
        // somebody else's files.
        if (fs::create_directory(dir)) {
            return dir;
        }
    }
    throw std::runtime_error("test certificate: no temporary folder");
}

}  // namespace

struct TestPki::Impl {
    fs::path dir;
    fs::path caFile;
    Pkey caKey;
    Cert caCert;
    // The CA itself takes serial 1, so server certificates count from 2 and no serial repeats
    // under this issuer.
    long nextSerial = 2;
    int issued = 0;
};

TestPki::TestPki(const std::string& caName) : impl_(std::make_unique<Impl>()) {
    impl_->dir = makeTempDir();
    impl_->caKey = newKey();
    impl_->caCert = newCert(caName, impl_->caKey.get(), 1);
    X509* ca = impl_->caCert.get();
    // Issuer and subject are the same name, as a self-signed root needs.
    check(X509_set_issuer_name(ca, X509_get_subject_name(ca)) == 1, "issuer");
    addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    // Server certificates copy this identifier through "keyid:always", so issuing them would fail
    // without it.
    addExtension(ca, ca, NID_subject_key_identifier, "hash");
    // X509_sign returns the signature's size, or 0 on failure, hence the comparison with zero
    // rather than with 1.
    check(X509_sign(ca, impl_->caKey.get(), EVP_sha256()) > 0, "signing the CA");
    impl_->caFile = impl_->dir / "ca.pem";
    writePem(impl_->caFile, [&](FILE* f) { return PEM_write_X509(f, ca); });
}

TestPki::~TestPki() {
    // With an error code, a file that cannot be removed does not make the destructor throw.
    std::error_code ignored;
    fs::remove_all(impl_->dir, ignored);
}

const fs::path& TestPki::caFile() const {
    return impl_->caFile;
}

TlsIdentity TestPki::issueServerCertificate(const std::string& subjectAltNames, Validity validity) {
    Pkey key = newKey();
    Cert cert = newCert("tavrel test server", key.get(), impl_->nextSerial++);
    // Replaces the period newCert() set: from 25 hours ago to 1 hour ago, a full day that is over.
    if (validity == Validity::Expired) {
        X509_gmtime_adj(X509_getm_notBefore(cert.get()), -25L * 3600);
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), -3600);
    }
    X509* ca = impl_->caCert.get();
    check(X509_set_issuer_name(cert.get(), X509_get_subject_name(ca)) == 1, "issuer");
    addExtension(cert.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), ca, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), ca, NID_ext_key_usage, "serverAuth");
    // A string that OpenSSL cannot parse gives no extension, and check() throws before any file is
    // written.
    addExtension(cert.get(), ca, NID_subject_alt_name, subjectAltNames);
    addExtension(cert.get(), ca, NID_authority_key_identifier, "keyid:always");
    check(X509_sign(cert.get(), impl_->caKey.get(), EVP_sha256()) > 0, "signing");

    // Files are numbered server0, server1 and so on, so identities issued earlier stay usable.
    const std::string stem = "server" + std::to_string(impl_->issued++);
    TlsIdentity identity{impl_->dir / (stem + ".pem"), impl_->dir / (stem + ".key")};
    writePem(identity.certFile, [&](FILE* f) { return PEM_write_X509(f, cert.get()); });
    writePem(identity.keyFile, [&](FILE* f) {
        // No cipher and no password: the key is written unencrypted, and a server can load it
        // without a prompt.
        return PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return identity;
}

}  // namespace tavrel::test
