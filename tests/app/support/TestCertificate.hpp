/*
 * Builds a key and a certificate in memory through OpenSSL and hands both back as PEM strings, so
 * callers never handle OpenSSL objects. make() fills in the fields, signs last, and passes each
 * object through toPEM(), which lends a writer a memory BIO and copies out what it wrote.
 */
#pragma once
// A self-signed TLS certificate for "localhost" and 127.0.0.1, made by the test at run time
// (an EC P-256 key, valid for a day), as PEM texts. Nothing of it is kept on disk.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace velmora::testing {

struct TestCertificate {
    std::string certificatePEM;
    std::string privateKeyPEM;

    static TestCertificate make() {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        if (!key || !cert) throw std::runtime_error("openssl");
        // X.509 versions count from zero, so 2 means v3, the version that can carry the extensions
        // added below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        // Starting an hour in the past keeps a small clock difference from making the certificate
        // not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        // The signature covers the fields and extensions set above, so changes to them have to
        // come before it.
        X509_sign(cert, key, EVP_sha256());

        TestCertificate out;
        out.certificatePEM = toPEM([&](BIO* bio) { PEM_write_bio_X509(bio, cert); });
        out.privateKeyPEM = toPEM([&](BIO* bio) {
            PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        });
        X509_free(cert);
        EVP_PKEY_free(key);
        return out;
    }

  private:
    template <class Write>
    static std::string toPEM(Write write) {
        BIO* bio = BIO_new(BIO_s_mem());
        write(bio);
        char* data = nullptr;
        // data points into memory that the BIO owns, so the text is copied before BIO_free().
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    }
};

}  // namespace velmora::testing
