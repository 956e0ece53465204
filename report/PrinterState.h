#pragma once

#include <QString>
#include <QStringList>

namespace report {

// A printer queue's state as CUPS reports it, read just before a label is
// sent: a queue that cannot print now gets no job, so that labels never
// pile up in CUPS and come out later out of step with the parcels.
//
// The query has its own connection with a time limit: a CUPS that does not
// answer within kTimeoutMs counts as no printer.
struct PrinterState {
    static constexpr int kTimeoutMs = 2000;

    // IPP printer-state values.
    enum Value { Idle = 3, Processing = 4, Stopped = 5 };

    bool answered = false; // CUPS answered in time
    bool found = false; // it knows the queue
    QString name; // the queue's name
    int state = Idle;
    bool acceptingJobs = true;
    QStringList reasons; // printer-state-reasons, "none" left out
    QString message; // printer-state-message, may be empty

    // The state of queue; an empty queue asks for CUPS's default queue (its
    // name then fills name). While the printer route is diverted, the queue
    // is ready.
    static PrinterState query(const QString& queue, int timeoutMs = kTimeoutMs);

    // True when a label may be sent: the queue is not stopped, takes jobs
    // and reports nothing that stops it.
    bool ready() const;

    // The sentence for the error line when the queue is not ready, e.g.
    // "Drucker Etiketten Papier leer: Kein Papier – kein Etikett gedruckt";
    // empty when it is ready.
    QString refusal(const QString& printer) const;

    // A state reason that keeps the printer from printing: one ending in
    // "-error", and the media, jam, door and offline reasons unless they
    // are only a warning.
    static bool stops(const QString& reason);
    // The German word for a state reason ("media-empty-error": "Papier
    // leer"), as refusal() says it; empty for a reason it has no word for.
    static QString reasonText(const QString& reason);
};

// The state of one job the station sent, looked up again before the next
// label.
struct PrintJob {
    QString printer;
    int id = 0; // CUPS's job id; 0 for none
    QString branch; // the branch number on its label

    // True while CUPS holds the job unfinished (pending, held, printing or
    // stopped); false when it is done, cancelled or aborted, or CUPS does
    // not answer within timeoutMs.
    bool waiting(int timeoutMs = PrinterState::kTimeoutMs) const;

    // "Etikett Filiale 1136474 wartet noch im Drucker Etiketten".
    QString waitingText() const;
};

} // namespace report
