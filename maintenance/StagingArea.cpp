#include "StagingArea.h"

#include "DbError.h"
#include "Engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace maintenance {

namespace {

const QString kOperation = QStringLiteral("Datenbestand ersetzen");

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

StagingArea::StagingArea(const QString& workDir)
    : m_workDir(workDir), m_dir(workDir + QStringLiteral("/.Neuaufbau-XXXXXX"))
{
    if (!m_dir.isValid())
        throw tables::DbError(kOperation, workDir,
                              QStringLiteral("Arbeitsordner f\u00FCr den Neuaufbau nicht anlegbar: ")
                                  + m_dir.errorString());
}

StagingArea::~StagingArea() = default;

const QStringList& StagingArea::files()
{
    static const QStringList names = {
        QStringLiteral("KUNDEN.DBF"), QStringLiteral("FILIALE.DBF"), QStringLiteral("KU1.NTX"),
        QStringLiteral("FI1.NTX"),    QStringLiteral("FI2.NTX"),     QStringLiteral("FI3.NTX"),
        QStringLiteral("FI4.NTX"),    QStringLiteral("FI5.NTX"),
    };
    return names;
}

QString StagingArea::dir() const { return m_dir.path(); }

QString StagingArea::path(const QString& fileName) const { return m_dir.path() + QLatin1Char('/') + fileName; }

void StagingArea::commit()
{
    struct Item {
        QString staged;
        QString target;
        QString backup; // empty when there was no old file
    };
    QList<Item> items;
    const QString backupDir = path(QStringLiteral("alt"));
    if (!QDir().mkdir(backupDir))
        throw tables::DbError(kOperation, backupDir, QStringLiteral("Ordner nicht anlegbar"));

    // First keep a second name for every old file, so that any of them can
    // be put back; nothing in the working directory changes yet.
    for (const QString& name : files()) {
        Item item;
        item.staged = path(name);
        if (!QFileInfo::exists(item.staged))
            throw tables::DbError(kOperation, item.staged, QStringLiteral("neue Datei fehlt"));
        item.target = tables::resolvePath(m_workDir + QLatin1Char('/') + name, QString());
        if (QFileInfo::exists(item.target)) {
            item.backup = backupDir + QLatin1Char('/') + name;
            const QByteArray from = QFile::encodeName(item.target);
            const QByteArray to = QFile::encodeName(item.backup);
            if (::link(from.constData(), to.constData()) != 0 && !QFile::copy(item.target, item.backup))
                throw tables::DbError(kOperation, item.target,
                                      QStringLiteral("alte Datei nicht sicherbar: ") + systemReason(errno));
        }
        items.append(item);
    }

    // Then each new file replaces its old one in a single step.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QByteArray from = QFile::encodeName(items[i].staged);
        const QByteArray to = QFile::encodeName(items[i].target);
        if (std::rename(from.constData(), to.constData()) == 0)
            continue;
        const int reason = errno;
        for (qsizetype j = i - 1; j >= 0; --j) {
            const QByteArray target = QFile::encodeName(items[j].target);
            if (items[j].backup.isEmpty())
                ::unlink(target.constData());
            else
                std::rename(QFile::encodeName(items[j].backup).constData(), target.constData());
        }
        throw tables::DbError(kOperation, items[i].target,
                              QStringLiteral("Datei nicht ersetzbar: ") + systemReason(reason));
    }
    // The renames themselves on disk before the program goes on.
    const int dir = ::open(QFile::encodeName(m_workDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace maintenance
