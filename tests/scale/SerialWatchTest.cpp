// The watcher: notifications, stopping it every way there is, its failure
// box, and a line that goes away while watched.

#include "scale/CommNotifyEvent.h"
#include "tests/scale/ScaleFixture.h"

#include <QCoreApplication>

#include <functional>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Stands for the receiving control: on each notification it empties the
// input queue, as the control does, and records how much it found.
class Receiver : public QObject {
public:
    explicit Receiver(scale::Serial*& port) : m_port(port) {}
    QList<int> found; // bytes read per notification, in order
    QByteArray data;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != scale::CommNotifyEvent::CommNotify)
            return QObject::event(e);
        int n = 0;
        while (m_port && m_port->ReceiverPending() != 0) {
            data += m_port->Read(1);
            ++n;
        }
        found.append(n);
        return true;
    }

private:
    scale::Serial*& m_port;
};

class Watched : public LinkedScale {
protected:
    void SetUp() override
    {
        LinkedScale::SetUp();
        port = new scale::Serial(dir.path(), &receiver);
        ASSERT_TRUE(port->Open(QStringLiteral("Com1")));
        ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
    }
    void TearDown() override
    {
        delete port;
        port = nullptr;
        QCoreApplication::removePostedEvents(&receiver);
    }
    // Lets the posted notifications run until cond holds.
    bool deliverUntil(const std::function<bool()>& cond)
    {
        return waitUntil([&] {
            QCoreApplication::processEvents();
            return cond();
        });
    }

    scale::Serial* port = nullptr;
    Receiver receiver{port};
};

} // namespace

TEST_F(Watched, TheWatchBlockDescribesTheRunningWatcher)
{
    const scale::Serial::WatchBlock& b = port->watchBlock();
    EXPECT_EQ(b.Port, port->PortHandle());
    EXPECT_EQ(b.Window, &receiver);
    EXPECT_EQ(b.EventMask, scale::Serial::EV_RXCHAR);
    EXPECT_EQ(b.StopRequested.load(), 0u);
    EXPECT_EQ(b.ThreadDone.load(), 0u);
    EXPECT_TRUE(port->EventsEnabled());

    EXPECT_FALSE(port->EnableEvents(scale::Serial::EV_RXCHAR)); // no second watcher
    EXPECT_TRUE(port->EventsEnabled());
    EXPECT_EQ(b.ThreadDone.load(), 0u);

    EXPECT_TRUE(port->DisableEvents());
    EXPECT_EQ(b.StopRequested.load(), 1u);
    EXPECT_EQ(b.ThreadDone.load(), 1u);
    EXPECT_FALSE(port->EventsEnabled());
    EXPECT_TRUE(port->DisableEvents()); // without a watcher: true
}

TEST_F(Watched, ABurstGivesSeveralNotificationsAndTheLaterOnesFindNothing)
{
    // Bytes arrive one by one while the GUI thread is busy elsewhere (as in
    // the label cycle's wait); the notifications queue up, one at least for
    // each byte, since each is sent once the one before was reported.
    const QByteArray burst("\x02G 12.34 K\r\n");
    for (char c : burst) {
        const quint32 posted = port->watchBlock().Notified.load();
        scale.send(QByteArray(1, c));
        ASSERT_TRUE(waitNotified(*port, posted));
    }
    ASSERT_TRUE(waitPending(*port, quint32(burst.size())));
    QCoreApplication::processEvents();
    ASSERT_GE(receiver.found.size(), burst.size());
    EXPECT_EQ(receiver.found.front(), burst.size());
    for (int i = 1; i < receiver.found.size(); ++i)
        EXPECT_EQ(receiver.found[i], 0) << i;
    EXPECT_EQ(receiver.data, burst);
}

// The watcher notes when the first character after the open came, on the
// port's clock, reads nothing for it, and a new open starts the note anew.
TEST_F(Watched, TheFirstCharacterAfterTheOpenIsTimedAndLeftQueued)
{
    struct Counter : QObject {
        bool event(QEvent* e) override { return e->type() == scale::CommNotifyEvent::CommNotify || QObject::event(e); }
    } counter;
    PortClock clock;
    ASSERT_TRUE(port->DisableEvents());
    port->setClock(clock.now());
    port->setOwnerWindow(&counter); // reads nothing
    for (int open = 0; open < 2; ++open) {
        SCOPED_TRACE(open);
        ASSERT_TRUE(port->Open(QStringLiteral("Com1")));
        ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
        const auto openedAt = port->OpenedAt();
        EXPECT_EQ(openedAt, clock.time()) << "the open is read from the port's clock";
        ASSERT_TRUE(waitWatching(*port));
        EXPECT_FALSE(port->FirstByteDelay().has_value()) << "nothing came yet";

        clock.advance(std::chrono::milliseconds(40 + open));
        scale.send("12");
        ASSERT_TRUE(waitNotified(*port, 0));
        ASSERT_TRUE(port->FirstByteDelay().has_value());
        const auto first = *port->FirstByteDelay();
        EXPECT_EQ(first, std::chrono::milliseconds(40 + open));
        EXPECT_TRUE(waitPending(*port, 2));
        clock.advance(std::chrono::milliseconds(10));
        const quint32 posted = port->watchBlock().Notified.load();
        scale.send("3");
        ASSERT_TRUE(waitPending(*port, 3));
        ASSERT_TRUE(waitNotified(*port, posted)); // the watcher woke for it
        EXPECT_EQ(port->ReceiverPending(), 3u) << "the watcher reads no data";
        EXPECT_EQ(*port->FirstByteDelay(), first) << "only the first character is timed";
        EXPECT_EQ(port->OpenedAt(), openedAt);

        ASSERT_TRUE(port->Close());
        EXPECT_EQ(port->FirstByteDelay(), first) << "the note outlives the close, until the next open";
    }
    // Bytes sent while the port was closed are gone with the open's flush:
    // they are no first character of the open.
    scale.send("old");
    ASSERT_TRUE(waitUntil([&] { return scale.waitingAtDevice() >= 3; })) << "arrived at the closed port";
    ASSERT_TRUE(port->Open(QStringLiteral("Com1")));
    ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
    ASSERT_TRUE(waitWatching(*port));
    EXPECT_FALSE(port->FirstByteDelay().has_value());
    EXPECT_EQ(port->ReceiverPending(), 0u);
    ASSERT_TRUE(port->DisableEvents());

    // Characters waiting before the watch began: nobody saw when they came,
    // so they count as come at the open.
    ASSERT_TRUE(port->Open(QStringLiteral("Com1")));
    clock.advance(std::chrono::milliseconds(30));
    scale.send("45");
    ASSERT_TRUE(waitPending(*port, 2));
    ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
    ASSERT_TRUE(waitWatching(*port));
    ASSERT_TRUE(port->FirstByteDelay().has_value());
    EXPECT_EQ(*port->FirstByteDelay(), scale::Serial::Clock::duration::zero());
    EXPECT_EQ(port->ReceiverPending(), 2u);
    ASSERT_TRUE(port->DisableEvents());
    QCoreApplication::removePostedEvents(&counter);
}

TEST_F(Watched, UnreadBytesDoNotKeepTheWatcherPosting)
{
    // An owner that only counts, reading nothing.
    struct Counter : QObject {
        int notifications = 0;
        bool event(QEvent* e) override
        {
            if (e->type() != scale::CommNotifyEvent::CommNotify)
                return QObject::event(e);
            ++notifications;
            return true;
        }
    } counter;
    ASSERT_TRUE(port->DisableEvents());
    port->setOwnerWindow(&counter);
    ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
    ASSERT_TRUE(waitWatching(*port));

    scale.send("abc");
    ASSERT_TRUE(waitPending(*port, 3));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(&counter, scale::CommNotifyEvent::CommNotify);
        return counter.notifications > 0;
    }));
    const int reported = counter.notifications;

    scale.send("d"); // a new arrival is reported again
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(&counter, scale::CommNotifyEvent::CommNotify);
        return counter.notifications > reported;
    }));
    // One notification for each arrival: the bytes still waiting made the
    // watcher post nothing while it waited for "d".
    EXPECT_EQ(port->ReceiverPending(), 4u);
    EXPECT_LE(port->watchBlock().Notified.load(), 2u);
    ASSERT_TRUE(port->DisableEvents());
    QCoreApplication::removePostedEvents(&counter);
}

TEST_F(Watched, NoNotificationsAfterTheWatcherStopped)
{
    struct Case {
        const char* what;
        std::function<void(scale::Serial&)> stop;
    };
    const Case cases[] = {
        {"DisableEvents", [](scale::Serial& s) { EXPECT_TRUE(s.DisableEvents()); }},
        {"Close", [](scale::Serial& s) { EXPECT_TRUE(s.Close()); }},
        {"Open again", [](scale::Serial& s) { EXPECT_TRUE(s.Open(QStringLiteral("Com1"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!port->IsOpen()) {
            ASSERT_TRUE(port->Open(QStringLiteral("Com1")));
        }
        if (!port->EventsEnabled()) {
            ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
        }
        scale.send("1");
        ASSERT_TRUE(deliverUntil([&] { return !receiver.data.isEmpty(); }));
        c.stop(*port);
        EXPECT_FALSE(port->EventsEnabled());
        EXPECT_EQ(port->watchBlock().ThreadDone.load(), 1u);
        // What the watcher posted before it ended may still wait in the
        // queue (a second wake for the same character, under load): that is
        // not after the stop.
        QCoreApplication::processEvents();
        receiver.found.clear();
        receiver.data.clear();
        const quint32 posted = port->watchBlock().Notified.load();
        scale.send("2");
        // No watcher is left to see it: the port has it (or the closed
        // port's device does), and nobody posted.
        if (port->IsOpen()) {
            ASSERT_TRUE(waitPending(*port, 1));
        } else {
            ASSERT_TRUE(waitUntil([&] { return scale.waitingAtDevice() >= 1; }));
        }
        QCoreApplication::processEvents();
        EXPECT_TRUE(receiver.found.isEmpty());
        EXPECT_EQ(port->watchBlock().Notified.load(), posted);
    }
}

TEST_F(Watched, CloseWhileWatchingEndsTheWatcherThenTheHandle)
{
    scale.send("12");
    ASSERT_TRUE(deliverUntil([&] { return receiver.data.size() == 2; }));
    EXPECT_TRUE(port->Close());
    EXPECT_EQ(port->watchBlock().ThreadDone.load(), 1u);
    EXPECT_FALSE(port->EventsEnabled());
    EXPECT_FALSE(port->IsOpen());
    EXPECT_LT(port->PortHandle(), 0);
    scale::Serial next(dir.path());
    EXPECT_TRUE(next.Open(QStringLiteral("Com1")));
}

TEST_F(Watched, AnUnpluggedLineEndsTheWatcherAndTheNextOpenWorksOnceItIsBack)
{
    scale.send("1");
    ASSERT_TRUE(deliverUntil([&] { return receiver.data == "1"; }));

    scale.unplug();
    // The watcher ends by itself: no spinning thread is left behind.
    ASSERT_TRUE(waitUntil([&] { return port->watchBlock().ThreadDone.load() == 1; }));
    EXPECT_TRUE(port->EventsEnabled());
    EXPECT_EQ(port->ReceiverPending(), 0u);
    EXPECT_EQ(port->Read(1), QByteArray()); // returns, does not wait out its time-out for nothing
    EXPECT_EQ(port->ErrorDesc(), QStringLiteral("ReadFile failed in Serial:ReadCommBlock(2)."));
    EXPECT_EQ(port->Write("x"), 0u);
    EXPECT_EQ(port->ErrorDesc(), QStringLiteral("WriteFile failed in Serial:Write."));
    EXPECT_TRUE(port->DisableEvents());
    EXPECT_FALSE(port->EventsEnabled());
    EXPECT_TRUE(port->Close());

    // The link dangles while the device is gone.
    EXPECT_FALSE(port->Open(QStringLiteral("Com1")));
    EXPECT_EQ(port->ErrorDesc(), QStringLiteral("CreateFile failed in Open."));

    ASSERT_TRUE(scale.plugIn());
    ASSERT_TRUE(port->Open(QStringLiteral("Com1")));
    ASSERT_TRUE(port->EnableEvents(scale::Serial::EV_RXCHAR));
    receiver.data.clear();
    scale.send("back");
    ASSERT_TRUE(deliverUntil([&] { return receiver.data == "back"; }));
}

TEST_F(Watched, CloseRightAfterTheUnplugReturnsToo)
{
    scale.unplug();
    EXPECT_TRUE(port->Close()); // whether or not the watcher saw the hang-up yet
    EXPECT_EQ(port->watchBlock().ThreadDone.load(), 1u);
    EXPECT_FALSE(port->IsOpen());
}

TEST_F(Watched, AHandleTakenAwayUnderTheWatcherStillLetsTheObjectGo)
{
    ::close(port->PortHandle()); // the watcher's wait loses its port
    EXPECT_FALSE(port->DisableEvents());
    EXPECT_EQ(port->ErrorDesc(), QStringLiteral("SetCommMask failed in DisableEvents."));
    EXPECT_TRUE(port->EventsEnabled());
    delete port; // returns: the watcher is stopped and joined
    port = nullptr;
    scale::Serial next(dir.path());
    EXPECT_TRUE(next.Open(QStringLiteral("Com1")));
}

TEST(SerialWatcher, WithoutAPortTheWatcherAsksForItsBoxAndEnds)
{
    MessageRecorder boxes;
    TempDir dir;
    QObject owner;
    scale::Serial port(dir.path(), &owner); // never opened
    ASSERT_TRUE(port.EnableEvents(scale::Serial::EV_RXCHAR));
    ASSERT_TRUE(waitUntil([&] { return port.watchBlock().ThreadDone.load() == 1; }));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].first, QStringLiteral("CommWatchProc Error"));
    EXPECT_EQ(boxes.boxes()[0].second, QStringLiteral("SetCommMask failed!"));
    EXPECT_TRUE(port.EventsEnabled()); // stays set until disabled
    EXPECT_FALSE(port.EnableEvents(scale::Serial::EV_RXCHAR)); // still refused
    EXPECT_TRUE(port.DisableEvents()); // finds the watcher ended
    EXPECT_FALSE(port.EventsEnabled());
}

TEST(SerialWatcher, CommWatchProcResults)
{
    scalesim::PtyScale scale;
    ASSERT_TRUE(scale.valid());
    TempDir dir;
    scale::Serial holder(dir.path());
    ASSERT_TRUE(holder.Open(scale.devicePath()));

    struct Case {
        const char* what;
        std::function<void(scale::Serial::WatchBlock&)> endIt;
        quint32 result;
    };
    const Case cases[] = {
        {"requested end",
         [](scale::Serial::WatchBlock& b) {
             b.StopRequested = 1;
             quint64 one = 1;
             ASSERT_EQ(::write(b.WakeFd, &one, sizeof one), ssize_t(sizeof one));
         },
         1u},
        {"line gone", [&](scale::Serial::WatchBlock&) { scale.unplug(); }, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::Serial::WatchBlock b;
        b.Port = holder.PortHandle();
        b.EventMask = scale::Serial::EV_RXCHAR;
        b.ThreadDone = 0;
        b.WakeFd = ::eventfd(0, EFD_NONBLOCK);
        quint32 result = 99;
        std::thread t([&] { result = scale::Serial::CommWatchProc(&b); });
        c.endIt(b);
        t.join();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(b.ThreadDone.load(), 1u);
        ::close(b.WakeFd);
    }
}
