// A system-call filter that ends the process at its first rename: a kill at the very step that
// puts a new file in place, where everything a save makes on the way stands beside the old file.
#pragma once

namespace jx::test {

// Ends this process (SIGSYS, no handler runs) at its first rename, renameat or renameat2 from
// now on, in every thread. False when the system takes no such filter.
bool InstallRenameFilter();

}  // namespace jx::test
