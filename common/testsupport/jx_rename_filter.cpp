/*
 * Builds a small seccomp program that compares each system call's number with the rename calls the
 * headers define, then loads it into the kernel for the whole process.
 */
#include "common/testsupport/jx_rename_filter.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace jx::test {

bool InstallRenameFilter() {
  std::vector<unsigned> calls;
#ifdef __NR_rename
  calls.push_back(__NR_rename);
#endif
  calls.push_back(__NR_renameat);
#ifdef __NR_renameat2
  calls.push_back(__NR_renameat2);
#endif
  std::vector<sock_filter> filter;
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  // One jump per call to the last statement (the kill); none matched: allowed.
  for (size_t k = 0; k < calls.size(); ++k)
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, calls[k], static_cast<unsigned char>(calls.size() - k), 0));
  // With three calls the first comparison jumps 3, over two comparisons and this allow, to the
  // kill; the last jumps 1.
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  // Without this flag the kernel refuses a filter from an unprivileged process.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // TSYNC returns a thread's id when that thread cannot take the filter, so only 0 counts as
  // success.
  return syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

}  // namespace jx::test
