// The simulator's line: where it links, and what unplug and plug-in do.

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
