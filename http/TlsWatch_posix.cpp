// OpenSSL, the TLS library of libcurl here: a check of its own beside curl's sees each
// certificate that fails, with its names and dates.
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstring>
#include <ctime>
#include <memory>

#include "TlsWatch.h"

namespace tavrel::http {

namespace {

int WatchIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

std::string NameText(const X509_NAME* name) {
    if (name == nullptr) {
        return {};
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    if (!out ||
        X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
        return {};
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) {
        return {};
    }
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts) > 0 ? text : "";
}

CertificateProblem::Kind KindOf(int error) {
    using Kind = CertificateProblem::Kind;
    switch (error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return Kind::Expired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return Kind::NotYetValid;
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
            return Kind::UnknownIssuer;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
            return Kind::SelfSigned;
        default:
            return Kind::Other;
    }
}

// Beside curl's: it changes no verdict, it only keeps the first certificate that fails.
int Check(int ok, X509_STORE_CTX* store) {
    if (ok == 1) {
        return ok;
    }
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* watch = ssl == nullptr ? nullptr
                                 : static_cast<CertificateWatch*>(
                                       SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), WatchIndex()));
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    if (watch != nullptr && certificate != nullptr) {
        CertificateProblem problem;
        problem.kind = KindOf(X509_STORE_CTX_get_error(store));
        problem.depth = X509_STORE_CTX_get_error_depth(store);
        problem.subject = NameText(X509_get_subject_name(certificate));
        problem.issuer = NameText(X509_get_issuer_name(certificate));
        problem.notBefore = TimeText(X509_get0_notBefore(certificate));
        problem.notAfter = TimeText(X509_get0_notAfter(certificate));
        watch->record(std::move(problem));
    }
    return ok;
}

CURLcode AddCheck(CURL*, void* context, void* watch) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ctx, WatchIndex(), watch);
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), &Check);
    return CURLE_OK;
}

bool CurlSpeaksOpenSsl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->ssl_version != nullptr &&
           std::strncmp(info->ssl_version, "OpenSSL/", 8) == 0;
}

}  // namespace

void CertificateWatch::install(CURL* h) {
    // Only OpenSSL hands its context to this callback; another library's curl says no more.
    if (!CurlSpeaksOpenSsl()) {
        return;
    }
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddCheck);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, this);
}

TrustStore TrustStoreOf(CURL* h, const std::string& caFile) {
    if (!caFile.empty()) {
        return {"the CA file " + caFile, "add it to that file"};
    }
    char* file = nullptr;
    char* folder = nullptr;
    curl_easy_getinfo(h, CURLINFO_CAINFO, &file);
    curl_easy_getinfo(h, CURLINFO_CAPATH, &folder);
    std::string name = file != nullptr     ? "the CA file " + std::string(file)
                       : folder != nullptr ? "the CA folder " + std::string(folder)
                                           : std::string("the system's CA certificates");
    return {name,
            "on Debian, copy it to /usr/local/share/ca-certificates/ as a .crt file and run "
            "update-ca-certificates"};
}

}  // namespace tavrel::http
