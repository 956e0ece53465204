#pragma once

// The station's calls that put bytes on the disk: every write, sync and
// rename of the program goes through here, so that there is one write loop
// and the tests' fault injection (tests/files) meets every one of them.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <pthread.h>
#include <sys/types.h>
#include <vector>

namespace files {

// The file's name as the system takes it.
QByteArray native(const QString& path);

// Writes all length bytes at the descriptor's position. A write cut short
// (a signal, a pipe or a full device taking part of it) goes on where it
// ended. False with err set to errno when a write fails (ENOSPC when the
// system takes nothing without saying why); *written (when given) then says
// how many bytes went out before.
bool writeAll(int fd, const char* data, size_t length, int& err, size_t* written = nullptr);

// The same at a file offset; the descriptor's position stays.
bool pwriteAll(int fd, const char* data, size_t length, off_t offset, int& err);

// Reads exactly length bytes at offset. On failure err is errno, or 0 when
// the file ended first.
bool preadAll(int fd, char* buf, size_t length, off_t offset, int& err);

// The file's data on the disk (fdatasync): what an append needs before the
// header that counts it. 0 or errno.
int syncData(int fd);

// The file's data and its metadata on the disk (fsync). 0 or errno.
int syncAll(int fd);

// A file, or a folder's names, on the disk: opened, synced, closed. 0 or
// errno.
int syncPath(const QString& path);

// Starts run(arg) in a thread of its own with a small stack (64 KB): the
// threads that hand files to the disk run while an index build holds most
// of what an import may take of memory. Joinable into *thread, or detached
// when thread is null. False when no thread could be had: the caller then
// does the work itself, here and now.
bool startSmallThread(void* (*run)(void*), void* arg, pthread_t* thread);

// Closes the descriptors in a thread that nobody waits for (here and now
// when no thread can be had): the space of a file whose last name is gone
// goes back to the file system at its last close, which for a large table
// takes a while that the operator need not wait.
void closeLater(std::vector<int> fds);

// Renames from over to in one step. 0 or errno.
int renamePath(const QString& from, const QString& to);

// The process's file creation mask, read without changing it (umask() can
// only be read by setting it, which would race with other threads creating
// files).
mode_t currentUmask();

// The permission bits a new file gets: rw-rw-rw- less the umask.
mode_t newFileMode();

// Gives path the permission bits of from; nothing when from does not exist.
// For a file built elsewhere that will replace from. 0 or errno.
int takePermissions(const QString& path, const QString& from);

} // namespace files
