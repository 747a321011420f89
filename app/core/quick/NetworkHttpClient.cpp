#include "NetworkHttpClient.hpp"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace velmora {
namespace {

// The most set aside ahead for an announced body; a longer one still arrives, in steps.
constexpr qlonglong kMaxReservedBody = 512ll << 20;

}  // namespace

NetworkHttpClient::NetworkHttpClient(QNetworkAccessManager* manager)
    : manager_(manager ? manager : new QNetworkAccessManager), ownsManager_(manager == nullptr) {}

NetworkHttpClient::~NetworkHttpClient() {
    if (ownsManager_) delete manager_;
}

void NetworkHttpClient::get(const HttpRequest& request, Reply reply) {
    const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        reply(std::nullopt);  // the portal speaks HTTPS only
        return;
    }
    QNetworkRequest networkRequest(url);
    networkRequest.setTransferTimeout(static_cast<int>(request.timeoutSeconds * 1000));
    for (const auto& [name, value] : request.headers) {
        networkRequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    if (!extraTrust_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraTrust_);
        networkRequest.setSslConfiguration(tls);
    }

    QNetworkReply* networkReply = manager_->get(networkRequest);
    // The body is gathered as it arrives, straight into the text the core keeps.
    auto body = std::make_shared<std::string>();
    // Room for the announced length at once, so the body is one block and not a trail of
    // ever larger copies (a large list would otherwise leave that trail resident).
    QObject::connect(networkReply, &QNetworkReply::metaDataChanged, networkReply, [networkReply, body] {
        const qlonglong length = networkReply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (length > 0 && body->empty()) {
            body->reserve(static_cast<std::size_t>(std::min<qlonglong>(length, kMaxReservedBody)));
        }
    });
    QObject::connect(networkReply, &QNetworkReply::readyRead, networkReply, [networkReply, body] {
        const QByteArray chunk = networkReply->readAll();
        body->append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    });
    QObject::connect(networkReply, &QNetworkReply::finished, networkReply,
                     [networkReply, body, reply = std::move(reply)] {
        networkReply->deleteLater();
        const QVariant status = networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            reply(std::nullopt);  // no HTTP answer: transport error, TLS failure, time-out
            return;
        }
        const QByteArray rest = networkReply->readAll();
        body->append(rest.constData(), static_cast<std::size_t>(rest.size()));
        HttpResponse response;
        response.status = status.toInt();
        for (const auto& [name, value] : networkReply->rawHeaderPairs()) {
            response.headers[name.toLower().toStdString()] = value.toStdString();
        }
        response.body = std::move(*body);
        reply(std::move(response));
    });
}

}  // namespace velmora
