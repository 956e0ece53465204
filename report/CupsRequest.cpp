/*
 * Sends one IPP request over a fresh connection under a single overall deadline, and reads text
 * attributes out of the answer.
 */
#include "report/CupsRequest.h"

#include <QElapsedTimer>

#include <sys/socket.h>

namespace report {

namespace {

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// Gives up at once when a wait runs out: the caller's time limit is the
// whole answer.
int giveUp(http_t*, void*) { return 0; }

} // namespace

Ipp askCups(ipp_t* request, const char* resource, int timeoutMs)
{
    // Owned from the first line, so that every early return frees the request; cupsSendRequest
    // leaves it to the caller.
    const Ipp owned(request);
    QElapsedTimer clock;
    clock.start();
    // What is left of the one budget, never negative: after 300 ms of 1000 the next step gets 700.
    const auto left = [&] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, timeoutMs, nullptr));
    if (!http || left() == 0)
        return nullptr;
    httpSetTimeout(http.get(), double(left()) / 1000.0, giveUp, nullptr);
    if (cupsSendRequest(http.get(), request, resource, ippLength(request)) != HTTP_STATUS_CONTINUE)
        return nullptr;
    if (left() == 0 || !httpWait(http.get(), left()))
        return nullptr;
    return Ipp(cupsGetResponse(http.get(), resource));
}

QString ippText(ipp_t* response, const char* name)
{
    // IPP_TAG_ZERO finds the attribute whatever its value type.
    ipp_attribute_t* attr = ippFindAttribute(response, name, IPP_TAG_ZERO);
    const char* text = attr ? ippGetString(attr, 0, nullptr) : nullptr;
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace report
