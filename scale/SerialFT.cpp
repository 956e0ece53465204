#include "scale/SerialFT.h"

#include "scale/CommNotifyEvent.h"
#include "scale/ScaleTypes.h"
#include "scale/SerialFTOwner.h"
#include "scale/SerialMessageHook.h"
#include "settings/StationSettings.h"
#include "ui/ErrorReport.h"

#include <QCoreApplication>

namespace scale {

namespace {

// A Read that keeps coming back empty while bytes are reported waiting
// ends the loop after this many tries in a row.
constexpr int maxEmptyReads = 3;

} // namespace

SerialFT::SerialFT(SerialFTOwner* owner, const QString& workingDirectory, QWidget* parent)
    : QLabel(parent), m_owner(owner), m_workingDirectory(workingDirectory),
      m_device(std::make_unique<Serial>(workingDirectory, this))
{
    setTextFormat(Qt::PlainText); // the working text is whatever the line brought
    if (!Serial::hasMessageHook())
        SerialMessageHook::install();
}

SerialFT::~SerialFT()
{
    // The watcher posts to this object: it must end while the object lives.
    m_device.reset();
}

Serial* SerialFT::Device(std::unique_ptr<Serial> device)
{
    if (device) {
        if (!device->ownerWindow())
            device->setOwnerWindow(this);
        m_device = std::move(device);
        // What came through the earlier one is no weight of this one.
        m_decoder.reset();
        m_weighingOpen = 0;
    }
    return m_device.get();
}

void SerialFT::QueueWeighing() { QCoreApplication::postEvent(this, new CommNotifyEvent()); }

bool SerialFT::event(QEvent* event) { return Dispatch(event); }

bool SerialFT::Dispatch(QEvent* event)
{
    const bool result = QLabel::event(event);
    if (event->type() == CommNotifyEvent::CommNotify)
        handleNotification();
    return result;
}

int SerialFT::readScaleType()
{
    int type = 0;
    ui::ErrorReport::guard([&] { type = settings::StationSettings(m_workingDirectory).scaleType(); }, window());
    return type;
}

WeighingStart SerialFT::weighingStart() const { return {m_device->FirstByteDelay(), text()}; }

void SerialFT::handleNotification()
{
    // The weighing ended when the port was closed: whatever is still queued
    // must not change the weight the label took, nor its message.
    if (!m_device->IsOpen())
        return;
    // A new opening of the port starts a new weighing.
    if (m_weighingOpen != m_device->OpenCount()) {
        m_weighingOpen = m_device->OpenCount();
        m_decoder.reset();
    }

    const ScaleType* type = ScaleTypes::find(readScaleType());
    if (!type)
        return; // no scale type: the bytes stay queued until the link stops
    // Changed in the settings while the link runs: the new type reads anew.
    if (m_decoder && m_decoderType != type->number)
        m_decoder.reset();

    int bytesRead = 0;
    int emptyReads = 0;
    bool decided = false;
    bool moreWaiting = false;
    while (m_device->ReceiverPending() != 0) {
        if (bytesRead >= MaxBytesPerNotification) {
            moreWaiting = true;
            break;
        }
        const QByteArray c = m_device->Read(1);
        ++bytesRead;
        if (!m_decoder) {
            // The first byte since the open: the watcher saw it arrive (not
            // seen yet, as when the control's own notification comes first,
            // counts as arrived at once).
            m_decoder = type->makeDecoder(weighingStart());
            m_decoderType = type->number;
        }
        if (m_decoder->feed(c)) {
            decided = true;
            break;
        }
        if (!c.isEmpty()) {
            emptyReads = 0;
        } else if (++emptyReads >= maxEmptyReads) {
            break;
        }
    }

    // Nothing read since the open: a decoder of nothing says so.
    const WeighingReading reading = m_decoder ? m_decoder->reading() : type->makeDecoder(weighingStart())->reading();
    decided = decided || reading.decided;
    setText(reading.workingText);
    if (m_owner) {
        if (reading.weightText)
            m_owner->setWeightText(*reading.weightText);
        m_owner->setScaleMessage(reading.message);
        // EndButton closes the port, so notifications still queued change
        // nothing.
        if (decided)
            m_owner->EndButton();
    }
    if (moreWaiting && !decided)
        QCoreApplication::postEvent(this, new CommNotifyEvent());
}

} // namespace scale
