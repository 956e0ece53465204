// Serial without its watcher: names, open and close, properties, the
// failure fields, reads and writes over a pseudo-terminal.

#include "tests/scale/ScaleFixture.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

using Property = std::function<quint32(scale::Serial&, std::optional<quint32>)>;

// One row of the line settings table. Each accepted value must pass the setter and SetProtocol.
// Each refused one must leave the value held before, without an error being asked for.
struct PropertyCase {
    const char* name;
    // Getter and setter sit behind one callable, so the same loop can drive every row. Both ways
    // return the value the object holds after the call.
    Property property; // read without a value, assign with one
    std::vector<quint32> accepted;
    std::vector<quint32> refused;
    bool deviceKeepsIt; // a pseudo-terminal is always 8 bits without parity
};

// Getter and setter are overloads of one name. The two parameter types pick the right overload,
// which is why the callers can write the same name twice, as in property<&scale::Serial::Baud,
// &scale::Serial::Baud>(). The members are template arguments, so the lambda has nothing to
// capture and nothing that could go out of scope.
template <quint32 (scale::Serial::*Get)() const, quint32 (scale::Serial::*Set)(quint32)>
Property property()
{
    return [](scale::Serial& s, std::optional<quint32> v) { return v ? (s.*Set)(*v) : (s.*Get)(); };
}

// The first and last accepted value of a row must differ: the round trip test uses them as the
// "other" value that it puts into the object before reading the device back.
const std::vector<PropertyCase>& lineProperties()
{
    static const std::vector<PropertyCase> cases = {
        {"Baud",
         property<&scale::Serial::Baud, &scale::Serial::Baud>(),
         {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 128000, 256000},
         {57600, 115200, 0, 9601, 1},
         true},
        {"Parity", property<&scale::Serial::Parity, &scale::Serial::Parity>(), {0, 1, 2, 3, 4}, {5, 255}, false},
        {"ByteSize", property<&scale::Serial::ByteSize, &scale::Serial::ByteSize>(), {7, 8}, {5, 6, 9, 0}, false},
        {"StopBits", property<&scale::Serial::StopBits, &scale::Serial::StopBits>(), {0, 1, 2}, {3, 100}, true},
    };
    return cases;
}

} // namespace

// ---- port names ------------------------------------------------------------

TEST(SerialNames, ComNamesResolveToAnEntryOfAnyCaseElseToTtyS)
{
    TempDir dir;
    dir.write(QStringLiteral("com2"), ""); // the administrator's entry, lower case
    dir.write(QStringLiteral("COM7"), "");
    // Nothing is opened in this test. The object only needs the directory in which it looks for
    // entries.
    scale::Serial port(dir.path());
    struct Case {
        QString name;
        QString expected;
    };
    // An entry in the directory wins over the device name, and its own spelling is returned:
    // "COM2" finds "com2", "com7" finds "COM7". Without an entry the number drops by one, so Com1
    // gives ttyS0 and Com3 gives ttyS2. Com8 has no entry here and comes back unchanged, as does a
    // device path.
    const Case cases[] = {
        {QStringLiteral("Com1"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("Com2"), dir.file(QStringLiteral("com2"))},
        {QStringLiteral("COM2"), dir.file(QStringLiteral("com2"))},
        {QStringLiteral("Com3"), QStringLiteral("/dev/ttyS2")},
        {QStringLiteral("com7"), dir.file(QStringLiteral("COM7"))},
        {QStringLiteral("Com8"), QStringLiteral("Com8")},
        {QStringLiteral("/dev/pts/77"), QStringLiteral("/dev/pts/77")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(port.resolvePortName(c.name), c.expected) << c.name.toStdString();
}

// ---- open ------------------------------------------------------------------

TEST_F(LinkedScale, OpenSetsTheLineTo9600EightNoneOneRawAndTheDefaultTimeouts)
{
    scale::Serial port(dir.path());
    // No SetProtocol or SetTimeOut follows, so everything checked below must have been set by Open
    // itself.
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.ErrorDesc(), QString());
    EXPECT_EQ(port.Baud(), 9600u);
    EXPECT_EQ(port.Parity(), 0u);
    EXPECT_EQ(port.ByteSize(), 8u);
    // A code, not a count: 0 stands for one stop bit, which the device shows below as CSTOPB not
    // set.
    EXPECT_EQ(port.StopBits(), 0u);
    EXPECT_EQ(port.ReadIntervalTimeout(), scale::Serial::MAXDWORD);
    // The total time for a read is 500 ms for each byte asked for plus 1000 ms, so four bytes may
    // take 3000 ms. For a write the multiplier is 0, which leaves 1000 ms whatever its length.
    EXPECT_EQ(port.ReadTimeoutMultiplier(), 500u);
    EXPECT_EQ(port.ReadTimeoutConstant(), 1000u);
    EXPECT_EQ(port.WriteTimeoutMultiplier(), 0u);
    EXPECT_EQ(port.WriteTimeoutConstant(), 1000u);

    // What the device itself now says, read past our own code.
    termios t{};
    ASSERT_EQ(::tcgetattr(port.PortHandle(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    // CSIZE covers several bits that together hold the size, so it is masked and compared. The
    // flags below are single bits and can be tested alone.
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CREAD);
    // ICANON would hold bytes back until a line end, ECHO would send the scale its own bytes, and
    // ISIG would turn some control bytes into signals.
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    // These would change the data on its way in: ICRNL turns CR into LF, INLCR does the reverse,
    // IGNCR drops CR, and ISTRIP clears the top bit, making 0xFF into 0x7F.
    EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP));
    EXPECT_FALSE(t.c_oflag & OPOST);
}

TEST_F(LinkedScale, OpenDiscardsWhatTheScaleSentBefore)
{
    // Sent while no Serial holds the port, so the bytes are already waiting when Open runs.
    scale.send("old bytes");
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    // Zero here and "new" below belong together: Open empties the queue once, and what arrives
    // afterwards is kept.
    EXPECT_EQ(port.ReceiverPending(), 0u);
    scale.send("new");
    ASSERT_TRUE(waitPending(port, 3));
    EXPECT_EQ(port.Read(3), QByteArray("new"));
}

TEST_F(LinkedScale, OpenFailuresSetTheirTextAndCode)
{
    dir.write(QStringLiteral("plain.txt"), "not a port");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // Has to stay open through the whole loop, because the "held by another object" row fails only
    // while this object has the port.
    scale::Serial holder(dir.path());
    ASSERT_TRUE(holder.Open(QStringLiteral("Com1")));

    struct Case {
        const char* what;
        QString name;
        const char* text;
        int code;
        bool handleKept; // a SetupComm failure keeps the handle for Close
    };
    // The first four names fail while the handle is being made, so none is left over. A plain file
    // can be opened and is turned down only by the terminal calls, with ENOTTY, which is why that
    // row has another text and still holds a handle.
    const Case cases[] = {
        {"missing", dir.file(QStringLiteral("nothere")), "CreateFile failed in Open.", ENOENT, false},
        {"empty name", QString(), "CreateFile failed in Open.", ENOENT, false},
        {"held by another object", QStringLiteral("Com1"), "CreateFile failed in Open.", EWOULDBLOCK, false},
        {"a directory", dir.file(QStringLiteral("folder")), "CreateFile failed in Open.", EISDIR, false},
        {"no serial device", dir.file(QStringLiteral("plain.txt")), "SetupComm failed in Open.", ENOTTY, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::Serial port(dir.path());
        EXPECT_FALSE(port.Open(c.name));
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.ErrorDesc(), QString::fromLatin1(c.text));
        EXPECT_EQ(port.ErrorCode(), QString::number(c.code));
        // IsOpen is false in every row, so it does not tell whether a handle is left. Only
        // PortHandle does.
        EXPECT_EQ(port.PortHandle() >= 0, c.handleKept);
        // Close returns true only where there was a handle to close. After it no row has one,
        // whichever way the open failed.
        EXPECT_EQ(port.Close(), c.handleKept);
        EXPECT_LT(port.PortHandle(), 0);
    }
}

TEST_F(LinkedScale, ReopenOfTheSameObjectClosesItsEarlierPortAndWatcher)
{
    // Declared before the port and so destroyed after it: the watcher's notifications go to this
    // object for as long as the port lives.
    QObject owner;
    scale::Serial port(dir.path(), &owner);
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    ASSERT_TRUE(port.EnableEvents(scale::Serial::EV_RXCHAR));
    const int first = port.PortHandle();

    ASSERT_TRUE(port.Open(QStringLiteral("Com1"))); // a weighing that never ended
    EXPECT_TRUE(port.IsOpen());
    // The second Open ends the watcher and does not start a new one. A caller who reopens must
    // call EnableEvents again, as is done below.
    EXPECT_FALSE(port.EventsEnabled());
    EXPECT_EQ(port.watchBlock().ThreadDone.load(), 1u);
    EXPECT_TRUE(port.EnableEvents(scale::Serial::EV_RXCHAR));

    // Still exclusive: nobody else gets the port, and the earlier handle is
    // gone, not leaked (its number was reused or closed).
    scale::Serial other(dir.path());
    EXPECT_FALSE(other.Open(QStringLiteral("Com1")));
    // The system may give the freed number to the new handle, so equal numbers are fine. If they
    // differ, F_GETFD must fail on the old one.
    EXPECT_TRUE(first == port.PortHandle() || ::fcntl(first, F_GETFD) < 0);
    EXPECT_TRUE(port.Close());
}

TEST_F(LinkedScale, ClosedObjectCanBeOpenedAgain)
{
    scale::Serial port(dir.path());
    // The first round opens a fresh object, the other two open one that has been used and closed.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(port.Open(QStringLiteral("Com1"))) << round;
        scale.send("x");
        ASSERT_TRUE(waitPending(port, 1));
        EXPECT_EQ(port.Read(), QByteArray("x"));
        ASSERT_TRUE(port.Close());
        EXPECT_FALSE(port.IsOpen());
    }
}

// ---- closed object ----------------------------------------------------------

TEST(SerialClosed, CallsOnAClosedObject)
{
    TempDir dir;
    struct Case {
        const char* what;
        // QVariant lets bool, quint32 and QByteArray results share one table and one comparison.
        std::function<QVariant(scale::Serial&)> call;
        QVariant result;
        const char* text; // nullptr: the failure fields stay as they were
    };
    // Most calls on a closed object just return their empty result. Flush, Write and a Read of at
    // least one byte go on to the missing handle and record EBADF. Read(0) asks for nothing and so
    // records nothing, and DisableEvents succeeds because no watcher is running.
    const Case cases[] = {
        {"ReceiverPending", [](scale::Serial& s) { return QVariant(s.ReceiverPending()); }, QVariant(0u), nullptr},
        {"GetProtocol", [](scale::Serial& s) { return QVariant(s.GetProtocol()); }, QVariant(false), nullptr},
        {"SetProtocol", [](scale::Serial& s) { return QVariant(s.SetProtocol()); }, QVariant(false), nullptr},
        {"GetTimeOut", [](scale::Serial& s) { return QVariant(s.GetTimeOut()); }, QVariant(false), nullptr},
        {"SetTimeOut", [](scale::Serial& s) { return QVariant(s.SetTimeOut()); }, QVariant(false), nullptr},
        {"Close", [](scale::Serial& s) { return QVariant(s.Close()); }, QVariant(false), nullptr},
        {"DisableEvents", [](scale::Serial& s) { return QVariant(s.DisableEvents()); }, QVariant(true), nullptr},
        {"Read(0)", [](scale::Serial& s) { return QVariant(s.Read(0)); }, QVariant(QByteArray()), nullptr},
        {"Flush", [](scale::Serial& s) { return QVariant(s.Flush()); }, QVariant(false), "PurgeComm failed."},
        {"Read", [](scale::Serial& s) { return QVariant(s.Read()); }, QVariant(QByteArray()),
         "ReadFile failed in Serial:ReadCommBlock(2)."},
        {"Write", [](scale::Serial& s) { return QVariant(s.Write("x")); }, QVariant(0u),
         "WriteFile failed in Serial:Write."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::Serial port(dir.path());
        // The failed open gives the fields a known content. With a fresh object, "left alone"
        // could not be told from "cleared".
        ASSERT_FALSE(port.Open(dir.file(QStringLiteral("nothere")))); // leaves ENOENT and its text
        EXPECT_EQ(c.call(port), c.result);
        if (c.text) {
            EXPECT_EQ(port.ErrorDesc(), QString::fromLatin1(c.text));
            EXPECT_EQ(port.ErrorCode(), QString::number(EBADF));
        } else {
            EXPECT_EQ(port.ErrorDesc(), QStringLiteral("CreateFile failed in Open."));
            EXPECT_EQ(port.ErrorCode(), QString::number(ENOENT));
        }
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(SerialClosed, FreshObjectHoldsTheInitialValues)
{
    // The directory does not exist, and constructing the object must not depend on it.
    scale::Serial port(QStringLiteral("/nonexistent"));
    EXPECT_LT(port.PortHandle(), 0);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.EventsEnabled());
    // The code is kept as decimal text, so it is compared with "0" and not with a number.
    EXPECT_EQ(port.ErrorCode(), QStringLiteral("0"));
    EXPECT_EQ(port.ErrorDesc(), QString());
    EXPECT_EQ(port.ReceiveBufferSize(), 4096u);
    EXPECT_EQ(port.TransmitBufferSize(), 4096u);
    EXPECT_EQ(port.ReceiveBufferSize(1024), 1024u);
    // 1 also before a watcher was ever started: the flag means that none is running, so a wait for
    // the watcher's end returns at once on a fresh object.
    EXPECT_EQ(port.watchBlock().ThreadDone.load(), 1u);
}

// ---- properties ---------------------------------------------------------------

TEST_F(LinkedScale, LineSettingsAcceptOnlyTheirValuesAndReachTheDevice)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    for (const PropertyCase& c : lineProperties()) {
        SCOPED_TRACE(c.name);
        for (quint32 v : c.accepted) {
            // name is a const char*, and without std::string the == would compare addresses. Code
            // 1 is left out because SetProtocol refuses it with the 8 data bits in force here.
            if (std::string(c.name) == "StopBits" && v == 1)
                continue; // one and a half stop bits: below
            EXPECT_EQ(c.property(port, v), v) << v;
            EXPECT_EQ(c.property(port, std::nullopt), v);
            ASSERT_TRUE(port.SetProtocol()) << v << " " << port.ErrorCode().toStdString();
            // Puts another value into the object's copy after v went to the device; otherwise the
            // check below would pass even if GetProtocol read nothing. For Baud 300 the copy
            // becomes 110 and must come back as 300. For 110, the first value itself, the last
            // one, 256000, is used.
            c.property(port, c.accepted.front() == v ? c.accepted.back() : c.accepted.front());
            ASSERT_TRUE(port.GetProtocol());
            if (c.deviceKeepsIt) {
                EXPECT_EQ(c.property(port, std::nullopt), v) << "read back from the device";
            }
            // The pseudo-terminal does not keep parity or size, so GetProtocol may have replaced
            // v. Setting it again makes the last accepted value the one held below, for Parity 4.
            c.property(port, v);
        }
        // A refused value changes nothing, and the setter answers with the value still held: after
        // the Baud row, Baud(57600) returns 256000.
        const quint32 held = c.property(port, std::nullopt);
        for (quint32 v : c.refused)
            EXPECT_EQ(c.property(port, v), held) << v;
    }
}

TEST_F(LinkedScale, OneAndAHalfStopBitsNeedFiveDataBits)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    // The setter looks at the value alone and takes it. That it does not go with 8 data bits comes
    // out only in SetProtocol.
    EXPECT_EQ(port.StopBits(1), 1u);
    EXPECT_FALSE(port.SetProtocol());
    EXPECT_EQ(port.ErrorDesc(), QStringLiteral("SetCommState failed in SetProtocol."));
    EXPECT_EQ(port.ErrorCode(), QString::number(EINVAL));
    // The device kept its earlier settings.
    ASSERT_TRUE(port.GetProtocol());
    // The copy still held 1 after the failure. Reading 0 shows that GetProtocol replaced it with
    // what the device has.
    EXPECT_EQ(port.StopBits(), 0u);
}

TEST_F(LinkedScale, TimeoutsAreWrittenBySetTimeOutAndReadBackByGetTimeOut)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    using Setter = quint32 (scale::Serial::*)(quint32);
    using Getter = quint32 (scale::Serial::*)() const;
    // The declared types Getter and Setter select the overload for each name. All three loops run
    // over this one list, so the values are expected back in the order in which they were given.
    const std::pair<Getter, Setter> props[] = {
        {&scale::Serial::ReadIntervalTimeout, &scale::Serial::ReadIntervalTimeout},
        {&scale::Serial::ReadTimeoutMultiplier, &scale::Serial::ReadTimeoutMultiplier},
        {&scale::Serial::ReadTimeoutConstant, &scale::Serial::ReadTimeoutConstant},
        {&scale::Serial::WriteTimeoutMultiplier, &scale::Serial::WriteTimeoutMultiplier},
        {&scale::Serial::WriteTimeoutConstant, &scale::Serial::WriteTimeoutConstant},
    };
    // The five fields get 7, 8, 9, 10 and 11. As all differ, two fields mixed up on the way to the
    // device or back would show.
    quint32 value = 7;
    for (auto [get, set] : props) {
        EXPECT_EQ((port.*set)(value), value);
        ++value;
    }
    ASSERT_TRUE(port.SetTimeOut());
    for (auto [get, set] : props)
        (port.*set)(0xFFFFFFFFu); // any value is taken; only the copy changes
    ASSERT_TRUE(port.GetTimeOut());
    value = 7;
    for (auto [get, set] : props)
        EXPECT_EQ((port.*get)(), value++);
}

// ---- failure fields -------------------------------------------------------------

TEST_F(LinkedScale, ASuccessLeavesTheLastFailureInPlace)
{
    scale::Serial port(dir.path());
    ASSERT_FALSE(port.Flush());
    ASSERT_EQ(port.ErrorDesc(), QStringLiteral("PurgeComm failed."));
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    ASSERT_TRUE(port.SetProtocol());
    ASSERT_TRUE(port.Flush());
    EXPECT_EQ(port.Write("ok"), 2u);
    // The text outlives four calls that succeeded. Callers must go by the return value first and
    // read these fields only after a failure.
    EXPECT_EQ(port.ErrorDesc(), QStringLiteral("PurgeComm failed."));
    EXPECT_EQ(port.ErrorCode(), QString::number(EBADF));

    // The next failure replaces it.
    EXPECT_EQ(port.StopBits(1), 1u);
    // The handle is valid this time: the call fails because one and a half stop bits do not go
    // with 8 data bits.
    EXPECT_FALSE(port.SetProtocol());
    EXPECT_EQ(port.ErrorDesc(), QStringLiteral("SetCommState failed in SetProtocol."));
}

TEST_F(LinkedScale, CloseOfAHandleThatWentAwayReportsAndDoesNotKeepTheNumber)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    ::close(port.PortHandle()); // someone closed it behind the object's back
    // Close reports the failure but gives up the number all the same. Were it kept, a later Close
    // could hit an unrelated descriptor that had been given the same number.
    EXPECT_FALSE(port.Close());
    EXPECT_EQ(port.ErrorDesc(), QStringLiteral("CloseHandle failed."));
    EXPECT_EQ(port.ErrorCode(), QString::number(EBADF));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_LT(port.PortHandle(), 0);
    EXPECT_TRUE(port.Open(QStringLiteral("Com1")));
}

// ---- reading and writing ------------------------------------------------------------

TEST_F(LinkedScale, ReadTakesOneByteByDefaultAndNothingForZero)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    // The literal is split because a hex escape takes every hex digit that follows, and "\xffAB"
    // would be read as one escape. The length is given because the first byte is zero and would
    // otherwise end the string.
    scale.send(QByteArray("\x00\xff"
                          "AB",
                          4));
    ASSERT_TRUE(waitPending(port, 4));
    // Must leave the queue alone. The counts then go from 4 to 2 after two single reads and to 0
    // after Read(2).
    EXPECT_EQ(port.Read(0), QByteArray());
    EXPECT_EQ(port.ReceiverPending(), 4u);
    // Built from a count and a character, since a literal starting with a zero byte would give an
    // empty array.
    EXPECT_EQ(port.Read(), QByteArray(1, '\0'));
    EXPECT_EQ(port.Read(1), QByteArray("\xff"));
    EXPECT_EQ(port.ReceiverPending(), 2u);
    EXPECT_EQ(port.Read(2), QByteArray("AB"));
    EXPECT_EQ(port.ReceiverPending(), 0u);
}

TEST_F(LinkedScale, ShortReadReturnsWhatCameAndAsksForTheBox)
{
    MessageRecorder boxes;
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    port.ReadTimeoutMultiplier(0);
    port.ReadTimeoutConstant(20);
    // The setters change only the object's copy; this call puts the values in force. A read now
    // ends after 20 ms whatever its length, where the defaults would let Read(5) wait 5 * 500 +
    // 1000 = 3500 ms.
    ASSERT_TRUE(port.SetTimeOut());
    scale.send("abc");
    ASSERT_TRUE(waitPending(port, 3));
    EXPECT_EQ(port.Read(5), QByteArray("abc"));
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].first, QStringLiteral("ReadTest"));
    EXPECT_EQ(boxes.boxes()[0].second, QStringLiteral("Not all bytes requested returned."));

    // Nothing at all: empty, and no box.
    EXPECT_EQ(port.Read(1), QByteArray());
    EXPECT_EQ(boxes.boxes().size(), 1);
}

TEST_F(LinkedScale, ReadReturnsAtOnceWhenTheTimeoutsSaySo)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    port.ReadTimeoutMultiplier(0);
    port.ReadTimeoutConstant(0); // with the interval at MAXDWORD: what is there, now
    ASSERT_TRUE(port.SetTimeOut());
    MessageRecorder boxes;
    scale.send("xy");
    ASSERT_TRUE(waitPending(port, 2));
    EXPECT_EQ(port.Read(10), QByteArray("xy"));
    // An empty result is no short read, so it asks for no box and the count below stays at 1.
    EXPECT_EQ(port.Read(10), QByteArray());
    EXPECT_EQ(boxes.boxes().size(), 1); // the short read of the first call
}

TEST_F(LinkedScale, ReadWaitsForBytesThatComeLaterWithinTheTotalTimeout)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1"))); // 500 ms per byte + 1000 ms
    // A total time-out no busy machine runs out of: the read waits for the
    // later bytes, not for the clock.
    port.ReadTimeoutConstant(60000);
    // The multiplier is still 500, so Read(4) may take 4 * 500 + 60000 = 62000 ms.
    ASSERT_TRUE(port.SetTimeOut());
    // The first two bytes wait before the read; the scale sends the rest
    // only once the read has taken them, so it comes while the read waits.
    scale.send("12");
    ASSERT_TRUE(waitPending(port, 2));
    // Copied before the thread starts, so that the thread uses only the number and does not touch
    // the port object while Read is running in it.
    const int fd = port.PortHandle();
    std::thread later([this, fd] {
        waitUntil(
            [fd] {
                // FIONREAD gives the number of bytes not yet read. It falls to 0 once the read has
                // taken "12", and only then is "34" sent.
                int n = -1;
                return ::ioctl(fd, FIONREAD, &n) == 0 && n == 0;
            },
            60000);
        scale.send("34");
    });
    // EXPECT, not ASSERT: an ASSERT would leave the function before the join, and destroying a
    // thread that can still be joined ends the program.
    EXPECT_EQ(port.Read(4), QByteArray("1234"));
    later.join();
}

TEST_F(LinkedScale, WriteSendsTheBytes)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    // The length is given because of the zero byte inside. CR, LF and the zero must reach the
    // other end as they are, which holds only with output processing off.
    const QByteArray data("W\r\n\x00\x7f", 5);
    EXPECT_EQ(port.Write(data), 5u);
    QByteArray got;
    // The bytes may arrive in pieces, so they are collected. Surplus bytes also end the wait and
    // then fail the comparison.
    ASSERT_TRUE(waitUntil([&] {
        got += scale.drain();
        return got.size() >= 5;
    }));
    EXPECT_EQ(got, data);
}

TEST_F(LinkedScale, WriteThatCannotFinishEndsWithItsFailure)
{
    // The scale reads nothing, so the line fills up.
    const QByteArray big(4 * 1024 * 1024, 'x');
    struct Case {
        const char* what;
        quint32 constant; // the driver's own write time-out
        bool partial; // its time-out ends the write with what went out
    };
    // The multiplier is 0, so the constant alone is the driver's limit. With 50 ms it ends the
    // write before the 1000 ms wait does, and the bytes that went out are counted. With 0 the
    // driver sets no limit, the wait runs out, and the result is 0. Text and code are the same in
    // both, so only the count tells them apart.
    const Case cases[] = {
        {"driver time-out within the wait", 50, true},
        {"no driver time-out: the 1000 ms wait runs out", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scale::Serial port(dir.path());
        ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
        port.WriteTimeoutConstant(c.constant);
        ASSERT_TRUE(port.SetTimeOut());
        const quint32 written = port.Write(big);
        EXPECT_EQ(port.ErrorDesc(), QStringLiteral("Error writing to device."));
        EXPECT_EQ(port.ErrorCode(), QString::number(ETIMEDOUT));
        if (c.partial) {
            EXPECT_GT(written, 0u);
            EXPECT_LT(written, quint32(big.size()));
        } else {
            EXPECT_EQ(written, 0u); // and the rest of the transfer was ended
        }
        // Takes out what filled the line, so the next case does not begin with the leftovers of
        // this one.
        scale.drain();
        ASSERT_TRUE(port.Close());
    }
}

TEST_F(LinkedScale, FlushEmptiesTheInputQueue)
{
    scale::Serial port(dir.path());
    ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
    scale.send("12345");
    // The bytes must have arrived before the flush, or the check would pass on a queue that was
    // empty anyway.
    ASSERT_TRUE(waitPending(port, 5));
    EXPECT_TRUE(port.Flush());
    EXPECT_EQ(port.ReceiverPending(), 0u);
}

TEST_F(LinkedScale, DestroyingAnOpenObjectReleasesThePort)
{
    {
        QObject owner;
        // Leaves the block with its watcher running and without Close. The destructor has to stop
        // the watcher and let go of the port, and it runs before that of owner.
        scale::Serial port(dir.path(), &owner);
        ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
        ASSERT_TRUE(port.EnableEvents(scale::Serial::EV_RXCHAR));
    }
    scale::Serial next(dir.path());
    // The port is exclusive, so this open succeeds only if the destroyed object really released
    // it.
    EXPECT_TRUE(next.Open(QStringLiteral("Com1")));
}
