#pragma once

namespace scale {

// Shows the serial port's two message boxes ("SetCommMask failed!",
// "Not all bytes requested returned.") through MessageBox on the GUI thread,
// whichever thread asks: at once when the GUI thread asks, queued to it when
// the watcher thread does (the watcher never waits for the box).
class SerialMessageHook {
public:
    // Installs the hook into Serial. App:Start calls it once; SerialFT's
    // constructor calls it too when no hook is installed yet.
    static void install();
};

} // namespace scale
