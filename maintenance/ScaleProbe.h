#pragma once

#include "scale/ScaleDecoder.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

namespace scale {
class Serial;
}

namespace maintenance {

// The scale link looked at by the station check: the port as set, what its
// entry in the station directory points to, the line settings of the chosen
// scale type; and, while it runs, every byte as it arrives with what each
// scale type's decoder makes of it (every type of scale::ScaleTypes, each
// through its ScaleDecoder). It opens the station's one Serial (the main
// window's, when it has one) and closes it again at stop(), so the port is
// closed between cycles as always. Its decoders are its own, and so is their
// count of the old scale's "K": the station's count (scale::KCount) is put
// aside while a probe's decoder is fed and is the same afterwards.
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
        QString typeText; // "Paketwaage IPS E ( neu )"; "keine Waage gewählt" for a number without a type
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
        int scaleType; // the type's number
        QString typeText;
        QString result; // "Gewicht 12,50 kg", "kein vollständiges Telegramm", "nichts empfangen"
        QString counts; // the decoder's own counts: weights, and "K" where the type counts them
        int weights = 0; // weighings it decided with a weight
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

    // One scale type's decoder over the bytes since start(): made anew
    // after each weighing it decided, from the working text it left, as the
    // station's next weighing would be.
    struct Watch {
        int number;
        QString typeText;
        std::unique_ptr<scale::ScaleDecoder> (*make)(const scale::WeighingStart&);
        std::unique_ptr<scale::ScaleDecoder> decoder;
        int kCount = 0; // this decoder's own count of "K"
        bool counts = false; // the type counted a "K"
        int decided = 0; // weighings decided with a weight
        QString lastWeight; // the last one's weight text
        QString workingText;
    };

    QString m_workDir;
    std::unique_ptr<scale::Serial> m_own;
    scale::Serial* m_serial = nullptr;
    QPointer<QObject> m_previousOwner;
    bool m_running = false;
    QString m_error;
    QElapsedTimer m_clock;
    QList<Arrival> m_arrivals;
    qint64 m_byteCount = 0;
    bool m_firstByte = true; // no byte read since start()
    std::vector<Watch> m_watches;
};

} // namespace maintenance
