#pragma once

#include <QString>

namespace scale {

// What the receiving control SerialFT needs from the window that owns it.
// The main window (KundenOpen) implements it; tests implement it with a
// small fake, so the weighing can be tested before the main window exists.
class SerialFTOwner {
public:
    virtual ~SerialFTOwner() = default;

    // Ends the weighing: closes the port through SerialFT::Device() (which
    // stops the watcher first). Closing a port that is not open does nothing.
    // It must not change SerialFT's own text. SerialFT calls it on the GUI
    // thread after a complete weight, possibly more than once per weighing.
    virtual void EndButton() = 0;

    // Sets the weight label (oDCFixedText25) to text, which already ends in
    // " kg" ("12,50 kg", "1.25 kg", " kg", "0.00 kg").
    virtual void setWeightText(const QString& text) = 0;

    // The scale's word for the error line (ScaleMessages), given when the
    // weight is decided and, with the old scale, at every notification
    // without the third K: "Waage: kein Gewicht empfangen" when nothing came,
    // "Waage: kein vollständiges Gewicht empfangen" when no whole weight did,
    // "Waage: Gewicht nicht ruhig" when the new scale's first whole telegram
    // was never repeated; empty (no message) for a settled weight.
    virtual void setScaleMessage(const QString& text) = 0;
};

} // namespace scale
