#pragma once

// SerialFT, the receiving control of the main window (oDCCommEdit, id 127):
// a hidden fixed text that owns the scale link's Serial (its Device) as the
// owner of the watcher's notifications. Its own text is the working buffer
// of the telegram decoding; BeginButton empties it when a weighing starts.
//
// On every notification (CommNotifyEvent) it reads EINST3.DBF in the working
// directory for the scale type and reads every waiting byte through Device
// one at a time.
//
// The old scale (type 2) streams: its bytes go into the working text
// (TelegramDecoder), and the third K writes the weight to the owner's weight
// label, clears the owner's scale message and calls the owner's EndButton.
// A notification handled without the third K leaves the weight label as it
// is and says "Waage: kein vollständiges Gewicht empfangen" when bytes came
// since the port was opened, "Waage: kein Gewicht empfangen" when none did.
//
// The new scale (type 1) is weighed at the first notification handled: the
// bytes since the port was opened go to one Type1Decoder, which knows
// whether the first of them began a telegram (the watcher noted when it came,
// Serial::FirstByteDelay). The first settled telegram's weight (else the
// first whole one's) goes to the weight label and the owner's scale message
// says what the decoder says; without a whole telegram the label gets
// "0.00 kg". Then EndButton. The working text holds the digits and points of
// that telegram.
//
// A weighing lasts from the port's opening to its closing: a notification
// handled while the port is closed changes nothing, so the weight a label
// took stays shown until the next weighing. A scale that sends nothing
// posts no notification; QueueWeighing posts one of the control's own, so
// that the weighing is decided when the queued notifications are handled.
//
// Widgets live here only; the decoding itself is in etk_scale.

#include "scale/Serial.h"
#include "scale/Type1Decoder.h"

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
    void handleType1();
    void handleType2();
    int readScaleType(); // EINST3 through StationSettings; NoScaleType when it cannot be read

    SerialFTOwner* m_owner;
    QString m_workingDirectory;
    std::unique_ptr<Serial> m_device;

    // The opening of the port the weighing belongs to.
    Serial::Clock::time_point m_weighingOpen{};
    // The new scale's bytes since that opening; none until the first byte
    // after it was read.
    std::optional<Type1Decoder> m_type1;
    // The old scale sent a byte (or a read failed) since that opening.
    bool m_type2Received = false;
};

} // namespace scale
