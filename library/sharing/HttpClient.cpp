/*
 * Performs one blocking HTTP request on a curl handle made for that call. send sets the options,
 * then curl calls back into receive, supply and progress, which share one Transfer on send's
 * stack: the answer collects in it, and the upload file and stop flag are reached through it. A
 * callback can only make curl stop; send then turns the result code into TransportError or
 * TransferCancelled. The one thing shared between calls is curl's global initialisation.
 */
#include "sharing/HttpClient.h"

#include "sharing/TransferError.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace lumivale::HttpClient {
namespace {

// The callbacks' context, which must outlive curl_easy_perform. It owns neither pointer: the flag
// belongs to the caller, and the file is closed by send's unique_ptr.
struct Transfer {
    const std::atomic<bool>* stop = nullptr;
    QByteArray answer;
    // Lets send tell an oversized answer from other write errors, since curl reports the same code
    // for both.
    bool tooLarge = false;
    std::FILE* upload = nullptr;
};

// Checks the size before appending, so an answer of exactly maxAnswerBytes still passes. This also
// bounds answers that declare no length, which CURLOPT_MAXFILESIZE_LARGE can't refuse in advance.
size_t receive(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->answer.size() + qint64(bytes) > maxAnswerBytes) {
        transfer->tooLarge = true;
        return 0; // makes curl stop with a write error
    }
    transfer->answer.append(data, qsizetype(bytes));
    return bytes;
}

size_t supply(char* buffer, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t read = std::fread(buffer, 1, size * count, transfer->upload);
    // fread returns 0 both at the end and on an error. Returning 0 to curl means the body is
    // complete, so an error has to abort instead.
    if (read == 0 && std::ferror(transfer->upload)) return CURL_READFUNC_ABORT;
    return read;
}

// curl also calls this while no data flows, so a stalled transfer can be cancelled too. A result
// other than 0 ends it with CURLE_ABORTED_BY_CALLBACK.
int progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* transfer = static_cast<const Transfer*>(context);
    return transfer->stop && transfer->stop->load() ? 1 : 0;
}

// Several threads may send their first request at once; call_once makes the others wait until the
// initialisation is finished.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

HttpResponse send(const HttpRequest& request, const std::atomic<bool>* stop) {
    globalInit();
    if (stop && stop->load()) throw TransferCancelled();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) throw TransportError(QStringLiteral("The network isn't available."));
    CURL* c = curl.get();
    Transfer transfer;
    transfer.stop = stop;

    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // At least 1, because curl takes 0 as "use the default" for the connect limit and as "off" for
    // the low-speed check.
    const long idle = std::max(1, request.idleSeconds);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, idle);
    // Together with the next option: less than one byte per second for idle seconds ends the
    // transfer, however long it has run by then.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxAnswerBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // curl calls the progress function only when this is 0.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);

    // curl keeps a pointer to this list rather than a copy, so it must live until the transfer has
    // ended.
    std::unique_ptr<curl_slist, CurlFree> headers;
    auto addHeader = [&](const QByteArray& line) {
        // On failure the old list is untouched and headers still owns it. On success grown is the
        // head of the same list, so the old pointer is released before the reset, which would
        // otherwise free nodes still in use.
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (!grown) throw TransportError(QStringLiteral("The network isn't available."));
        (void)headers.release();
        headers.reset(grown);
    };
    for (const auto& [name, value] : request.headers) {
        // curl sends a header line as given: a line break or NUL in it would start a header of its own.
        if (value.contains('\r') || value.contains('\n') || value.contains('\0'))
            throw TransportError(QStringLiteral("The request couldn't be made."));
        addHeader(name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before a body, and no default Accept line.
    addHeader("Expect:");

    std::unique_ptr<std::FILE, CurlFree> file;
    if (!request.bodyFile.isEmpty()) {
        file.reset(std::fopen(request.bodyFile.toLocal8Bit().constData(), "rb"));
        if (!file) throw TransportError(QStringLiteral("The file to upload couldn't be read."));
        std::fseek(file.get(), 0, SEEK_END);
        const long size = std::ftell(file.get());
        std::fseek(file.get(), 0, SEEK_SET);
        transfer.upload = file.get();
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, supply);
        curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(std::max(0L, size)));
        // CURLOPT_UPLOAD implies PUT, and the body fields below imply POST; the custom request
        // puts the caller's method in their place.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else if (request.body) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
        // Not copied by curl: the bytes stay the request's, which outlives this blocking call. The
        // size is set explicitly, so a NUL in the body doesn't end it.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->constData());
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(c);
    // Tested first, so a flag set just as the transfer ends wins even over a complete answer.
    if (code == CURLE_ABORTED_BY_CALLBACK || (stop && stop->load())) throw TransferCancelled();
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throw TransportError(QStringLiteral("The server's answer was too large."));
    if (code == CURLE_OPERATION_TIMEDOUT) throw TransportError(QStringLiteral("The request timed out."));
    if (code != CURLE_OK)
        throw TransportError(QStringLiteral("The server couldn't be reached (%1).").arg(QString::fromUtf8(curl_easy_strerror(code))));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error status isn't an exception: a 404 comes back as an ordinary response for the
    // caller to judge.
    return {int(status), std::move(transfer.answer)};
}

} // namespace lumivale::HttpClient
