// System reasons inside the program's German messages come from its own
// table, whatever language the C library or Qt would speak.

#include "files/SystemError.h"

#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Checks that error numbers become the program's German texts. systemErrorText is tried over its
// table and with numbers outside it, which come back as the bare number after a fixed word.
// fileErrorText adds the path: it matters when the number is 0, and otherwise the number decides.
TEST(SystemError, EveryNumberOfTheTableHasItsGermanText)
{
    // EPERM shares its text with EACCES. On Linux EAGAIN and EWOULDBLOCK are the same number, so
    // their two rows must carry the same text.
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
    // The number is added to the message because a failing row would otherwise show only the two
    // texts.
    for (const auto& c : cases)
        EXPECT_EQ(files::systemErrorText(c.errnum), QString::fromUtf8(c.text)) << c.errnum;
}

TEST(SystemError, AQtFileCallThatLeftNoNumberOnADirectoryIsADirectory)
{
    TempDir dir;
    // A folder bearing a file's name, so only a look at the disk can tell what it is.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Label.RPT")));
    dir.write(QStringLiteral("Datei"), "x");
    EXPECT_EQ(files::fileErrorText(0, dir.file(QStringLiteral("Label.RPT"))), QStringLiteral("ist ein Verzeichnis"));
    // The same 0 on a plain file gives no such hint, so the text falls back to the number.
    EXPECT_EQ(files::fileErrorText(0, dir.file(QStringLiteral("Datei"))), QStringLiteral("Systemfehler 0"));
    EXPECT_EQ(files::fileErrorText(ENOSPC, dir.file(QStringLiteral("Datei"))),
              QStringLiteral("kein Platz mehr auf dem Datenträger"));
}

} // namespace
