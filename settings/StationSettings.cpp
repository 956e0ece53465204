/*
 * Turns the one field of three settings tables into a port, a wait time or a scale type, and back.
 * Each getter fetches the raw value through read and converts it; each setter passes its value to
 * write. The only state is the directory, so calls need no order.
 */
#include "settings/StationSettings.h"

#include "tables/DBServer.h"

#include <QVariant>

namespace settings {

namespace {

// What EINST.CCC holds for COM 1 to COM 7: COM 1 is the blank, never "1".
const char* const kPortCodes[StationSettings::PortCount] = {" ", "2", "3", "4", "5", "6", "7"};

const QString kField = QStringLiteral("CCC");

QVariant read(const QString& file)
{
    tables::DBServer table(file);
    const QVariant value = table.FieldGet(kField);
    table.Close();
    return value;
}

void write(const QString& file, const QVariant& value)
{
    tables::DBServer table(file);
    // A table without a record stands for the default; the choice becomes
    // its record.
    if (table.Eof())
        table.Append();
    table.FieldPut(kField, value);
    table.Close();
}

// EINST.CCC to the port name.
QString portNameOf(const QString& ccc)
{
    if (ccc == QLatin1String(" "))
        return QStringLiteral("Com1");
    // The length test comes first, so ccc[0] is not touched on an empty string.
    if (ccc.size() == 1 && ccc[0] >= QLatin1Char('2') && ccc[0] <= QLatin1Char('7'))
        return QStringLiteral("Com") + ccc;
    return {};
}

} // namespace

StationSettings::StationSettings(QString workDir) : m_workDir(std::move(workDir)) {}

QString StationSettings::path(const QString& table) const { return m_workDir + QLatin1Char('/') + table; }

QString StationSettings::portName() const { return portNameOf(read(path(QStringLiteral("EINST.DBF"))).toString()); }

int StationSettings::port() const
{
    const QString ccc = read(path(QStringLiteral("EINST.DBF"))).toString();
    // The index is the result: "3" matches at i = 2, which is COM 3.
    for (int i = 0; i < PortCount; ++i)
        if (ccc.startsWith(QLatin1String(kPortCodes[i])))
            return i;
    return -1;
}

int StationSettings::waitSeconds() const
{
    // A value that is no number converts to 0 and so fails the range test, as 4 does.
    const qint64 wait = read(path(QStringLiteral("EINST2.DBF"))).toLongLong();
    return wait >= 1 && wait <= 3 ? int(wait) : 0;
}

int StationSettings::scaleType() const { return int(read(path(QStringLiteral("EINST3.DBF"))).toLongLong()); }

void StationSettings::setPort(int port) const
{
    // port is the index itself, so it must lie in 0 to 6; 2 is stored as "3".
    write(path(QStringLiteral("EINST.DBF")), QString::fromLatin1(kPortCodes[port]));
}

void StationSettings::setWaitSeconds(int seconds) const { write(path(QStringLiteral("EINST2.DBF")), qint64(seconds)); }

void StationSettings::setScaleType(int type) const { write(path(QStringLiteral("EINST3.DBF")), qint64(type)); }

} // namespace settings
