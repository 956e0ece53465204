#pragma once

#include <QStringList>

#include <functional>

// Every fsync() and fdatasync() of a test process goes through here (in the
// program only the file layer syncs: files/Io.h), written down in order with
// the renames of tests/files/KillAtRename.cpp, so that a test sees what
// reached the disk before and after a file was renamed into place.
namespace disktrace {

// Forgets what was written down, and writes down from now on.
void start();
// What happened since start(), one entry a call: "sync file NAME" (the data
// of a file), "sync folder NAME", "rename NAME" (the name it got); for a
// data-only sync (fdatasync) "data" instead of "sync".
QStringList events();
// Writes down nothing more.
void stop();

// Called at every fsync() and fdatasync() from now on, before it syncs (no
// function: none): 0 lets the sync go on, an errno makes it fail with that
// reason, syncing nothing, as a failing disk does.
void onSync(std::function<int()> decide);

} // namespace disktrace
