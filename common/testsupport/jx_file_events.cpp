/*
 * Counts, through a non-blocking inotify descriptor held for the object's life, the renames onto
 * and writes to one folder's files that have queued up since the last read.
 */
#include "common/testsupport/jx_file_events.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace jx::test {

FileEvents::FileEvents(const std::string& folder) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_MODIFY) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileEvents::~FileEvents() {
  if (fd_ >= 0) close(fd_);
}

FileEvents::Counts FileEvents::Take(const std::string& name) {
  Counts counts;
  if (fd_ < 0) return counts;
  alignas(inotify_event) char buffer[16384];
  ssize_t n = 0;
  // Reads until the queue is empty, when read gives -1, so queued events for other names are used
  // up as well.
  while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && name == event->name) {
        if (event->mask & IN_MOVED_TO) ++counts.replaced;
        if (event->mask & IN_MODIFY) ++counts.written_in_place;
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
  return counts;
}

}  // namespace jx::test
