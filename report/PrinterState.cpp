/*
 * Asks CUPS over IPP about a queue or a job and turns the answer into a yes or no and a German
 * sentence. query() fills a PrinterState; ready() and refusal() then work on that snapshot and
 * send nothing themselves. Both go through stops() and one table of reasons, so what blocks a
 * queue and what is said about it agree. PrintJob::waiting() makes a request of its own. While the
 * printer route is diverted, neither request is made.
 */
#include "report/PrinterState.h"

#include "report/CupsRequest.h"
#include "report/PrinterRoute.h"

#include <QByteArray>

#include <cups/cups.h>

#include <memory>

namespace report {

namespace {

// Cutting the severity lets one table row match every form of a reason: "media-empty-error" and
// "media-empty-report" both become "media-empty". A reason without such a suffix comes back
// unchanged.
QString severityStripped(const QString& reason)
{
    for (const char* suffix : {"-error", "-warning", "-report"})
        if (reason.endsWith(QLatin1String(suffix)))
            return reason.chopped(int(qstrlen(suffix)));
    return reason;
}

// The words for the reasons that stop a printer, in the order they are
// said when several stand together.
struct ReasonText {
    const char* reason;
    const char* text;
};
// Adding a row does more than give a reason a text: stops() then also treats the reason as one
// that blocks printing, unless it ends in "-warning".
const ReasonText kReasonTexts[] = {
    {"media-empty", "Papier leer"}, {"media-needed", "Papier leer"}, {"media-jam", "Papierstau"},
    {"door-open", "Klappe offen"},  {"offline", "nicht erreichbar"},
};

} // namespace

PrinterState PrinterState::query(const QString& queue, int timeoutMs)
{
    PrinterState s;
    if (PrinterRoute::diverted()) {
        // The remaining defaults (Idle, accepting jobs, no reasons) are what make ready() true
        // here.
        s.answered = true;
        s.found = true;
        s.name = queue.isEmpty() ? PrinterRoute::divertedPrinter() : queue;
        return s;
    }
    // The queue's own name, without an instance ("Etiketten/klein").
    const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toUtf8();
    // Without a name the request carries no printer-uri; the operation itself asks for the default
    // queue.
    ipp_t* request = ippNewRequest(name.isEmpty() ? IPP_OP_CUPS_GET_DEFAULT : IPP_OP_GET_PRINTER_ATTRIBUTES);
    if (!name.isEmpty()) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                         name.constData());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    }
    static const char* const wanted[] = {"printer-name", "printer-state", "printer-state-reasons",
                                         "printer-state-message", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);

    const Ipp response = askCups(request, "/", timeoutMs);
    // answered and found both stay false, which refusal() words as "nicht erreichbar".
    if (!response)
        return s;
    s.answered = true;
    // A missing queue (or no default at all) is answered "not found".
    s.found = ippGetStatusCode(response.get()) <= IPP_STATUS_OK_CONFLICTING;
    if (!s.found) {
        s.name = QString::fromUtf8(name);
        return s;
    }
    s.name = name.isEmpty() ? ippText(response.get(), "printer-name") : QString::fromUtf8(name);
    // An attribute missing from the answer leaves the field's default, so a queue that sends no
    // printer-state counts as Idle.
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
        s.state = ippGetInteger(attr, 0);
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        s.acceptingJobs = ippGetBoolean(attr, 0) != 0;
    if (ipp_attribute_t* attr = ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(attr); ++i) {
            const QString reason = QString::fromUtf8(ippGetString(attr, i, nullptr));
            if (!reason.isEmpty() && reason != QLatin1String("none"))
                s.reasons << reason;
        }
    }
    s.message = ippText(response.get(), "printer-state-message").trimmed();
    // The scheduler's own words for a queue stopped or rejecting without a
    // reason given say nothing the German text does not.
    if (s.message == QLatin1String("Paused") || s.message == QLatin1String("Rejecting Jobs"))
        s.message.clear();
    return s;
}

// The suffix decides first: "-warning" passes even for a listed reason, "-error" stops even for an
// unlisted one such as "toner-empty-error". Otherwise the table decides: "offline" and
// "media-jam-report" stop, "toner-low" does not.
bool PrinterState::stops(const QString& reason)
{
    if (reason.endsWith(QLatin1String("-warning")))
        return false;
    if (reason.endsWith(QLatin1String("-error")))
        return true;
    const QString base = severityStripped(reason);
    for (const ReasonText& r : kReasonTexts)
        if (base == QLatin1String(r.reason))
            return true;
    return false;
}

QString PrinterState::reasonText(const QString& reason)
{
    const QString base = severityStripped(reason);
    for (const ReasonText& r : kReasonTexts)
        if (base == QLatin1String(r.reason))
            return QString::fromUtf8(r.text);
    return QString();
}

bool PrinterState::ready() const
{
    // answered and found need their own test, because the defaults of the other fields describe a
    // working queue.
    if (!answered || !found || state == Stopped || !acceptingJobs)
        return false;
    for (const QString& reason : reasons)
        if (stops(reason))
            return false;
    return true;
}

QString PrinterState::refusal(const QString& printer) const
{
    if (ready())
        return QString();
    QString what;
    // The table is the outer loop, so its order decides and not the order CUPS lists the reasons
    // in: "door-open" followed by "media-empty" gives "Papier leer".
    for (const ReasonText& r : kReasonTexts) {
        for (const QString& reason : reasons)
            if (stops(reason) && severityStripped(reason) == QLatin1String(r.reason))
                what = QString::fromUtf8(r.text);
        if (!what.isEmpty())
            break;
    }
    if (what.isEmpty()) {
        for (const QString& reason : reasons)
            if (reason.endsWith(QLatin1String("-error")))
                what = QStringLiteral("gestört");
    }
    if (what.isEmpty() && (!answered || !found))
        what = QStringLiteral("nicht erreichbar");
    if (what.isEmpty() && state == Stopped)
        what = QStringLiteral("angehalten");
    // ready() was false and the other causes are ruled out by now, so the queue must be rejecting
    // jobs.
    if (what.isEmpty())
        what = QStringLiteral("nimmt keine Aufträge an");
    // Both values go into one arg() call, so a "%2" inside the printer's name is not taken for a
    // placeholder.
    QString text = QStringLiteral("Drucker %1 %2").arg(printer, what);
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return text + QStringLiteral(" – kein Etikett gedruckt");
}

bool PrintJob::waiting(int timeoutMs) const
{
    if (id <= 0 || PrinterRoute::diverted())
        return false;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "job-state");
    const Ipp response = askCups(request, "/", timeoutMs);
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return false;
    ipp_attribute_t* attr = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
    // IPP numbers the job states in order: pending 3 to stopped 6 lie below canceled 7, aborted 8
    // and completed 9, so one comparison covers the unfinished ones. An answer without the
    // attribute counts as finished.
    return attr && ippGetInteger(attr, 0) < IPP_JSTATE_CANCELED;
}

QString PrintJob::waitingText() const
{
    return QStringLiteral("Etikett Filiale %1 wartet noch im Drucker %2").arg(branch, printer);
}

} // namespace report
