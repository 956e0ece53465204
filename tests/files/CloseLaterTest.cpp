// Descriptors closed in a thread nobody waits for: every one given is closed
// in the end, and no other.

#include "files/Io.h"

#include "tests/support/Descriptors.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(CloseLater, ClosesEveryDescriptorGivenAndNoOther)
{
    TempDir dir;
    const QString given = dir.file(QStringLiteral("ALT.DBF"));
    const QString kept = dir.file(QStringLiteral("BLEIBT.DBF"));
    dir.write(QStringLiteral("ALT.DBF"), QByteArray(70000, 'a'));
    dir.write(QStringLiteral("BLEIBT.DBF"), "b");
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i)
        fds.push_back(::open(QFile::encodeName(given).constData(), O_RDONLY | O_CLOEXEC));
    const int other = ::open(QFile::encodeName(kept).constData(), O_RDONLY | O_CLOEXEC);
    for (int fd : fds)
        ASSERT_GE(fd, 0);
    ASSERT_GE(other, 0);
    // Both names are removed while the descriptors are open, so nothing but the descriptors still
    // holds the files, and onGone can count them by the path that is gone: three for the given
    // file.
    ASSERT_TRUE(QFile::remove(given));
    ASSERT_TRUE(QFile::remove(kept));
    ASSERT_EQ(descriptors::onGone(given), 3);

    files::closeLater(fds);

    // The closing happens in another thread, so the count is polled until it reaches zero. The
    // other descriptor is counted only after that, when a wrong close has had time to show; its
    // file must still count one.
    EXPECT_TRUE(waitUntil([&] { return descriptors::onGone(given) == 0; }))
        << descriptors::onGone(given) << " of the three still open";
    EXPECT_EQ(descriptors::onGone(kept), 1) << "a descriptor not given was closed";
    ::close(other);
    files::closeLater({}); // nothing to close: nothing happens
}

} // namespace
