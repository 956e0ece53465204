#pragma once

// The scale's end of a pseudo-terminal: the program opens the other end
// (the slave device, /dev/pts/N) as its serial port, usually through a
// symlink "Com1" in its working directory.
//
// The scale keeps a descriptor of the slave side open itself, in raw mode,
// so that the line stays up while the program has its port closed; bytes
// sent then simply wait (the program's Open flushes them). Sending never
// blocks: what the line cannot take is dropped, as on a real cable.
//
// The master side is in packet mode, so the scale learns when the program
// empties the line (its port's Open and Close both do): drain() counts it.

#include <QByteArray>
#include <QString>

namespace scalesim {

class PtyScale {
public:
    PtyScale(); // plugs in at once; see valid()
    ~PtyScale(); // unplugs and removes the link it made
    PtyScale(const PtyScale&) = delete;
    PtyScale& operator=(const PtyScale&) = delete;

    bool valid() const { return m_master >= 0; }
    QString error() const { return m_error; }
    QString devicePath() const { return m_slavePath; }

    // Makes linkPath a symlink to the device (replacing an earlier symlink
    // there, never a file). Kept across unplug and plug-in.
    bool linkAt(const QString& linkPath);
    QString linkPath() const { return m_link; }

    // Sends without waiting; returns the bytes the line took (-1: line down).
    qint64 send(const QByteArray& bytes);
    // Bytes sent that wait in the device's input queue, whether the
    // program's port has the device open or not (its Open empties the
    // queue); -1 while the line is down.
    int waitingAtDevice() const;
    // What the program wrote to the scale, read without waiting; notes
    // the program's flushes on the way.
    QByteArray drain();
    // How often drain() saw the program empty its input (an Open or a
    // Close of its port), over the life of the line.
    int inputFlushes() const { return m_inputFlushes; }

    // The cable is pulled: the master side closes, the program's port sees
    // a hang-up. The link stays and dangles: the scale keeps its end of the
    // pulled line open, so no other pseudo-terminal takes its name.
    void unplug();
    // A new line (a new pseudo-terminal), linked where the old one was.
    bool plugIn();

    int masterFd() const { return m_master; }

private:
    bool openPair();
    void closePair();

    int m_master = -1;
    int m_slave = -1;
    int m_pulled = -1; // the slave side of a pulled line, until the next plug-in
    QString m_slavePath;
    QString m_link;
    QString m_error;
    int m_inputFlushes = 0;
};

} // namespace scalesim
