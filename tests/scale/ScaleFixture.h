#pragma once

// A working directory with "Com1" linked to a simulated scale, and small
// helpers to wait for the pseudo-terminal, which delivers asynchronously,
// and for the watcher thread. The tests wait for what they need, never
// for a time.

#include "scale/Serial.h"
#include "tests/scale/PortClock.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "tools/scale-sim/PtyScale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QPair>

#include <chrono>
#include <mutex>
#include <thread>

// Until the port reports n bytes waiting.
inline bool waitPending(scale::Serial& port, quint32 n)
{
    return waitUntil([&] { return port.ReceiverPending() >= n; });
}

// Until the watcher has looked at the port's queue and waits for
// arrivals: a character sent from now on is timed when it comes.
inline bool waitWatching(const scale::Serial& port)
{
    return waitUntil([&] { return port.watchBlock().Watching.load() != 0; });
}

// Until the watcher has posted more than `than` notifications since it
// started.
inline bool waitNotified(const scale::Serial& port, quint32 than)
{
    return waitUntil([&] { return port.watchBlock().Notified.load() > than; });
}

// Records what Serial asks to show in a message box (from any thread).
class MessageRecorder {
public:
    MessageRecorder()
    {
        scale::Serial::setMessageHook([this](const QString& text, const QString& caption) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_boxes.append({caption, text});
        });
    }
    ~MessageRecorder() { scale::Serial::setMessageHook({}); }
    QList<QPair<QString, QString>> boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }

private:
    mutable std::mutex m_mutex;
    QList<QPair<QString, QString>> m_boxes; // caption, text
};

class LinkedScale : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scale.valid()) << scale.error().toStdString();
        ASSERT_TRUE(scale.linkAt(dir.file(QStringLiteral("Com1")))) << scale.error().toStdString();
    }

    TempDir dir;
    scalesim::PtyScale scale;
};
