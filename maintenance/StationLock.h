#pragma once

#include <QString>

namespace maintenance {

// One program per working directory: an exclusive lock on the hidden file
// ".Etikettendruck.lock" there, held for the life of the object (the process).
// A second program on the same directory does not get it. Where that file
// cannot be made (a write-protected directory), the directory itself is
// locked instead.
class StationLock {
public:
    enum class State { Held, HeldElsewhere, Unavailable };

    explicit StationLock(const QString& workDir);
    ~StationLock();
    StationLock(const StationLock&) = delete;
    StationLock& operator=(const StationLock&) = delete;

    State state() const { return m_state; }
    bool held() const { return m_state == State::Held; }

    static QString fileName() { return QStringLiteral(".Etikettendruck.lock"); }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

} // namespace maintenance
