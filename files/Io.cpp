/*
 * Wraps the POSIX file calls so that callers get a result and a reason instead of handling errno
 * themselves. The transfer loops go on after short transfers, and they and the sync loops repeat a
 * call that a signal interrupted. Slow closes can move to a small detached thread, and the
 * remaining helpers rename files and work out permissions.
 */
#include "files/Io.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

QByteArray native(const QString& path) { return QFile::encodeName(path); }

bool writeAll(int fd, const char* data, size_t length, int& err, size_t* written)
{
    size_t done = 0;
    bool whole = true;
    while (done < length) {
        // Resumes behind what has gone out: if 4 of 10 bytes were taken, the next call offers 6
        // from data + 4. With length 0 nothing is called and the result is true.
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            whole = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (written)
        *written = done;
    return whole;
}

bool pwriteAll(int fd, const char* data, size_t length, off_t offset, int& err)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool preadAll(int fd, char* buf, size_t length, off_t offset, int& err)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buf + done, length - done, offset + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        // End of file sets no errno, so err is cleared to tell it from a read error.
        if (n == 0) {
            err = 0;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

int syncData(int fd)
{
    while (::fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncAll(int fd)
{
    while (::fsync(fd) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncPath(const QString& path)
{
    // Read-only, because a folder cannot be opened for writing, yet its descriptor can be synced.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int reason = syncAll(fd);
    ::close(fd);
    return reason;
}

namespace {

// Has the signature of a thread function, owns the list it is given and deletes it.
void* closeAll(void* fds)
{
    auto* list = static_cast<std::vector<int>*>(fds);
    for (int fd : *list)
        ::close(fd);
    delete list;
    return nullptr;
}

} // namespace

bool startSmallThread(void* (*run)(void*), void* arg, pthread_t* thread)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    // pthread_create() needs a place for the id even when the caller wants none.
    pthread_t detached;
    if (!thread)
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const bool started = ::pthread_create(thread ? thread : &detached, &attr, run, arg) == 0;
    pthread_attr_destroy(&attr);
    return started;
}

void closeLater(std::vector<int> fds)
{
    if (fds.empty())
        return;
    auto* list = new std::vector<int>(std::move(fds));
    // Once the thread has started, the list belongs to it and must not be touched here.
    if (!startSmallThread(closeAll, list, nullptr))
        closeAll(list);
}

int renamePath(const QString& from, const QString& to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

mode_t currentUmask()
{
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        // The value is octal: "0022" gives 022, which makes newFileMode() 0644.
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    // Fallback when /proc gives no mask: umask() returns the old one only while setting another,
    // so it is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

mode_t newFileMode() { return 0666 & ~currentUmask(); }

int takePermissions(const QString& path, const QString& from)
{
    struct stat st {};
    if (::stat(native(from).constData(), &st) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits:
    // 0100644 becomes 0644.
    return ::chmod(native(path).constData(), st.st_mode & 07777) == 0 ? 0 : errno;
}

} // namespace files
