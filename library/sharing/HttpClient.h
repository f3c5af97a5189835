#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace lumivale {

struct HttpRequest {
    QByteArray method = "GET";
    QString url;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // sent in this order, names as given
    std::optional<QByteArray> body;                         // none: no body
    QString bodyFile;                                       // a file streamed from disk as the body instead
    int idleSeconds = 60;                                   // connect limit, and longest stretch without data
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// Blocking HTTP(S) on libcurl, one connection per call. Redirects are never followed (a bearer token must
// not reach another host), certificates are always verified, only http and https are spoken, and an
// answer over maxAnswerBytes is refused. There is no total time limit: a transfer gives up only after
// idleSeconds without progress. Any thread; several at once.
namespace HttpClient {

inline constexpr qint64 maxAnswerBytes = 16 * 1024 * 1024;

// Throws TransportError when no answer arrives or a header value holds a line break or NUL (nothing is
// sent then), TransferCancelled as soon as *stop is set.
HttpResponse send(const HttpRequest& request, const std::atomic<bool>* stop = nullptr);

} // namespace HttpClient
} // namespace lumivale
