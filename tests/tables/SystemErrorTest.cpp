// The table engine's messages name a system reason in German, from the
// table of the file layer.

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The table engine's messages, with failures that happen for root too.
TEST(SystemError, TheEnginesMessagesGiveTheReasonInGerman)
{
    TempDir dir;
    // A plain file used as a folder makes the system report "not a directory", for any user.
    dir.write(QStringLiteral("KEINORDNER"), "eine Datei");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ORDNER.DBF")));
    // This table must exist, so that the index case below gets past opening it and fails on the
    // index path alone.
    tables::DBCreate(dir.file(QStringLiteral("T.DBF")), {{"A", 'C', 2, 0}});
    const struct {
        const char* what;
        std::function<void()> fails;
        const char* description;
    } cases[] = {
        {"a table created below a file",
         [&] {
             tables::DBCreate(dir.file(QStringLiteral("KEINORDNER/NEU.DBF")), {{"A", 'C', 2, 0}});
         },
         "Neue Datei kann nicht angelegt werden: ist kein Verzeichnis"},
        {"a directory opened as a table", [&] { tables::DBServer table(dir.file(QStringLiteral("ORDNER.DBF"))); },
         "ist ein Verzeichnis"},
        {"an index below a file",
         [&] {
             tables::DBServer table(dir.file(QStringLiteral("T.DBF")));
             table.SetIndex(dir.file(QStringLiteral("KEINORDNER/KU1.NTX")));
         },
         "ist kein Verzeichnis"},
    };
    // Each case has to throw a DbError whose description matches in full, not just in part.
    // Returning normally is recorded as a failure and the next case still runs, while an exception
    // of another type leaves the loop and fails the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.fails();
            ADD_FAILURE() << "no error";
        } catch (const tables::DbError& e) {
            EXPECT_EQ(e.description(), QString::fromUtf8(c.description));
        }
    }
}

} // namespace
