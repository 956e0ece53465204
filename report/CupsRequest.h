#pragma once

#include <QString>

#include <cups/cups.h>

#include <memory>

namespace report {

struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// One IPP request to the CUPS server (CUPS_SERVER, client.conf or the local
// socket) on a connection of its own, sent to resource ("/", "/jobs/"): its
// answer, or nullptr when none came within timeoutMs. Takes the request.
// The deadline is kept here, since libcups waits beyond its own timeout
// (sending alone may wait a second for an early answer).
Ipp askCups(ipp_t* request, const char* resource, int timeoutMs);

// The first text of an attribute of an answer; empty when it has none.
QString ippText(ipp_t* response, const char* name);

} // namespace report
