/*
 * Takes the place of fsync() and fdatasync() in a test program: each call is noted, then put to
 * the test's decision, and only then passed to the C library's own function. Renames reach the
 * same list through killat::watch(), which keeps both kinds of event in one order. The state is
 * global to the process, and a decision set by onSync() outlasts stop().
 */
#include "tests/files/DiskTrace.h"

#include "tests/files/KillAtRename.h"

#include <QFileInfo>

#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool g_on = false;
QStringList g_events;
std::function<int()> g_decide;

// -1 with errno set when the test makes this sync fail, else 0.
int decided()
{
    const int reason = g_decide ? g_decide() : 0;
    if (reason == 0)
        return 0;
    errno = reason;
    return -1;
}

// The descriptor's name, as the system keeps it.
QString nameOf(int fd)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink() writes no terminating zero, so the name is built from the length n.
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    return n > 0 ? QFileInfo(QString::fromLocal8Bit(target, n)).fileName() : QString();
}

void note(const char* kind, int fd)
{
    if (!g_on)
        return;
    struct stat st {};
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    g_events << QStringLiteral("%1 %2 %3").arg(QLatin1String(kind), folder ? u"folder" : u"file", nameOf(fd));
}
} // namespace

namespace disktrace {

void start()
{
    g_events.clear();
    g_on = true;
    // This replaces a watcher the test has set itself. The name is noted before the rename is
    // tried, so a failed rename is listed too.
    killat::watch([](const char*, const char* to) {
        if (g_on)
            g_events << QStringLiteral("rename ") + QFileInfo(QString::fromLocal8Bit(to)).fileName();
    });
}

QStringList events() { return g_events; }

void stop()
{
    g_on = false;
    killat::watch({});
}

void onSync(std::function<int()> decide) { g_decide = std::move(decide); }

} // namespace disktrace

extern "C" int fsync(int fd)
{
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    // Noted before the decision, so a sync made to fail is listed as well.
    note("sync", fd);
    if (decided() != 0)
        return -1;
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    using Sync = int (*)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    note("data", fd);
    if (decided() != 0)
        return -1;
    return real(fd);
}
