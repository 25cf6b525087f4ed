// The allow-list, written as the system calls the decoders, libzip,
// libxmp's mixer, SDL's audio thread and the C library's allocator make after
// start-up. Each line says who needs it.
#include "music/sandbox.h"

#include <fcntl.h>
#include <linux/sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace minimod {

namespace {

// Allowed whatever their arguments.
constexpr int plain_calls[] = {
    // The socket, the audio device and the descriptors the sound server
    // gave at start-up: reading and writing what is open.
    SCMP_SYS(read),
    SCMP_SYS(write),
    SCMP_SYS(readv),
    SCMP_SYS(writev),
    SCMP_SYS(pread64),
    SCMP_SYS(pwrite64),
    SCMP_SYS(recvfrom),
    SCMP_SYS(sendto),
    SCMP_SYS(recvmsg),
    SCMP_SYS(sendmsg),
    SCMP_SYS(lseek),
    SCMP_SYS(ioctl),
    SCMP_SYS(close),
    SCMP_SYS(fstat),
    SCMP_SYS(shutdown),
    // A copy of an open descriptor: libzip's zip_fdopen keeps its own of
    // the archive's. It opens nothing new.
    SCMP_SYS(dup),
    // Waiting: the request loop, the audio thread, the silence's clock.
    SCMP_SYS(poll),
    SCMP_SYS(ppoll),
    SCMP_SYS(select),
    SCMP_SYS(pselect6),
    SCMP_SYS(epoll_wait),
    SCMP_SYS(epoll_pwait),
    SCMP_SYS(futex),
    SCMP_SYS(nanosleep),
    SCMP_SYS(clock_nanosleep),
    SCMP_SYS(clock_gettime),
    SCMP_SYS(clock_getres),
    SCMP_SYS(gettimeofday),
    SCMP_SYS(sched_yield),
    SCMP_SYS(restart_syscall),
    // Memory: the allocator and the decoders' buffers.
    SCMP_SYS(brk),
    SCMP_SYS(mmap),
    SCMP_SYS(munmap),
    SCMP_SYS(mremap),
    SCMP_SYS(mprotect),
    SCMP_SYS(madvise),
    // Threads: the audio thread's and the C library's bookkeeping.
    SCMP_SYS(set_robust_list),
    SCMP_SYS(rseq),
    SCMP_SYS(gettid),
    SCMP_SYS(getpid),
    SCMP_SYS(sched_getaffinity),
    SCMP_SYS(getrandom),
    // Scheduling of its own threads (SDL's audio thread asks for a high
    // priority); a process without privileges cannot raise it anyway.
    SCMP_SYS(sched_getparam),
    SCMP_SYS(sched_getscheduler),
    SCMP_SYS(sched_setparam),
    SCMP_SYS(sched_setscheduler),
    SCMP_SYS(sched_get_priority_max),
    SCMP_SYS(sched_get_priority_min),
    SCMP_SYS(getpriority),
    SCMP_SYS(setpriority),
    // Signals: the mask around threads, and the way out.
    SCMP_SYS(rt_sigprocmask),
    SCMP_SYS(rt_sigreturn),
    SCMP_SYS(sigaltstack),
    SCMP_SYS(exit),
    SCMP_SYS(exit_group),
    // Resource use and limits, read only.
    SCMP_SYS(getrusage),
    // The machine's memory, which the C library's qsort asks for (sixel
    // palettes are sorted).
    SCMP_SYS(sysinfo),
    SCMP_SYS(getrlimit),
};

bool allow(scmp_filter_ctx f, int call) { return seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 0) == 0; }

bool build(scmp_filter_ctx f) {
  for (const int call : plain_calls) {
    if (!allow(f, call)) return false;
  }
  bool ok = true;
  // Threads, never processes: a clone must share the address space as a
  // thread does. clone3 hides its flags behind a pointer, so it is
  // answered "not here" and the C library falls back to clone.
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(clone), 1,
                              SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)) == 0;
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
  // fstat of an open descriptor comes as fstatat with an empty name.
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(newfstatat), 1,
                              SCMP_A3(SCMP_CMP_MASKED_EQ, AT_EMPTY_PATH, AT_EMPTY_PATH)) == 0;
  // The flags of an open descriptor, and a copy of one (the ZIP reader
  // keeps one of the archive's for itself beside libzip's): nothing that
  // opens anything new.
  for (const int cmd : {F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_DUPFD_CLOEXEC}) {
    ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(fcntl), 1,
                                SCMP_A1(SCMP_CMP_EQ, static_cast<scmp_datum_t>(cmd))) == 0;
  }
  // Its limits read, never changed: the C library's getrlimit is prlimit64
  // without a new limit.
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(prlimit64), 2, SCMP_A0(SCMP_CMP_EQ, 0),
                              SCMP_A2(SCMP_CMP_EQ, 0)) == 0;
  // A thread's name (SDL names its audio thread).
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(prctl), 1, SCMP_A0(SCMP_CMP_EQ, PR_SET_NAME)) == 0;
  // A signal handler's set-up (the C++ run time's), and a signal to itself
  // alone (abort on a failed assertion).
  ok = ok && allow(f, SCMP_SYS(rt_sigaction));
  ok = ok && seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                              SCMP_A0(SCMP_CMP_EQ, static_cast<scmp_datum_t>(getpid()))) == 0;
  return ok;
}

}  // namespace

bool enter_sandbox() {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  scmp_filter_ctx f = seccomp_init(SCMP_ACT_KILL_PROCESS);
  if (!f) return false;
  // Every thread of the helper (SDL's audio thread started before this).
  bool ok = seccomp_attr_set(f, SCMP_FLTATR_CTL_TSYNC, 1) == 0;
  ok = ok && build(f) && seccomp_load(f) == 0;
  seccomp_release(f);
  return ok;
}

}  // namespace minimod
