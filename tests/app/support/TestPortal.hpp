/*
 * Serves canned HTTP answers over TLS from inside the test process, driven by Qt signals. accept()
 * gives each connection a buffer that collects bytes until the blank line ending the header;
 * respond() then parses and records the header, looks up the path, writes the answer and closes.
 * Answers and requests are plain members without a lock, so they belong to the thread that runs
 * the event loop, and that loop has to run for anything to be served.
 */
#pragma once
// The maker's portal as a local HTTPS server (QSslServer on 127.0.0.1, a certificate made at
// run time): each path answers as the test sets it, and every request is kept with its headers.

#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <map>
#include <string>
#include <vector>

#include "TestCertificate.hpp"

namespace velmora::testing {

class TestPortal {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::map<std::string, std::string> headers;
    };
    struct Request {
        std::string path;
        std::map<std::string, std::string> headers;  // names lower-cased
    };

    TestPortal() : tls_(TestCertificate::make()) {
        certificate_ = QSslCertificate(QByteArray::fromStdString(tls_.certificatePEM));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate_);
        config.setPrivateKey(QSslKey(QByteArray::fromStdString(tls_.privateKeyPEM), QSsl::Ec));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(config);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_,
                         [this] { accept(); });
        // Port 0 lets the system pick a free port, which host() reads back, so several portals can
        // run side by side.
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QSslCertificate certificate() const { return certificate_; }
    std::string host() const { return "localhost:" + std::to_string(server_.serverPort()); }
    std::string url(const std::string& path) const { return "https://" + host() + path; }

    void set(const std::string& path, Answer answer) { answers_[path] = std::move(answer); }
    const std::vector<Request>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

  private:
    void accept() {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            // The buffer is shared by both lambdas and freed here, when the connection ends; the
            // socket is the context object, so neither lambda runs after it is gone.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                // A header may arrive in several reads, so nothing is answered until its end is
                // in.
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                respond(socket, buffer->left(end));
                buffer->clear();
            });
        }
    }

    void respond(QTcpSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        Request request;
        // "GET /a?x=1 HTTP/1.1" gives the path "/a?x=1": the query stays part of the key looked up
        // in answers_. value() yields an empty text when the line is too short.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1).toStdString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0) continue;
            // Only the first colon splits, so "Host: localhost:8443" is kept as "host" with
            // "localhost:8443". Trimming also removes the carriage return left by splitting at the
            // newline, and a repeated name keeps its last value.
            request.headers[lines[i].left(colon).trimmed().toLower().toStdString()] =
                lines[i].mid(colon + 1).trimmed().toStdString();
        }
        requests_.push_back(request);

        auto it = answers_.find(request.path);
        Answer answer = it != answers_.end() ? it->second : Answer{404, "not here", {}};
        QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        for (const auto& [name, value] : answer.headers) {
            out += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(answer.body.size())) +
               "\r\nConnection: close\r\n\r\n";
        out += QByteArray::fromStdString(answer.body);
        socket->write(out);
        socket->flush();
        // Qt closes the socket only after the bytes still waiting have been written.
        socket->disconnectFromHost();
    }

    TestCertificate tls_;
    QSslCertificate certificate_;
    QSslServer server_;
    std::map<std::string, Answer> answers_;
    std::vector<Request> requests_;
};

}  // namespace velmora::testing
