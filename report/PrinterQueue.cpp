/*
 * Asks CUPS over IPP what a print queue is and which jobs wait in it, cancels a job, and puts
 * states and reasons into German. read goes in steps: first the state, then driver and device,
 * resolution and jobs. The first step decides whether the rest is asked at all, and a jobs request
 * without an answer leaves the list empty but keeps what was read before. The text methods work on
 * the values already read.
 */
#include "report/PrinterQueue.h"

#include "report/CupsRequest.h"
#include "report/PrinterDevice.h"
#include "report/PrinterRoute.h"

#include <QByteArray>

#include <cups/cups.h>

#include <memory>

namespace report {

namespace {

// Builds the printer-uri that tells CUPS which queue a request is about. The coding flag escapes
// characters a URI can't hold, so a space in a name becomes %20.
void addPrinterUri(ipp_t* request, const QByteArray& name)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     name.constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
}

} // namespace

QString PrinterQueue::Job::stateText() const
{
    switch (state) {
    case IPP_JSTATE_PENDING: return QStringLiteral("wartet");
    case IPP_JSTATE_HELD: return QStringLiteral("zurückgehalten");
    case IPP_JSTATE_PROCESSING: return QStringLiteral("wird gedruckt");
    case IPP_JSTATE_STOPPED: return QStringLiteral("angehalten");
    }
    // A state not listed above, such as canceled, aborted or completed, ends up here.
    return QStringLiteral("fertig");
}

PrinterQueue PrinterQueue::read(const QString& queue, int timeoutMs)
{
    PrinterQueue q;
    q.state = PrinterState::query(queue, timeoutMs);
    // While the route is diverted, CUPS isn't asked for the details either; the caller gets just
    // the state.
    if (!q.state.answered || !q.state.found || PrinterRoute::diverted())
        return q;
    // Taken from the state and not from the parameter, which is empty when the default queue is
    // wanted. An instance is cut off: "Etiketten/klein" asks for "Etiketten".
    const QByteArray name = q.state.name.section(QLatin1Char('/'), 0, 0).toUtf8();

    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    addPrinterUri(request, name);
    static const char* const wanted[] = {"printer-make-and-model", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    if (const Ipp response = askCups(request, "/", timeoutMs)) {
        q.makeAndModel = ippText(response.get(), "printer-make-and-model");
        q.deviceUri = ippText(response.get(), "device-uri");
    }
    // CUPS names a queue without a driver so; one without any name has
    // none either.
    q.raw = q.makeAndModel.isEmpty() || q.makeAndModel == QLatin1String("Local Raw Printer");
    q.dpi = PrinterDevice::queueResolution(q.state.name);

    request = ippNewRequest(IPP_OP_GET_JOBS);
    addPrinterUri(request, name);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
    static const char* const jobWanted[] = {"job-id", "job-name", "job-originating-user-name", "job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(jobWanted)),
                  nullptr, jobWanted);
    const Ipp response = askCups(request, "/", timeoutMs);
    if (!response)
        return q;
    const QString me = QString::fromUtf8(cupsUser());
    Job job;
    // The answer is one flat list in which an attribute outside the job group separates one job
    // from the next. With jobs 7 and 8, the leading attributes find id 0 and add nothing, the
    // separator after 7 adds it and clears job, and 8 is still held when the list ends, so it is
    // added after the loop.
    for (ipp_attribute_t* attr = ippFirstAttribute(response.get()); attr; attr = ippNextAttribute(response.get())) {
        if (ippGetGroupTag(attr) != IPP_TAG_JOB) {
            if (job.id > 0)
                q.jobs.append(job);
            job = Job();
            continue;
        }
        const char* n = ippGetName(attr);
        if (!n)
            continue;
        const QByteArray attrName(n);
        if (attrName == "job-id")
            job.id = ippGetInteger(attr, 0);
        else if (attrName == "job-name")
            job.title = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (attrName == "job-originating-user-name")
            job.user = QString::fromUtf8(ippGetString(attr, 0, nullptr));
        else if (attrName == "job-state")
            job.state = ippGetInteger(attr, 0);
    }
    if (job.id > 0)
        q.jobs.append(job);
    for (Job& j : q.jobs)
        j.own = j.user == me;
    return q;
}

bool PrinterQueue::cancel(int jobId, int timeoutMs)
{
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    const Ipp response = askCups(request, "/jobs/", timeoutMs);
    // The success codes run up to IPP_STATUS_OK_CONFLICTING; a higher status is a refusal. Without
    // a response the result is false before a status is read.
    return response && ippGetStatusCode(response.get()) <= IPP_STATUS_OK_CONFLICTING;
}

QString PrinterQueue::stateText() const
{
    if (!state.answered)
        return QStringLiteral("CUPS antwortet nicht");
    if (!state.found)
        return QStringLiteral("kein Drucker eingerichtet");
    QString text;
    switch (state.state) {
    case PrinterState::Processing: text = QStringLiteral("druckt"); break;
    case PrinterState::Stopped: text = QStringLiteral("angehalten"); break;
    default: text = QStringLiteral("bereit");
    }
    if (!state.acceptingJobs)
        text += QStringLiteral(", nimmt keine Aufträge an");
    return text;
}

QString PrinterQueue::reasonsText() const
{
    QStringList words;
    for (const QString& reason : state.reasons) {
        if (reason == QLatin1String("paused"))
            continue; // the state says it
        QString word = PrinterState::reasonText(reason);
        if (word.isEmpty())
            word = reason;
        if (!PrinterState::stops(reason))
            word += QStringLiteral(" (Hinweis)");
        // Compared with the suffix already added: two keywords with the same German word show up
        // once, but a stopping reason and a note with that word both stay.
        if (!words.contains(word))
            words << word;
    }
    // No words are left when, for example, "paused" was the only reason; the message then stands
    // alone.
    if (words.isEmpty())
        return state.message.isEmpty() ? QStringLiteral("keine") : state.message;
    QString text = words.join(QStringLiteral(", "));
    if (!state.message.isEmpty())
        text += QStringLiteral(": ") + state.message;
    return text;
}

} // namespace report
