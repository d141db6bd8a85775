// Running a piece of a test where a user without rights would run it, on a disk that fills up.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <string>

namespace jx::test {

// Runs BODY in a child process that writes only where a user without rights may (a root test
// drops to an unprivileged user first, since root writes into read-only folders) and whose
// files grow to at most MAX_FILE_BYTES: a write past it fails as on a full disk. The result is
// BODY's (false also when the child could not be set up or did not end normally).
bool RunRestricted(const std::function<bool()>& body, rlim_t max_file_bytes = RLIM_INFINITY);

}  // namespace jx::test
