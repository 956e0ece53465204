/*
 * Turns errno values into German texts for messages. systemErrorText() looks the number up in one
 * switch; fileErrorText() first handles a folder that Qt refused without a number, then uses the
 * same table.
 */
#include "files/SystemError.h"

#include <QFileInfo>

#include <cerrno>

namespace files {

QString systemErrorText(int errnum)
{
    const char* text = nullptr;
    // Names that share a number on Linux may appear only once, or the switch does not compile:
    // EAGAIN also covers EWOULDBLOCK, and EOPNOTSUPP covers ENOTSUP. Each case has to set text and
    // break, as falling through would replace it with the next text.
    switch (errnum) {
    case EPERM:
    case EACCES: text = "keine Berechtigung"; break;
    case ENOENT: text = "Datei oder Verzeichnis nicht vorhanden"; break;
    case ESRCH: text = "Prozess nicht vorhanden"; break;
    case EINTR: text = "Systemaufruf unterbrochen"; break;
    case EIO: text = "Ein-/Ausgabefehler"; break;
    case ENXIO: text = "Gerät oder Adresse nicht vorhanden"; break;
    case EBADF: text = "ungültiger Dateideskriptor"; break;
    case EAGAIN: text = "Ressource vorübergehend nicht verfügbar"; break;
    case ENOMEM: text = "nicht genügend Arbeitsspeicher"; break;
    case EBUSY: text = "Gerät oder Datei belegt"; break;
    case EEXIST: text = "Datei bereits vorhanden"; break;
    case EXDEV: text = "Verschieben auf einen anderen Datenträger nicht möglich"; break;
    case ENODEV: text = "Gerät nicht vorhanden"; break;
    case ENOTDIR: text = "ist kein Verzeichnis"; break;
    case EISDIR: text = "ist ein Verzeichnis"; break;
    case EINVAL: text = "ungültiges Argument"; break;
    case ENFILE: text = "zu viele offene Dateien im System"; break;
    case EMFILE: text = "zu viele offene Dateien"; break;
    case ENOTTY: text = "für dieses Gerät ungeeignet"; break;
    case ETXTBSY: text = "Programmdatei wird gerade benutzt"; break;
    case EFBIG: text = "Datei zu groß"; break;
    case ENOSPC: text = "kein Platz mehr auf dem Datenträger"; break;
    case ESPIPE: text = "Positionieren nicht möglich"; break;
    case EROFS: text = "Datenträger schreibgeschützt"; break;
    case EMLINK: text = "zu viele Verknüpfungen"; break;
    case EPIPE: text = "Gegenstelle geschlossen"; break;
    case EDEADLK: text = "Verklemmung der Sperren vermieden"; break;
    case ENAMETOOLONG: text = "Dateiname zu lang"; break;
    case ENOLCK: text = "keine Sperren mehr verfügbar"; break;
    case ENOSYS: text = "Funktion nicht vorhanden"; break;
    case ENOTEMPTY: text = "Verzeichnis nicht leer"; break;
    case ELOOP: text = "zu viele Ebenen symbolischer Verknüpfungen"; break;
    case EOVERFLOW: text = "Wert zu groß für den Datentyp"; break;
    case EOPNOTSUPP: text = "Vorgang nicht unterstützt"; break;
    case ECONNREFUSED: text = "Verbindung abgelehnt"; break;
    case ENETUNREACH: text = "Netzwerk nicht erreichbar"; break;
    case EHOSTUNREACH: text = "Rechner nicht erreichbar"; break;
    case ETIMEDOUT: text = "Zeitüberschreitung"; break;
    case ESTALE: text = "Netzwerkdatei nicht mehr gültig"; break;
    case EDQUOT: text = "Speicherkontingent überschritten"; break;
    case ENOMEDIUM: text = "kein Datenträger eingelegt"; break;
    case ECANCELED: text = "Vorgang abgebrochen"; break;
    // The number stays in the message: 200 gives "Systemfehler 200". 0 ends here too, the value
    // preadAll() leaves in err when the file is too short.
    default: return QStringLiteral("Systemfehler %1").arg(errnum);
    }
    // Has to match the encoding of the literals: read as Latin-1, the UTF-8 "ä" of "Gerät" would
    // become two characters.
    return QString::fromUtf8(text);
}

QString fileErrorText(int errnum, const QString& path)
{
    // Only a missing number is replaced: EACCES on a folder still gives "keine Berechtigung", and
    // 0 on a path that is no folder gives "Systemfehler 0". The check sees path as it is now,
    // after the failed call.
    if (errnum == 0 && QFileInfo(path).isDir())
        return systemErrorText(EISDIR);
    return systemErrorText(errnum);
}

} // namespace files
