// The receiving control over a simulated scale: notifications handled on
// this (GUI) thread, EINST3.DBF read at each one, both telegram rules, and
// a scale that misbehaves or streams.

#include "scale/SerialFT.h"
#include "scale/CommNotifyEvent.h"
#include "scale/SerialFTOwner.h"
#include "scale/TelegramDecoder.h"
#include "station/TableLayouts.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/scale/ScaleFixture.h"
#include "tools/scale-sim/ScaleTelegram.h"
#include "ui/ErrorReport.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QTimer>

#include <random>

namespace {

// Stands for the main window: keeps the weight label and closes the port
// on EndButton, as KundenOpen does.
class FakeOwner : public scale::SerialFTOwner {
public:
    scale::SerialFT* control = nullptr;
    QStringList weights;
    QStringList messages; // the scale's word at each decided weight
    int endButtons = 0;
    void EndButton() override
    {
        ++endButtons;
        control->Device()->Close();
    }
    void setWeightText(const QString& text) override { weights.append(text); }
    void setScaleMessage(const QString& text) override { messages.append(text); }
};

const QString kNoWeight = QStringLiteral("Waage: kein vollständiges Gewicht empfangen");
const QString kNothing = QStringLiteral("Waage: kein Gewicht empfangen");
const QString kNotSettled = QStringLiteral("Waage: Gewicht nicht ruhig");

// A scale that answers when asked: the line stays quiet for a moment after
// the open, longer than a telegram under way could; the port's clock says
// so. The moment counts from the watcher's start: bytes that were there
// before it looked count as come at once.
void quietStart(scale::Serial& port, PortClock& clock)
{
    ASSERT_TRUE(waitWatching(port)) << "the watcher runs";
    clock.advance(std::chrono::milliseconds(30));
}

// Until the watcher has seen the first byte since the open: the control's
// own notification, handled before that, could not tell when it came.
bool waitSeen(scale::Serial& port)
{
    return waitUntil([&] { return port.FirstByteDelay().has_value(); });
}

// Counts the notifications that reach the control.
class NotificationCounter : public QObject {
public:
    int seen = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == scale::CommNotifyEvent::CommNotify)
            ++seen;
        return false;
    }
};

void writeScaleType(const QString& dir, qint64 type)
{
    const QString path = dir + QStringLiteral("/EINST3.DBF");
    if (!tables::File(path))
        tables::DBCreate(path, station::layouts::scaleType().fields);
    tables::DBServer t(path);
    if (t.RecCount() == 0)
        t.Append();
    t.FieldPut(QStringLiteral("CCC"), QVariant::fromValue<qint64>(type));
    t.Close();
}

class Weighing : public LinkedScale {
protected:
    void SetUp() override
    {
        LinkedScale::SetUp();
        scale::KCount = 0;
        ui::MessageBox::clearShown();
        writeScaleType(dir.path(), 2);
        control = std::make_unique<scale::SerialFT>(&owner, dir.path());
        control->Device()->setClock(clock.now());
        owner.control = control.get();
        control->installEventFilter(&counter);
    }
    void TearDown() override
    {
        control.reset();
        ui::MessageBox::clearShown();
    }

    // What BeginButton does for the link.
    void begin()
    {
        control->setText(QString());
        ASSERT_TRUE(control->Device()->Open(QStringLiteral("Com1")));
        ASSERT_TRUE(control->Device()->SetProtocol());
        ASSERT_TRUE(control->Device()->EnableEvents(scale::Serial::EV_RXCHAR));
    }

    // Sends bytes and lets the notifications run until the control has
    // read them all (or the link was stopped).
    void deliver(const QByteArray& bytes)
    {
        scale::Serial* port = control->Device();
        const int before = counter.seen;
        scale.send(bytes);
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return !port->IsOpen() || (counter.seen > before && port->ReceiverPending() == 0);
        })) << "the control did not read what came";
    }

    FakeOwner owner;
    NotificationCounter counter;
    PortClock clock; // moves only when a test says the line was quiet
    std::unique_ptr<scale::SerialFT> control;
};

} // namespace

TEST_F(Weighing, WeightsOfBothScales)
{
    struct Case {
        const char* what;
        int type;
        QByteArray stream;
        QStringList weights; // what the weight label was set to
        QString message; // the scale's last word
        QString text; // the working text afterwards
        bool portOpen;
    };
    const auto three = [](double kg) {
        return scalesim::ScaleTelegram::type2(kg) + scalesim::ScaleTelegram::type2(kg) +
               scalesim::ScaleTelegram::type2(kg);
    };
    const Case cases[] = {
        {"type 1, 12.50 once", 1, "12.50\r", {QStringLiteral("12,50 kg")}, kNotSettled, QStringLiteral("12.50"), false},
        {"type 1, 12.50 repeated",
         1,
         "12.50\r12.50\r12.50\r",
         {QStringLiteral("12,50 kg")},
         QString(),
         QStringLiteral("12.50"),
         false},
        {"type 1, its telegram",
         1,
         scalesim::ScaleTelegram::type1(1.25).repeated(3),
         {QStringLiteral("001,25 kg")},
         QString(),
         QStringLiteral("001.25"),
         false},
        {"type 1, two lines: the first counts",
         1,
         scalesim::ScaleTelegram::type1(3) + scalesim::ScaleTelegram::type1(4),
         {QStringLiteral("003,00 kg")},
         kNotSettled,
         QStringLiteral("003.00"),
         false},
        {"type 1, the first settled one counts",
         1,
         scalesim::ScaleTelegram::type1(3) + scalesim::ScaleTelegram::type1(4).repeated(2) +
             scalesim::ScaleTelegram::type1(9).repeated(2),
         {QStringLiteral("004,00 kg")},
         QString(),
         QStringLiteral("004.00"),
         false},
        {"type 2, 12.34", 2, three(12.34), {QStringLiteral("12.34 kg")}, QString(), QStringLiteral("12.34"), false},
        {"type 2, 1.25", 2, three(1.25), {QStringLiteral("1.25 kg")}, QString(), QStringLiteral("1.25"), false},
        {"type 2, CR LF", 2, "\r\n", {}, kNoWeight, QStringLiteral("[13][10]"), true},
        {"type 2, two telegrams are not enough",
         2,
         scalesim::ScaleTelegram::type2(5) + scalesim::ScaleTelegram::type2(5),
         {},
         kNoWeight,
         QStringLiteral("[2]G5.00K[13][10][2]G5.00K[13][10]"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::KCount = 0;
        owner.weights.clear();
        owner.messages.clear();
        owner.endButtons = 0;
        writeScaleType(dir.path(), c.type);
        begin();
        if (c.type == 1)
            quietStart(*control->Device(), clock);
        deliver(c.stream);
        EXPECT_EQ(owner.weights, c.weights);
        // The new scale says its word once; the old one at every notification.
        if (c.type == 1) {
            EXPECT_EQ(owner.messages, QStringList{c.message});
        }
        ASSERT_FALSE(owner.messages.isEmpty());
        EXPECT_EQ(owner.messages.last(), c.message);
        EXPECT_EQ(owner.endButtons, c.weights.size());
        EXPECT_EQ(control->text(), c.text);
        EXPECT_EQ(control->Device()->IsOpen(), c.portOpen);
        control->Device()->Close();
    }
}

TEST_F(Weighing, Type2WeightArrivesInAnyChunks)
{
    const QByteArray stream = scalesim::ScaleTelegram::type2(12.34).repeated(3);
    std::mt19937 random(99);
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE(trial);
        scale::KCount = 0;
        owner.weights.clear();
        begin();
        const int maxChunk = trial == 0 ? 1 : 1 + trial * 3; // trial 0: byte by byte
        for (qsizetype pos = 0; pos < stream.size() && control->Device()->IsOpen();) {
            const int n = std::uniform_int_distribution<int>(1, maxChunk)(random);
            deliver(stream.mid(pos, n));
            pos += n;
        }
        EXPECT_EQ(owner.weights, QStringList{QStringLiteral("12.34 kg")});
        EXPECT_EQ(control->text(), QStringLiteral("12.34"));
        EXPECT_EQ(scale::KCount, 0);
    }
}

TEST_F(Weighing, Type1WithPartOfALineShowsNoWeightAndSaysSoAndStops)
{
    struct Case {
        const char* what;
        bool quiet;
        QByteArray stream;
    };
    const Case cases[] = {
        {"part of a telegram", true, "+01"},
        {"a whole one, but at once after the open", false, scalesim::ScaleTelegram::type1(1)},
    };
    writeScaleType(dir.path(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.weights.clear();
        owner.messages.clear();
        if (c.quiet) {
            begin();
            quietStart(*control->Device(), clock);
            deliver(c.stream);
        } else {
            // Already waiting when the watch begins: come at the open.
            control->setText(QString());
            ASSERT_TRUE(control->Device()->Open(QStringLiteral("Com1")));
            scale.send(c.stream);
            ASSERT_TRUE(waitPending(*control->Device(), quint32(c.stream.size())));
            ASSERT_TRUE(control->Device()->EnableEvents(scale::Serial::EV_RXCHAR));
            ASSERT_TRUE(waitUntil([&] {
                QApplication::processEvents();
                return !control->Device()->IsOpen();
            }));
        }
        EXPECT_EQ(owner.weights, QStringList{QStringLiteral("0.00 kg")});
        EXPECT_EQ(owner.messages, QStringList{kNoWeight});
        EXPECT_EQ(control->text(), QString());
        EXPECT_FALSE(control->Device()->IsOpen());
    }
}

TEST_F(Weighing, Type1WithoutDigitsShowsOnlyTheUnit)
{
    writeScaleType(dir.path(), 1);
    begin();
    quietStart(*control->Device(), clock);
    deliver("kg\r");
    EXPECT_EQ(owner.weights, QStringList{QStringLiteral(" kg")});
}

// The new scale in continuous mode: telegrams back to back, each byte on
// its own at 9600 baud, so the port opens inside a telegram, at any of its
// bytes; the first byte follows the open at once (the port's clock does not
// move). Every weighing gives the weight sent, never the tail of the
// telegram under way.
TEST_F(Weighing, Type1StreamingBytewiseGivesTheWeightSentAtEveryOpen)
{
    writeScaleType(dir.path(), 1);
    const QByteArray telegram("  12.50\r");
    for (qsizetype at = 0; at < telegram.size(); ++at) {
        SCOPED_TRACE(at);
        owner.weights.clear();
        owner.messages.clear();
        begin();
        ASSERT_TRUE(waitWatching(*control->Device()));
        // The wait of the label cycle: notifications queue up, unhandled,
        // while the tail under way and two whole telegrams come, byte by byte.
        const QByteArray stream = telegram.mid(at) + telegram + telegram;
        for (char c : stream)
            ASSERT_EQ(scale.send(QByteArray(1, c)), 1);
        ASSERT_TRUE(waitPending(*control->Device(), quint32(stream.size())));
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return !control->Device()->IsOpen();
        }));
        // Those after the end change nothing.
        EXPECT_EQ(owner.weights, QStringList{QStringLiteral("12,50 kg")});
        EXPECT_EQ(owner.messages, QStringList{QString()});
        EXPECT_EQ(control->text(), QStringLiteral("12.50"));
    }
}

TEST_F(Weighing, AStoppedType2WeighingLeavesItsKsForTheNext)
{
    begin();
    deliver("1.1K2.2K");
    EXPECT_EQ(scale::KCount, 2);
    EXPECT_TRUE(owner.weights.isEmpty());

    begin(); // the next label: the link starts anew, the count stays
    deliver("7.50K");
    EXPECT_EQ(owner.weights, QStringList{QStringLiteral("7.50 kg")});
    EXPECT_EQ(scale::KCount, 0);
}

TEST_F(Weighing, OtherScaleTypesReadNothingAndTheTypeIsReadAtEveryNotification)
{
    for (qint64 type : {0, 3, 9}) {
        SCOPED_TRACE(type);
        writeScaleType(dir.path(), type);
        begin();
        const int before = counter.seen;
        scale.send("12.34K");
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return counter.seen > before;
        }));
        EXPECT_EQ(control->Device()->ReceiverPending(), 6u); // left in the queue
        EXPECT_TRUE(control->Device()->IsOpen());
        EXPECT_TRUE(owner.weights.isEmpty());
        EXPECT_EQ(control->text(), QString());

        // Changed in the settings while the link runs: the next one counts.
        scale::KCount = 2;
        writeScaleType(dir.path(), 2);
        deliver(" ");
        EXPECT_EQ(owner.weights, QStringList{QStringLiteral("12.34 kg")});
        owner.weights.clear();
    }
}

// The weighing ends when the port closes, whether a weight ended it or the
// label cycle did: a notification still queued then changes nothing, so the
// weight a label took stays shown, and a weighing the cycle never looked at
// (a number not found) says nothing.
TEST_F(Weighing, NotificationsAfterTheEndChangeNothing)
{
    struct Case {
        const char* what;
        int type;
        QByteArray stream;
        bool weighed; // false: the cycle closes the port before the notifications run
        int endButtons;
    };
    const Case cases[] = {
        {"type 1 after its weight", 1, "12.5\r", true, 1},
        {"type 2 after its weight", 2, "K 1.5K", true, 1},
        {"type 1, closed unweighed", 1, "12.5\r", false, 0},
        {"type 2, closed unweighed", 2, "K 1.5K", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.weights.clear();
        owner.messages.clear();
        owner.endButtons = 0;
        scale::KCount = 0;
        writeScaleType(dir.path(), c.type);
        begin();
        control->QueueWeighing();
        quietStart(*control->Device(), clock);
        ASSERT_EQ(scale.send(c.stream), c.stream.size());
        ASSERT_TRUE(waitPending(*control->Device(), quint32(c.stream.size())));
        ASSERT_TRUE(waitSeen(*control->Device())); // as long before the wait ends
        if (c.weighed) {
            ASSERT_TRUE(waitUntil([&] {
                QApplication::processEvents();
                return !control->Device()->IsOpen();
            }));
        } else {
            control->Device()->Close(); // as the cycle's end does
        }
        ASSERT_EQ(owner.endButtons, c.endButtons);
        ASSERT_EQ(owner.weights.size(), c.endButtons);
        const QStringList messages = owner.messages;
        const QString text = control->text();
        QApplication::postEvent(control.get(), new scale::CommNotifyEvent());
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        EXPECT_EQ(owner.endButtons, c.endButtons);
        EXPECT_EQ(owner.weights.size(), c.endButtons);
        EXPECT_EQ(owner.messages, messages);
        EXPECT_EQ(control->text(), text);
    }
}

// A scale that is there but sends nothing, or nothing whole, while the
// label waits: the weighing is decided when the queued notifications are
// handled (the control's own one stands in for a scale that sent nothing),
// the label keeps "0.00 kg", and the error line says which it was.
TEST_F(Weighing, SilentAndPartialScalesOfBothTypesSaySo)
{
    struct Case {
        const char* what;
        int type;
        QByteArray stream; // sent during the wait
        QStringList weights;
        QString message; // the scale's last word
        bool portOpen;
    };
    const QByteArray t2 = scalesim::ScaleTelegram::type2(12.34);
    const Case cases[] = {
        {"type 1, part of a line", 1, "+012.", {QStringLiteral("0.00 kg")}, kNoWeight, false},
        {"type 1, nothing at all", 1, {}, {QStringLiteral("0.00 kg")}, kNothing, false},
        {"type 1, one line",
         1,
         scalesim::ScaleTelegram::type1(12.5),
         {QStringLiteral("012,50 kg")},
         kNotSettled,
         false},
        {"type 1, settled",
         1,
         scalesim::ScaleTelegram::type1(12.5).repeated(3),
         {QStringLiteral("012,50 kg")},
         {},
         false},
        {"type 2, two telegrams", 2, t2 + t2, {}, kNoWeight, true},
        {"type 2, nothing at all after the last", 2, {}, {}, kNothing, true},
        {"type 2, garbage without K", 2, "\x02G  ", {}, kNoWeight, true},
        {"type 2, three telegrams", 2, t2.repeated(3), {QStringLiteral("12.34 kg")}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::KCount = 0;
        owner.weights.clear();
        owner.messages.clear();
        writeScaleType(dir.path(), c.type);
        begin();
        control->QueueWeighing(); // as BeginButton does
        quietStart(*control->Device(), clock);
        if (!c.stream.isEmpty()) {
            ASSERT_EQ(scale.send(c.stream), c.stream.size());
            ASSERT_TRUE(waitPending(*control->Device(), quint32(c.stream.size())));
            ASSERT_TRUE(waitSeen(*control->Device())); // as long before the wait ends
        }
        // The wait is over: the queued notifications run.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return !owner.messages.isEmpty() &&
                   (!control->Device()->IsOpen() || control->Device()->ReceiverPending() == 0);
        }));
        EXPECT_EQ(owner.weights, c.weights);
        EXPECT_EQ(owner.messages.last(), c.message);
        EXPECT_EQ(control->Device()->IsOpen(), c.portOpen);
        control->Device()->Close();
    }
}

TEST_F(Weighing, AScaleSendingGarbageForAWhile)
{
    std::mt19937 random(2026);
    begin();
    int weighings = 1;
    for (int round = 0; round < 150; ++round) {
        if (!control->Device()->IsOpen()) { // a random third K ended one
            begin();
            ++weighings;
        }
        deliver(scalesim::ScaleTelegram::noise(random, 600));
        ASSERT_LE(control->text().size(), scale::TelegramDecoder::MaxTextLength);
    }
    EXPECT_EQ(owner.endButtons, weighings - (control->Device()->IsOpen() ? 1 : 0));
    // The link still works for a real weight afterwards.
    begin();
    scale::KCount = 0;
    owner.weights.clear();
    deliver(scalesim::ScaleTelegram::type2(20.5).repeated(3));
    EXPECT_EQ(owner.weights, QStringList{QStringLiteral("20.50 kg")});
}

TEST_F(Weighing, GarbageAtTheFastestLineRateDoesNotHoldTheGuiThread)
{
    // Garbage in slices of 256 bytes, each sent as soon as the watcher has
    // reported the one before: faster than 256000 baud, the fastest the port
    // accepts, on any machine. Other events must keep their turn, and the
    // notifications must not pile up.
    begin();
    const scale::Serial::WatchBlock& block = control->Device()->watchBlock();
    std::atomic<bool> stop{false};
    std::thread line([&] {
        std::mt19937 random(5);
        for (int slice = 0; slice < 100 && !stop; ++slice) {
            QByteArray noise = scalesim::ScaleTelegram::noise(random, 256);
            noise.replace('K', 'x'); // no weight ends the garbage
            const quint32 posted = block.Notified.load();
            scale.send(noise);
            waitUntil([&] { return stop || block.Notified.load() > posted; });
        }
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(0);
    const int before = counter.seen;
    const bool kept = waitUntil(
        [&] {
            QApplication::processEvents();
            return ticks >= 50 && counter.seen > before + 10;
        },
        60000);
    stop = true;
    line.join();
    EXPECT_TRUE(kept) << "ticks " << ticks << ", notifications " << counter.seen - before;
    // What came is read in the end; nothing is left queued up.
    EXPECT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return control->Device()->ReceiverPending() == 0;
    }));
    EXPECT_TRUE(control->Device()->IsOpen());
    EXPECT_LE(control->text().size(), scale::TelegramDecoder::MaxTextLength);
}

TEST_F(Weighing, ALineFasterThanTheReadingIsReadInSlices)
{
    // A line that never pauses (faster than any scale): a port that always
    // has bytes waiting. Each notification reads a slice and hands the loop
    // back, then goes on with the next.
    class EndlessLine : public scale::Serial {
    public:
        using scale::Serial::Serial;
        quint32 ReceiverPending() override { return 1024; }
        QByteArray Read(quint32 count) override
        {
            bytesRead += count;
            QByteArray noise = scalesim::ScaleTelegram::noise(random, int(count));
            noise.replace('K', 'x'); // no weight ends it
            return noise;
        }
        std::mt19937 random{5};
        qint64 bytesRead = 0;
    };
    auto* line = static_cast<EndlessLine*>(control->Device(std::make_unique<EndlessLine>(dir.path())));
    control->setText(QString());
    ASSERT_TRUE(line->Open(QStringLiteral("Com1"))); // only the control's own follow-ups
    QApplication::postEvent(control.get(), new scale::CommNotifyEvent());
    for (int turn = 0; turn < 5; ++turn)
        QApplication::processEvents();
    EXPECT_GE(counter.seen, 5); // one slice per turn of the loop
    EXPECT_EQ(line->bytesRead, qint64(counter.seen) * scale::SerialFT::MaxBytesPerNotification);
    EXPECT_TRUE(line->IsOpen());
    EXPECT_TRUE(owner.weights.isEmpty());
    QApplication::removePostedEvents(control.get());
}

TEST_F(Weighing, AReadThatKeepsFailingEndsTheLoop)
{
    // A port that claims bytes forever but yields none.
    class Liar : public scale::Serial {
    public:
        using scale::Serial::Serial;
        quint32 ReceiverPending() override { return 1; }
    };
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        writeScaleType(dir.path(), type);
        control->setText(QString());
        owner.weights.clear();
        owner.messages.clear();
        scale::Serial* liar = control->Device(std::make_unique<Liar>(dir.path()));
        ASSERT_EQ(liar->ownerWindow(), control.get());
        ASSERT_TRUE(liar->Open(QStringLiteral("Com1")));
        liar->ReadTimeoutMultiplier(0); // a read finds nothing at once
        liar->ReadTimeoutConstant(0);
        ASSERT_TRUE(liar->SetTimeOut());
        QApplication::postEvent(control.get(), new scale::CommNotifyEvent());
        QApplication::processEvents(); // returns: the loop gave up
        if (type == 2) {
            EXPECT_EQ(control->text(), QStringLiteral("[0][0][0]"));
            EXPECT_TRUE(owner.weights.isEmpty());
            EXPECT_EQ(owner.messages, QStringList{kNoWeight});
        } else {
            EXPECT_EQ(control->text(), QString());
            EXPECT_EQ(owner.weights, QStringList{QStringLiteral("0.00 kg")});
            EXPECT_EQ(owner.messages, QStringList{kNoWeight});
        }
    }
}

TEST_F(Weighing, DeviceTakesOnlyASerial)
{
    scale::Serial* first = control->Device();
    EXPECT_EQ(control->Device(nullptr), first);
    EXPECT_EQ(first->ownerWindow(), control.get());
    auto replacement = std::make_unique<scale::Serial>(dir.path());
    scale::Serial* raw = replacement.get();
    EXPECT_EQ(control->Device(std::move(replacement)), raw);
    EXPECT_EQ(control->Device(), raw);
    begin();
    deliver(scalesim::ScaleTelegram::type2(2).repeated(3));
    EXPECT_EQ(owner.weights, QStringList{QStringLiteral("2.00 kg")});
}

TEST_F(Weighing, TheWatchersBoxIsShownByTheGuiThread)
{
    scale::Serial* port = control->Device(); // not opened: the watcher cannot set its mask
    ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
    ASSERT_TRUE(waitUntil([&] { return port->watchBlock().ThreadDone.load() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return !ui::MessageBox::shown().isEmpty();
    }));
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown()[0].title, QStringLiteral("CommWatchProc Error"));
    EXPECT_EQ(ui::MessageBox::shown()[0].text, QStringLiteral("SetCommMask failed!"));
    EXPECT_TRUE(port->DisableEvents());
}

TEST_F(Weighing, ReadsShortBoxIsShownAtOnce)
{
    begin();
    scale::Serial* port = control->Device();
    port->ReadTimeoutMultiplier(0);
    port->ReadTimeoutConstant(10);
    ASSERT_TRUE(port->SetTimeOut());
    ASSERT_TRUE(port->DisableEvents());
    scale.send("ab");
    ASSERT_TRUE(waitPending(*port, 2));
    EXPECT_EQ(port->Read(3), QByteArray("ab"));
    ASSERT_EQ(ui::MessageBox::shown().size(), 1);
    EXPECT_EQ(ui::MessageBox::shown()[0].title, QStringLiteral("ReadTest"));
    EXPECT_EQ(ui::MessageBox::shown()[0].text, QStringLiteral("Not all bytes requested returned."));
}

TEST_F(Weighing, AMissingSettingsTableGoesToTheErrorReportAndReadsNothing)
{
    ui::ErrorReport::setWorkingDirectory(dir.path());
    begin();
    QFile::remove(dir.file(QStringLiteral("EINST3.DBF")));
    ui::MessageBox::setNextAnswer(QMessageBox::Yes); // go on
    const int before = counter.seen;
    scale.send("1.5K");
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return counter.seen > before;
    }));
    ASSERT_FALSE(ui::MessageBox::shown().isEmpty());
    EXPECT_TRUE(ui::MessageBox::shown()[0].text.contains(QStringLiteral("EINST3")));
    EXPECT_EQ(control->Device()->ReceiverPending(), 4u);
    EXPECT_TRUE(owner.weights.isEmpty());
}
