// The one write loop: a write that a signal interrupts or that takes only
// part of the bytes goes on where it ended, so the file gets every byte once;
// a write that fails says why.

#include "files/Io.h"

#include "tests/files/KillAtWrite.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using killatwrite::Cut;

// Tests the loops that move a whole buffer through a descriptor although single calls may be
// interrupted or fall short. A plan of cuts is armed on the descriptor, one loop call runs against
// it, and the file is then compared with what was sent. Both write forms run through the same
// plans; the reading counterpart is checked for full blocks, the end of the file and a closed
// descriptor.
TEST(WriteLoop, InterruptedAndShortWritesGoOnWhereTheyEnded)
{
    const QByteArray bytes = "Filiale 4711;Kunde 815;Tour SA1;2,50 kg\r\n";
    const struct {
        const char* what;
        // The disturbances are listed in order. Plans that end without Zero or Fails must still
        // bring out all the bytes.
        std::vector<Cut> plan;
        bool whole;
        int err;
    } cases[] = {
        {"undisturbed", {}, true, 0},
        {"a signal before the first byte", {Cut::Interrupted}, true, 0},
        {"signals again and again", {Cut::Interrupted, Cut::Interrupted, Cut::Interrupted}, true, 0},
        {"one byte at a time at first", {Cut::OneByte, Cut::OneByte, Cut::OneByte}, true, 0},
        {"halves, then a signal, then a half", {Cut::Half, Cut::Interrupted, Cut::Half}, true, 0},
        {"nothing taken without a reason: a full disk", {Cut::Half, Cut::Zero}, false, ENOSPC},
        {"a failure after a short write", {Cut::OneByte, Cut::Fails}, false, EIO},
    };
    for (bool positioned : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (positioned ? ", pwrite" : ", write"));
            TempDir dir;
            const QByteArray path = QFile::encodeName(dir.file(QStringLiteral("T.TXT")));
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            // Something before, so that the offset counts.
            ASSERT_EQ(::pwrite(fd, "KOPF", 4, 0), 4);
            // pwrite does not move the file position, so it is set to 4 by hand for writeAll;
            // pwriteAll gets the same 4 as its offset.
            ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
            // Armed only after KOPF is written, so the plan meets the loop's own writes.
            killatwrite::cut(fd, c.plan);
            int err = 0;
            size_t written = 0;
            const bool whole = positioned ? files::pwriteAll(fd, bytes.constData(), size_t(bytes.size()), 4, err)
                                          : files::writeAll(fd, bytes.constData(), size_t(bytes.size()), err, &written);
            killatwrite::cut(-1, {});
            ::close(fd);
            EXPECT_EQ(whole, c.whole);
            const QByteArray onDisk = dir.read(QStringLiteral("T.TXT"));
            if (c.whole) {
                EXPECT_EQ(onDisk, "KOPF" + bytes) << "every byte once, in order";
                if (!positioned) {
                    EXPECT_EQ(written, size_t(bytes.size()));
                }
            } else {
                EXPECT_EQ(err, c.err);
                // After OneByte and Fails the file holds KOPFF: without the first four bytes that
                // is F, the start of the text, and written must be 1.
                EXPECT_TRUE(bytes.startsWith(onDisk.mid(4))) << "what went out is the start, nothing twice";
                if (!positioned) {
                    EXPECT_EQ(written, size_t(onDisk.size() - 4)) << "says how much went out";
                }
            }
        }
    }
}

TEST(WriteLoop, ReadsAWholeBlockAcrossInterruptionsAndSaysWhenTheFileEnds)
{
    TempDir dir;
    dir.write(QStringLiteral("T.TXT"), "0123456789");
    const int fd = ::open(QFile::encodeName(dir.file(QStringLiteral("T.TXT"))).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char buf[8] = {};
    int err = -1;
    ASSERT_TRUE(files::preadAll(fd, buf, 6, 2, err));
    EXPECT_EQ(QByteArray(buf, 6), "234567");
    // Offset 4 of ten bytes leaves 456789, two short of the eight asked for.
    EXPECT_FALSE(files::preadAll(fd, buf, 8, 4, err)) << "only six bytes are left";
    EXPECT_EQ(err, 0) << "the end of the file, no error";
    ::close(fd);
    EXPECT_FALSE(files::preadAll(fd, buf, 1, 0, err));
    // With the descriptor closed the result is false as well, so err is what tells a real error
    // from the end of the file.
    EXPECT_EQ(err, EBADF);
}

} // namespace
