// System reasons inside the program's German messages come from its own
// table, whatever language the C library or Qt would speak.

#include "tables/SystemError.h"

#include "tables/DbError.h"
#include "tables/DBServer.h"
#include "tables/Engine.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

TEST(SystemError, EveryNumberOfTheTableHasItsGermanText)
{
    const struct {
        int errnum;
        const char* text;
    } cases[] = {
        {ENOSPC, "kein Platz mehr auf dem Datenträger"},
        {EACCES, "keine Berechtigung"},
        {EPERM, "keine Berechtigung"},
        {EISDIR, "ist ein Verzeichnis"},
        {ENOTDIR, "ist kein Verzeichnis"},
        {EROFS, "Datenträger schreibgeschützt"},
        {ENOENT, "Datei oder Verzeichnis nicht vorhanden"},
        {EBUSY, "Gerät oder Datei belegt"},
        {EIO, "Ein-/Ausgabefehler"},
        {EEXIST, "Datei bereits vorhanden"},
        {EMFILE, "zu viele offene Dateien"},
        {ENFILE, "zu viele offene Dateien im System"},
        {ETXTBSY, "Programmdatei wird gerade benutzt"},
        {EAGAIN, "Ressource vorübergehend nicht verfügbar"},
        {EWOULDBLOCK, "Ressource vorübergehend nicht verfügbar"},
        {EDQUOT, "Speicherkontingent überschritten"},
        {EFBIG, "Datei zu groß"},
        {EXDEV, "Verschieben auf einen anderen Datenträger nicht möglich"},
        {ENAMETOOLONG, "Dateiname zu lang"},
        {ELOOP, "zu viele Ebenen symbolischer Verknüpfungen"},
        {ENOTEMPTY, "Verzeichnis nicht leer"},
        {ENOLCK, "keine Sperren mehr verfügbar"},
        {EINVAL, "ungültiges Argument"},
        {ENOMEM, "nicht genügend Arbeitsspeicher"},
        {ENOMEDIUM, "kein Datenträger eingelegt"},
        {ETIMEDOUT, "Zeitüberschreitung"},
        // Not in the table: the number, never the C library's English.
        {0, "Systemfehler 0"},
        {9999, "Systemfehler 9999"},
        {-1, "Systemfehler -1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tables::systemErrorText(c.errnum), QString::fromUtf8(c.text)) << c.errnum;
}

TEST(SystemError, AQtFileCallThatLeftNoNumberOnADirectoryIsADirectory)
{
    TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Label.RPT")));
    dir.write(QStringLiteral("Datei"), "x");
    EXPECT_EQ(tables::fileErrorText(0, dir.file(QStringLiteral("Label.RPT"))), QStringLiteral("ist ein Verzeichnis"));
    EXPECT_EQ(tables::fileErrorText(0, dir.file(QStringLiteral("Datei"))), QStringLiteral("Systemfehler 0"));
    EXPECT_EQ(tables::fileErrorText(ENOSPC, dir.file(QStringLiteral("Datei"))),
              QStringLiteral("kein Platz mehr auf dem Datenträger"));
}

// The table engine's messages, with failures that happen for root too.
TEST(SystemError, TheEnginesMessagesGiveTheReasonInGerman)
{
    TempDir dir;
    dir.write(QStringLiteral("KEINORDNER"), "eine Datei");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ORDNER.DBF")));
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
