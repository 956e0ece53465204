#pragma once

// SerialFT, the receiving control of the main window (oDCCommEdit, id 127):
// a hidden fixed text that owns the scale link's Serial (its Device) as the
// owner of the watcher's notifications. Its own text is the working buffer
// of the telegram decoding; BeginButton empties it when a weighing starts.
//
// On every notification (CommNotifyEvent) it reads EINST3.DBF in the working
// directory for the scale type, reads every waiting byte through Device one
// at a time, decodes them (TelegramDecoder), and after a complete weight
// writes it to the owner's weight label and calls the owner's EndButton.
//
// Widgets live here only; the decoding itself is TelegramDecoder (etk_scale).

#include "Serial.h"

#include <QLabel>

#include <memory>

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
    int readScaleType();   // CCC of EINST3, or 0 when the table cannot be read

    SerialFTOwner* m_owner;
    QString m_workingDirectory;
    std::unique_ptr<Serial> m_device;
};
