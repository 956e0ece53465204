#pragma once

// SerialFT, the receiving control of the main window (oDCCommEdit, id 127):
// a hidden fixed text that owns the scale link's Serial (its Device) as the
// owner of the watcher's notifications. Its own text is the working buffer
// of the telegram decoding; BeginButton empties it when a weighing starts.
//
// On every notification (CommNotifyEvent) it reads EINST3.DBF in the working
// directory for the scale type, finds its row in ScaleTypes and reads every
// waiting byte through Device one at a time, in one loop for every type:
// each byte goes to the type's decoder (ScaleDecoder), made at the first
// byte since the port opened with the moment the watcher saw it come
// (Serial::FirstByteDelay) and the working text. A byte that decides the
// weighing ends the reading. Then the decoder's reading goes to the owner:
// the weight label when it has a weight, the scale's word for the error
// line, and EndButton when the weighing is decided. A type without a row
// reads nothing: the bytes stay queued until the link stops.
//
// The old scale (type 2) decides at its third K; until then every
// notification says what came ("Waage: kein vollständiges Gewicht
// empfangen" when bytes came since the port was opened, "Waage: kein Gewicht
// empfangen" when none did) and leaves the weight label as it is. The new
// scale (type 1) decides at the first notification handled: the first
// settled telegram's weight (else the first whole one's), "0.00 kg" without
// a whole telegram (see Type1Decoder).
//
// A weighing lasts from the port's opening to its closing: a notification
// handled while the port is closed changes nothing, so the weight a label
// took stays shown until the next weighing. A scale that sends nothing
// posts no notification; QueueWeighing posts one of the control's own, so
// that the weighing is decided when the queued notifications are handled.
//
// Widgets live here only; the decoding itself is in etk_scale.

#include "scale/ScaleDecoder.h"
#include "scale/Serial.h"

#include <QLabel>

#include <memory>
#include <optional>

namespace scale {

class SerialFTOwner;

class SerialFT : public QLabel {
    Q_OBJECT
public:
    // owner: receives the weight and EndButton (the main window).
    // workingDirectory: where EINST3.DBF and the "Com1".."Com7" entries lie.
    // parent: the widget the control sits in (the main window).
    SerialFT(SerialFTOwner* owner, const QString& workingDirectory, QWidget* parent = nullptr);
    ~SerialFT() override;

    // The Serial of the scale link, created with this control as its owner.
    Serial* Device() const { return m_device.get(); }
    // Stored only when it is a Serial (not null); it then notifies this
    // control. Yields the object held afterwards.
    Serial* Device(std::unique_ptr<Serial> device);

    // Posts this control one notification of its own. BeginButton calls it
    // once the watcher runs: handled with the scale's own after the wait, it
    // decides the weighing also when the scale sent nothing at all.
    void QueueWeighing();

    // Default handling first (its result is returned), then, for a
    // CommNotifyEvent, the notification handling.
    bool Dispatch(QEvent* event);

    // At most this many bytes are read per notification; with more waiting,
    // the control posts itself another notification, so the GUI thread
    // keeps turning however fast a faulty line delivers.
    static constexpr int MaxBytesPerNotification = 4096;

protected:
    bool event(QEvent* event) override;

private:
    void handleNotification();
    int readScaleType(); // EINST3 through StationSettings; 0 when it cannot be read
    WeighingStart weighingStart() const;

    SerialFTOwner* m_owner;
    QString m_workingDirectory;
    std::unique_ptr<Serial> m_device;

    // The opening of the port the weighing belongs to (Serial::OpenCount).
    quint64 m_weighingOpen = 0;
    // The decoder of that opening and the type it was made for; none until
    // the first byte after the open was read.
    std::unique_ptr<ScaleDecoder> m_decoder;
    int m_decoderType = 0;
};

} // namespace scale
