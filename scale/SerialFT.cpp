#include "scale/SerialFT.h"

#include "scale/CommNotifyEvent.h"
#include "scale/ScaleMessages.h"
#include "scale/SerialFTOwner.h"
#include "scale/SerialMessageHook.h"
#include "scale/TelegramDecoder.h"
#include "settings/StationSettings.h"
#include "tables/CodePage.h"
#include "ui/ErrorReport.h"

#include <QCoreApplication>

namespace scale {

namespace {

// A Read that keeps coming back empty while bytes are reported waiting
// ends the loop after this many tries in a row.
constexpr int maxEmptyReads = 3;

QByteArray ansi(const QString& text) { return tables::encode(tables::CodePage::Cp1252, text); }

QString fromAnsi(const QByteArray& bytes)
{
    return tables::decode(tables::CodePage::Cp1252, bytes.constData(), bytes.size());
}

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
        m_type1.reset();
        m_type2Received = false;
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
    int type = settings::StationSettings::NoScaleType;
    ui::ErrorReport::guard([&] { type = settings::StationSettings(m_workingDirectory).scaleType(); }, window());
    return type;
}

void SerialFT::handleNotification()
{
    // The weighing ended when the port was closed: whatever is still queued
    // must not change the weight the label took, nor its message.
    if (!m_device->IsOpen())
        return;
    // A new opening of the port starts a new weighing.
    if (m_weighingOpen != m_device->OpenedAt()) {
        m_weighingOpen = m_device->OpenedAt();
        m_type1.reset();
        m_type2Received = false;
    }

    const int scaleType = readScaleType();
    if (scaleType == settings::StationSettings::NewScale)
        handleType1();
    else if (scaleType == settings::StationSettings::OldScale)
        handleType2();
    // Any other type: the bytes stay queued until the link stops.
}

void SerialFT::handleType2()
{
    TelegramDecoder decoder(KCount, ansi(text()));
    int bytesRead = 0;
    int emptyReads = 0;
    bool moreWaiting = false;
    bool complete = false;
    while (m_device->ReceiverPending() != 0) {
        if (bytesRead >= MaxBytesPerNotification) {
            moreWaiting = true;
            break;
        }
        const QByteArray c = m_device->Read(1);
        ++bytesRead;
        m_type2Received = true;
        const auto step = decoder.feedType2(c);
        if (step == TelegramDecoder::Result::Complete) {
            complete = true;
            setText(fromAnsi(decoder.text()));
            if (m_owner) {
                m_owner->setWeightText(fromAnsi(decoder.weight()) + QStringLiteral(" kg"));
                m_owner->setScaleMessage(QString());
                m_owner->EndButton();
            }
        }
        if (!c.isEmpty()) {
            emptyReads = 0;
        } else if (++emptyReads >= maxEmptyReads) {
            break;
        }
    }
    setText(fromAnsi(decoder.text()));
    // Without its third K so far the weighing says what it got; the weight
    // label keeps what it shows ("0.00 kg" since BeginButton).
    if (!complete && m_owner)
        m_owner->setScaleMessage(ScaleMessages::noWeight(m_type2Received));
    if (moreWaiting)
        QCoreApplication::postEvent(this, new CommNotifyEvent());
}

void SerialFT::handleType1()
{
    int bytesRead = 0;
    int emptyReads = 0;
    while (m_device->ReceiverPending() != 0 && bytesRead < MaxBytesPerNotification) {
        const QByteArray c = m_device->Read(1);
        ++bytesRead;
        if (!m_type1) {
            // The first byte since the open: the watcher saw it arrive. Not
            // seen (yet; the control's own notification can come first)
            // counts as arrived at once.
            const auto delay = m_device->FirstByteDelay();
            m_type1.emplace(delay && *delay >= Type1Decoder::QuietStart);
        }
        m_type1->feed(c);
        if (!c.isEmpty()) {
            emptyReads = 0;
        } else if (++emptyReads >= maxEmptyReads) {
            break;
        }
    }

    // Decided from what has come by now: the first settled telegram, else
    // the first whole one, else nothing (see Type1Decoder). EndButton closes
    // the port, so notifications still queued change nothing.
    const Type1Decoder nothing(false);
    const Type1Decoder& decided = m_type1 ? *m_type1 : nothing;
    setText(fromAnsi(decided.digits()));
    if (m_owner) {
        m_owner->setWeightText(decided.weightText());
        m_owner->setScaleMessage(decided.message());
        m_owner->EndButton();
    }
}

} // namespace scale
