#pragma once

#include "scale/TelegramDecoder.h"
#include "scale/Type1Decoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace scale {
class Serial;
}

namespace maintenance {

// The scale link looked at by the station check: the port as set, what its
// entry in the station directory points to, the line settings of the chosen
// scale type; and, while it runs, every byte as it arrives with what each
// scale type's decoder makes of it. It opens the station's one Serial (the
// main window's, when it has one) and closes it again at stop(), so the port
// is closed between cycles as always. Its decoders are its own: the old
// scale's count of "K" is the probe's, never the station's.
class ScaleProbe : public QObject {
    Q_OBJECT
public:
    // serial: the station's port, or nullptr for a port of the probe's own.
    ScaleProbe(QString workDir, scale::Serial* serial = nullptr, QObject* parent = nullptr);
    ~ScaleProbe() override;

    struct Port {
        QString name; // "Com1"; empty when EINST.DBF names none
        QString entry; // the station directory's entry of that name, when there is one
        QString target; // where that entry points (a symlink), else empty
        QString device; // what is opened
        int scaleType = 0; // as EINST3.DBF holds it
        QString typeText; // "Paketwaage IPS E ( neu )"
        QString lineText; // "9600 Baud, keine Parität, 8 Datenbits, 1 Stoppbit"
        QString problem; // a settings table that cannot be read
    };
    Port port() const;

    // Opens the port with the chosen type's line settings and watches it;
    // false with error() set.
    bool start();
    void stop();
    bool running() const { return m_running; }
    // Why start() failed, in German ("Keine Berechtigung für …").
    QString error() const { return m_error; }

    // The bytes as they came, each read with its time since start().
    struct Arrival {
        qint64 ms;
        QByteArray bytes;
    };
    const QList<Arrival>& arrivals() const { return m_arrivals; }
    qint64 byteCount() const { return m_byteCount; }

    // What each scale type's decoder makes of the bytes since start().
    struct Reading {
        int scaleType; // 1 new, 2 old
        QString typeText;
        QString result; // "Gewicht 12,50 kg", "kein vollständiges Telegramm", "nichts empfangen"
        QString counts; // the decoder's own counts
        bool weight = false; // it found a weight
    };
    QList<Reading> readings() const;

    // The bytes as text (control characters as [n], like the old scale's
    // working text) and as hex.
    static QString asText(const QByteArray& bytes);
    static QString asHex(const QByteArray& bytes);
    // The German sentence for a port that would not open with errno.
    // group: the device's group, which the user must join.
    static QString portError(int errnum, const QString& portName, const QString& device, const QString& group);
    static QString typeText(int scaleType);

signals:
    void received(); // new arrivals

protected:
    bool event(QEvent* event) override;

private:
    void readPending();
    void feed(const QByteArray& c);

    QString m_workDir;
    std::unique_ptr<scale::Serial> m_own;
    scale::Serial* m_serial = nullptr;
    QPointer<QObject> m_previousOwner;
    bool m_running = false;
    QString m_error;
    QElapsedTimer m_clock;
    QList<Arrival> m_arrivals;
    qint64 m_byteCount = 0;
    // The new scale's decoder (one per opening) and its line count.
    std::optional<scale::Type1Decoder> m_type1;
    int m_type1Lines = 0;
    // The old scale's working text, its own "K" count, its weights.
    int m_kCount = 0;
    int m_kSeen = 0;
    QByteArray m_type2Text;
    int m_type2Weights = 0;
    QByteArray m_type2Last;
};

} // namespace maintenance
