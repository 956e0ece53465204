// The simulator's line: where it links, and what unplug and plug-in do.

#include "scale/Serial.h"
#include "tests/scale/ScaleFixture.h"
#include "tests/support/TempDir.h"
#include "tools/scale-sim/PtyScale.h"

#include <gtest/gtest.h>

#include <QFileInfo>

TEST(PtyScale, LinksWithoutEverReplacingAFile)
{
    TempDir dir;
    const QString link = dir.file(QStringLiteral("Com1"));
    dir.write(QStringLiteral("Com2"), "the administrator's");
    {
        scalesim::PtyScale scale;
        ASSERT_TRUE(scale.valid());
        EXPECT_FALSE(scale.linkAt(dir.file(QStringLiteral("Com2"))));
        EXPECT_EQ(dir.read(QStringLiteral("Com2")), QByteArray("the administrator's"));

        ASSERT_TRUE(scale.linkAt(link));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), scale.devicePath());

        scalesim::PtyScale second; // an earlier simulator's link is taken over
        ASSERT_TRUE(second.linkAt(link));
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), second.devicePath());
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink()); // removed when the simulator ends
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("Com2"))));
}

TEST(PtyScale, UnplugLeavesTheLinkDanglingAndPlugInRelinksIt)
{
    TempDir dir;
    const QString link = dir.file(QStringLiteral("Com1"));
    scalesim::PtyScale scale;
    ASSERT_TRUE(scale.linkAt(link));
    EXPECT_EQ(scale.send("x"), 1);
    scale.unplug();
    EXPECT_FALSE(scale.valid());
    EXPECT_EQ(scale.send("x"), -1);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(link)); // points nowhere
    ASSERT_TRUE(scale.plugIn());
    EXPECT_TRUE(QFileInfo::exists(link));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), scale.devicePath());
}

// The simulator learns when the program opens and closes its port: both
// empty the line, and the scale's end sees each flush.
TEST(PtyScale, SeesThePortEmptiedAtEveryOpenAndClose)
{
    TempDir dir;
    scalesim::PtyScale scale;
    ASSERT_TRUE(scale.linkAt(dir.file(QStringLiteral("Com1"))));
    scale::Serial port(dir.path());
    EXPECT_EQ(scale.drain(), QByteArray());
    EXPECT_EQ(scale.inputFlushes(), 0);
    int before = 0;
    for (const char* step : {"open", "close", "open again"}) {
        SCOPED_TRACE(step);
        if (QByteArray(step) == "close")
            ASSERT_TRUE(port.Close());
        else
            ASSERT_TRUE(port.Open(QStringLiteral("Com1")));
        // Without data the flush is all there is to read.
        ASSERT_TRUE(waitUntil([&] {
            scale.drain();
            return scale.inputFlushes() > before;
        }));
        before = scale.inputFlushes();
    }
    // What the program writes still comes through, without the status bytes.
    ASSERT_EQ(port.Write("ask"), 3);
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += scale.drain();
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, QByteArray("ask"));
}
