#include "station/Conventions.h"

#include "station/Version.h"
#include "tables/Engine.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>

#include <gtest/gtest.h>

// What both programs set at start, from whatever state the process was in:
// numbers with "." and no thousands separator, the engine's ANSI mode and shared opens, the
// version; a second call changes nothing.
TEST(Conventions, BothProgramsStartWithTheSameConventions)
{
    int argc = 1;
    char name[] = "test_station";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    tables::SetCharSet(tables::CharSet::Oem);
    tables::SetExclusive(true);

    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        station::applyConventions();
        EXPECT_EQ(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1234.50")) << "no thousands separator";
        EXPECT_EQ(QLocale().toDouble(QStringLiteral("12.5")), 12.5);
        EXPECT_EQ(tables::charSet(), tables::CharSet::Ansi);
        EXPECT_FALSE(tables::exclusive());
        EXPECT_EQ(QCoreApplication::applicationVersion(), station::version());
    }
    EXPECT_FALSE(station::version().isEmpty());
    EXPECT_EQ(QDate(2026, 3, 4).toString(station::dateFormat()), QStringLiteral("04.03.2026"));
}
