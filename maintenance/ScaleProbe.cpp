/*
 * Listens on the station's serial port and feeds what arrives to a decoder of every known scale
 * type at once, to show which type makes sense of the data. After start, notifications reach
 * event, which has readPending fetch the bytes, pass them to feed and emit received; readings then
 * sums up each type's result. The port's owner window is borrowed from start to stop. The global
 * scale::KCount is swapped around each decoder call, so the probe leaves the station's value
 * alone.
 */
#include "maintenance/ScaleProbe.h"

#include "files/Lookup.h"
#include "files/SystemError.h"
#include "scale/CommNotifyEvent.h"
#include "scale/ScaleMessages.h"
#include "scale/ScaleTypes.h"
#include "scale/Serial.h"
#include "scale/TelegramDecoder.h"
#include "settings/StationSettings.h"
#include "tables/DbError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace maintenance {

namespace {

// Bytes taken per notification; the rest waits for the next one.
constexpr int kMaxPerNotification = 4096;
// Arrivals kept for the display: a scale streaming for an hour must not
// fill the memory.
constexpr int kMaxArrivals = 2000;

// Unknown codes are shown as their number, so 7 gives "Parität 7".
QString parityText(quint32 parity)
{
    switch (parity) {
    case 0: return QStringLiteral("keine Parität");
    case 1: return QStringLiteral("ungerade Parität");
    case 2: return QStringLiteral("gerade Parität");
    case 3: return QStringLiteral("Parität Mark");
    case 4: return QStringLiteral("Parität Space");
    }
    return QStringLiteral("Parität %1").arg(parity);
}

QString stopBitsText(quint32 stopBits)
{
    switch (stopBits) {
    case 0: return QStringLiteral("1 Stoppbit");
    case 1: return QStringLiteral("1,5 Stoppbits");
    default: return QStringLiteral("2 Stoppbits");
    }
}

} // namespace

ScaleProbe::ScaleProbe(QString workDir, scale::Serial* serial, QObject* parent)
    : QObject(parent), m_workDir(std::move(workDir)), m_serial(serial)
{
    // A port passed in stays the caller's; without one the probe creates and owns its own. From
    // here on m_serial is used the same way in both cases.
    if (!m_serial) {
        m_own = std::make_unique<scale::Serial>(m_workDir);
        m_serial = m_own.get();
    }
}

// Without this a borrowed port would keep a destroyed object as its owner window.
ScaleProbe::~ScaleProbe() { stop(); }

QString ScaleProbe::typeText(int scaleType)
{
    if (const scale::ScaleType* type = scale::ScaleTypes::find(scaleType))
        return type->dialogText;
    return QStringLiteral("keine Waage gewählt");
}

// Only describes the port and does not open it. When the settings cannot be read, problem is
// filled and the remaining fields are still completed from what is known so far.
ScaleProbe::Port ScaleProbe::port() const
{
    Port p;
    try {
        const settings::StationSettings settings(m_workDir);
        p.name = settings.portName();
        p.scaleType = settings.scaleType();
    } catch (const tables::DbError& e) {
        p.problem = e.description();
    }
    p.typeText = typeText(p.scaleType);
    // For example, baud 9600, parity 0, byte size 8 and stop bits 0 give "9600 Baud, keine
    // Parität, 8 Datenbits, 1 Stoppbit".
    if (const auto line = scale::ScaleTypes::lineSettingsFor(p.scaleType))
        p.lineText = QStringLiteral("%1 Baud, %2, %3 Datenbits, %4")
                         .arg(line->baud)
                         .arg(parityText(line->parity))
                         .arg(line->byteSize)
                         .arg(stopBitsText(line->stopBits));
    else
        p.lineText = QStringLiteral("wie die Schnittstelle eingestellt ist");
    if (!p.name.isEmpty()) {
        if (const QString entry = files::findEntry(m_workDir, p.name); !entry.isEmpty())
            p.entry = QDir(m_workDir).filePath(entry);
        if (!p.entry.isEmpty()) {
            const QFileInfo info(p.entry);
            if (info.isSymLink())
                p.target = info.symLinkTarget();
        }
        p.device = m_serial->resolvePortName(p.name);
    }
    return p;
}

QString ScaleProbe::portError(int errnum, const QString& portName, const QString& device, const QString& group)
{
    // The device is added in brackets only when it is known and differs from the port name.
    const QString where =
        device.isEmpty() || device == portName ? portName : QStringLiteral("%1 (%2)").arg(portName, device);
    switch (errnum) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return QStringLiteral("Die Schnittstelle %1 gibt es nicht: Ist die Waage angeschlossen, und zeigt der "
                              "Eintrag %2 im Stationsverzeichnis auf das richtige Gerät?")
            .arg(where, portName);
    case EACCES:
    case EPERM: {
        const QString user = qEnvironmentVariable("USER", QStringLiteral("BENUTZER"));
        return QStringLiteral("Keine Berechtigung für die Schnittstelle %1: den Benutzer in die Gruppe „%2“ "
                              "aufnehmen (sudo adduser %3 %2) und neu anmelden.")
            .arg(where, group, user);
    }
    case EWOULDBLOCK:
    case EBUSY:
        return QStringLiteral("Die Schnittstelle %1 ist belegt: ein anderes Programm hat sie geöffnet.").arg(where);
    case ENOTTY: return QStringLiteral("%1 ist keine serielle Schnittstelle.").arg(where);
    }
    return QStringLiteral("Die Schnittstelle %1 kann nicht geöffnet werden: %2")
        .arg(where, files::systemErrorText(errnum));
}

bool ScaleProbe::start()
{
    // A running probe must give back the owner window first, or the probe itself would be stored
    // below as the previous owner.
    stop();
    m_error.clear();
    m_arrivals.clear();
    m_byteCount = 0;
    m_firstByte = true;
    m_watches.clear();
    // Decoders start out null; feed makes them when the first byte arrives, because they need its
    // delay.
    for (const scale::ScaleType& type : scale::ScaleTypes::all())
        m_watches.push_back(Watch{type.number, type.dialogText, type.makeDecoder, nullptr, 0, false, 0, {}, {}});

    const Port p = port();
    if (!p.problem.isEmpty()) {
        m_error = p.problem;
        return false;
    }
    if (p.name.isEmpty()) {
        m_error = QStringLiteral("In den Einstellungen ist keine Schnittstelle gewählt.");
        return false;
    }
    m_previousOwner = m_serial->ownerWindow();
    m_serial->setOwnerWindow(this);
    m_clock.start();
    if (!m_serial->Open(p.name)) {
        const int errnum = m_serial->ErrorCode().toInt();
        // The hint names the group that really owns the device, if there is one other than root;
        // otherwise it falls back to "dialout".
        QString group = QStringLiteral("dialout");
        const QFileInfo device(p.device);
        if (device.exists() && !device.group().isEmpty() && device.group() != QLatin1String("root"))
            group = device.group();
        m_error = portError(errnum, p.name, p.device, group);
        m_serial->setOwnerWindow(m_previousOwner);
        return false;
    }
    // A type without line settings leaves the port as it is configured.
    if (const auto line = scale::ScaleTypes::lineSettingsFor(p.scaleType)) {
        m_serial->Baud(line->baud);
        m_serial->Parity(line->parity);
        m_serial->ByteSize(line->byteSize);
        m_serial->StopBits(line->stopBits);
    }
    // Events are enabled only once the line settings have been accepted. Either failure undoes the
    // open and the change of owner.
    if (!m_serial->SetProtocol() || !m_serial->EnableEvents(scale::Serial::EV_RXCHAR)) {
        m_error = QStringLiteral("Die Schnittstelle %1 lässt sich nicht einstellen: %2")
                      .arg(p.name, files::systemErrorText(m_serial->ErrorCode().toInt()));
        m_serial->Close();
        m_serial->setOwnerWindow(m_previousOwner);
        return false;
    }
    // Must be set before a notification is handled, since event discards those that come while the
    // probe is not running.
    m_running = true;
    // What came before the watcher started is read at once.
    QCoreApplication::postEvent(this, new scale::CommNotifyEvent());
    return true;
}

void ScaleProbe::stop()
{
    if (!m_running)
        return;
    // Cleared first, so that notifications still in the queue no longer read from the closed port.
    // A second call does nothing.
    m_running = false;
    m_serial->Close();
    m_serial->setOwnerWindow(m_previousOwner);
}

bool ScaleProbe::event(QEvent* event)
{
    if (event->type() == scale::CommNotifyEvent::CommNotify) {
        if (m_running)
            readPending();
        return true;
    }
    return QObject::event(event);
}

void ScaleProbe::readPending()
{
    QByteArray got;
    // With 5000 bytes waiting, this call takes 4096 and the event posted below fetches the other
    // 904, so the display gets a turn in between.
    while (got.size() < kMaxPerNotification && m_serial->ReceiverPending() != 0) {
        const QByteArray c = m_serial->Read(1);
        if (c.isEmpty())
            break;
        feed(c);
        got += c;
    }
    if (got.isEmpty())
        return;
    m_byteCount += got.size();
    m_arrivals.append({m_clock.elapsed(), got});
    // Drops the oldest arrival only; m_byteCount still counts its bytes.
    if (m_arrivals.size() > kMaxArrivals)
        m_arrivals.removeFirst();
    // More waiting than one notification takes: read on at the next turn
    // (a failed read waits for the watcher's next notification instead).
    if (got.size() >= kMaxPerNotification && m_serial->ReceiverPending() != 0)
        QCoreApplication::postEvent(this, new scale::CommNotifyEvent());
    emit received();
}

namespace {

// A weight reported as not settled still counts, since it proves that the telegram was understood.
// Any other message rules the reading out.
bool hasWeight(const scale::WeighingReading& r)
{
    return r.weightText && (r.message.isEmpty() || r.message == scale::ScaleMessages::NotSettled);
}

} // namespace

void ScaleProbe::feed(const QByteArray& c)
{
    // The first byte starts every decoder, as the station's first byte of a
    // weighing does: with the delay the watcher saw since the open.
    const scale::WeighingStart first{m_serial->FirstByteDelay(), QString()};
    // Decoders can change this global counter. Each watch therefore works on its own copy: if the
    // station has 5 and a decoder raises its own 0 to 1, the watch keeps 1 and the station gets 5
    // back.
    const int stationCount = scale::KCount;
    for (Watch& w : m_watches) {
        // Later weighings start without a delay, but with the working text that the previous one
        // left behind.
        if (!w.decoder)
            w.decoder = w.make(m_firstByte ? first : scale::WeighingStart{std::nullopt, w.workingText});
        scale::KCount = w.kCount;
        const bool decided = w.decoder->feed(c);
        if (scale::KCount != w.kCount)
            w.counts = true;
        w.kCount = scale::KCount;
        // The reading must be taken before the decoder is reset. A decision without a usable
        // weight ends the weighing but is not counted.
        if (decided) {
            const scale::WeighingReading r = w.decoder->reading();
            if (hasWeight(r)) {
                ++w.decided;
                w.lastWeight = *r.weightText;
            }
            w.workingText = r.workingText;
            w.decoder.reset(); // the next byte begins the next weighing
        }
    }
    scale::KCount = stationCount;
    // Cleared only after the loop, so that every decoder gets the delay of the first byte.
    m_firstByte = false;
}

QList<ScaleProbe::Reading> ScaleProbe::readings() const
{
    QList<Reading> out;
    for (const Watch& w : m_watches) {
        Reading r{w.number, w.typeText, {}, {}, w.decided};
        std::optional<scale::WeighingReading> now;
        if (w.decoder)
            now = w.decoder->reading();
        // A weight in an unfinished weighing counts as one more: two decided and one current give
        // "3 Gewichte". It also takes precedence over the last decided weight.
        if (now && hasWeight(*now)) {
            ++r.weights;
            r.result = QStringLiteral("Gewicht ") + *now->weightText;
            if (!now->message.isEmpty())
                r.result += QStringLiteral(" (nicht ruhig)");
        } else if (w.decided > 0) {
            r.result = QStringLiteral("Gewicht ") + w.lastWeight;
        } else if (m_byteCount == 0) {
            r.result = QStringLiteral("nichts empfangen");
        } else {
            r.result = QStringLiteral("kein vollständiges Telegramm");
        }
        r.counts = r.weights == 1 ? QStringLiteral("1 Gewicht") : QStringLiteral("%1 Gewichte").arg(r.weights);
        if (w.counts)
            r.counts += QStringLiteral(", „K“-Zähler %1").arg(w.kCount);
        out.append(r);
    }
    return out;
}

QString ScaleProbe::asText(const QByteArray& bytes)
{
    QString text;
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters. Bytes 0x02 and 0x0D become "[2]" and "[13]".
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F)
            text += QStringLiteral("[%1]").arg(b);
        else
            text += QChar(b); // Latin-1 shows every byte as one character
    }
    return text;
}

// The bytes 0x02 and 0x0D give "02 0D".
QString ScaleProbe::asHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')).toUpper(); }

} // namespace maintenance
