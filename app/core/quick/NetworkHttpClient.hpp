#pragma once
// The portal requests over QNetworkAccessManager (HTTPS, the system's trust store). Replies
// come on the thread that owns the client, the GUI thread in the app. A test adds the
// certificate of its own local server to the trusted ones.

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>

#include "app/core/HttpClient.hpp"

namespace velmora {

class NetworkHttpClient final : public HttpClient {
  public:
    explicit NetworkHttpClient(QNetworkAccessManager* manager = nullptr);
    ~NetworkHttpClient() override;

    // Certificates trusted besides the system's (a test server's own).
    void setExtraTrust(QList<QSslCertificate> certificates) { extraTrust_ = std::move(certificates); }

    void get(const HttpRequest& request, Reply reply) override;

  private:
    QNetworkAccessManager* manager_;
    bool ownsManager_;
    QList<QSslCertificate> extraTrust_;
};

}  // namespace velmora
