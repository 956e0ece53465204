#pragma once

#include "report/PrinterState.h"

#include <QList>
#include <QString>

namespace report {

// What the station check shows of a printer queue: its driver (or that it
// has none and takes the label as sent), the resolution the label is laid
// out for, its state and the jobs still waiting in it. Each query has the
// time limit of PrinterState.
struct PrinterQueue {
    struct Job {
        int id = 0;
        QString title;
        QString user;
        int state = 0; // IPP job-state
        bool own = false; // sent by this user: the station's own job
        QString stateText() const; // "wartet", "angehalten", "wird gedruckt"
    };

    PrinterState state; // name, state and reasons (answered, found)
    QString makeAndModel; // the driver's name; "Local Raw Printer" for none
    QString deviceUri;
    bool raw = false; // no driver: the document goes to the printer as sent
    int dpi = 0; // as the label is laid out; 0 when CUPS does not know it
    QList<Job> jobs; // not yet done, oldest first

    // The queue; an empty name reads CUPS's default queue.
    static PrinterQueue read(const QString& queue = QString(), int timeoutMs = PrinterState::kTimeoutMs);
    // Cancels a job; false when CUPS refused or did not answer.
    static bool cancel(int jobId, int timeoutMs = PrinterState::kTimeoutMs);

    // The state in German: "bereit", "druckt", "angehalten", and for a
    // queue that does not take jobs "nimmt keine Aufträge an".
    QString stateText() const;
    // The reasons in German (PrinterState's words where it has them, the
    // keyword as CUPS gives it otherwise); the state message appended.
    QString reasonsText() const;
};

} // namespace report
