// The printer queue's state as the label printing judges it: which states
// let a label go out and the words the red line has for the others, built
// without a server; and a CUPS that takes the connection but never answers.

#include "report/PrinterState.h"
#include "report/PrinterDevice.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using report::PrinterState;

PrinterState state(int value, bool accepting, const QStringList& reasons, const QString& message = {})
{
    PrinterState s;
    s.answered = true;
    s.found = true;
    s.name = QStringLiteral("Etiketten");
    s.state = value;
    s.acceptingJobs = accepting;
    s.reasons = reasons;
    s.message = message;
    return s;
}

TEST(PrinterState, OnlyAQueueThatCanPrintNowIsReadyAndTheOthersAreSaidInGerman)
{
    using S = PrinterState;
    struct Case {
        const char* name;
        PrinterState state;
        const char* refusal; // nullptr: ready
    };
    const Case cases[] = {
        {"idle", state(S::Idle, true, {}), nullptr},
        {"printing", state(S::Processing, true, {}), nullptr},
        {"only a warning", state(S::Processing, true, {"media-empty-warning", "cups-missing-filter-warning"}), nullptr},
        {"connecting", state(S::Processing, true, {"connecting-to-device"}), nullptr},
        {"low toner reported", state(S::Idle, true, {"toner-low-report"}), nullptr},
        {"stopped", state(S::Stopped, true, {"paused"}), "Drucker Etiketten angehalten – kein Etikett gedruckt"},
        {"stopped with the queue's message", state(S::Stopped, true, {"paused"}, "Rolle wechseln"),
         "Drucker Etiketten angehalten: Rolle wechseln – kein Etikett gedruckt"},
        {"out of paper, stopped by the backend",
         state(S::Stopped, true, {"media-empty-error", "paused"}, "Kein Papier"),
         "Drucker Etiketten Papier leer: Kein Papier – kein Etikett gedruckt"},
        {"media needed while printing", state(S::Processing, true, {"media-needed-error"}),
         "Drucker Etiketten Papier leer – kein Etikett gedruckt"},
        {"media empty without a severity", state(S::Processing, true, {"media-empty"}),
         "Drucker Etiketten Papier leer – kein Etikett gedruckt"},
        {"jam", state(S::Processing, true, {"media-jam-error"}),
         "Drucker Etiketten Papierstau – kein Etikett gedruckt"},
        {"door open", state(S::Idle, true, {"door-open-report"}),
         "Drucker Etiketten Klappe offen – kein Etikett gedruckt"},
        {"offline", state(S::Processing, true, {"offline-report"}, "Verbindung zum Drucker fehlgeschlagen"),
         "Drucker Etiketten nicht erreichbar: Verbindung zum Drucker fehlgeschlagen – kein Etikett gedruckt"},
        {"jam before door, whatever the order", state(S::Stopped, true, {"door-open-error", "media-jam-error"}),
         "Drucker Etiketten Papierstau – kein Etikett gedruckt"},
        {"another error", state(S::Processing, true, {"toner-empty-error"}),
         "Drucker Etiketten gestört – kein Etikett gedruckt"},
        {"not accepting jobs", state(S::Idle, false, {}),
         "Drucker Etiketten nimmt keine Aufträge an – kein Etikett gedruckt"},
        {"stopped and not accepting", state(S::Stopped, false, {"paused"}),
         "Drucker Etiketten angehalten – kein Etikett gedruckt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.state.ready(), c.refusal == nullptr);
        EXPECT_EQ(c.state.refusal(QStringLiteral("Etiketten")).toStdString(), c.refusal ? c.refusal : "");
    }
    // A queue CUPS does not know is no queue to print on.
    PrinterState missing = state(S::Idle, true, {});
    missing.found = false;
    EXPECT_FALSE(missing.ready());
    EXPECT_EQ(missing.refusal(QStringLiteral("Etiketten")).toStdString(),
              "Drucker Etiketten nicht erreichbar – kein Etikett gedruckt");
}

TEST(PrinterState, TheWaitingLabelIsNamedByItsBranch)
{
    const report::PrintJob job{QStringLiteral("Etiketten"), 17, QStringLiteral("1136474")};
    EXPECT_EQ(job.waitingText().toStdString(), "Etikett Filiale 1136474 wartet noch im Drucker Etiketten");
}

// A CUPS that takes the connection and never answers (a scheduler that
// hangs): the default printer is looked up within the state's time limit
// and counts as none, as without CUPS; libcups's own waits would keep the
// station for a minute and more.
TEST(PrinterState, ACupsThatDoesNotAnswerCountsAsNoPrinterWithinTheTimeLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = dir.filePath(QStringLiteral("cups.sock")).toLocal8Bit();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, path.constData(), sizeof addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 8), 0);
    const QByteArray before = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", path);
    cupsSetServer(nullptr);

    QElapsedTimer clock;
    clock.start();
    const PrinterState s = PrinterState::query(QStringLiteral("Etiketten"));
    report::PrinterDevice device;
    device.SetPrinterToDefault();
    const report::PrintJob job{QStringLiteral("Etiketten"), 3, QStringLiteral("4711")};
    const bool waiting = job.waiting();
    const qint64 took = clock.elapsed();

    qputenv("CUPS_SERVER", before);
    cupsSetServer(nullptr);
    ::close(fd);

    EXPECT_FALSE(s.answered);
    EXPECT_FALSE(s.ready());
    EXPECT_FALSE(device.hasPrinter());
    EXPECT_FALSE(waiting) << "a job CUPS says nothing about holds nothing up";
    // Three questions, each given up after its 2 s (libcups alone would
    // wait a second longer for each even with its timeout set to 2 s).
    EXPECT_LT(took, 3 * PrinterState::kTimeoutMs + 2500);
}

} // namespace
