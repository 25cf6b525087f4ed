// The helper's sandbox: once it has opened what its job needs (the audio
// device; the module and the picture come over its socket), it takes away
// every other way to reach the system. From then on a module that takes
// over the helper can read and write the descriptors it already has, map
// memory, start threads, sleep and end; opening a file, starting a process
// or a program, making a socket and anything else kill it at once.
#pragma once

namespace minimod {

// No new privileges, then the seccomp allow-list (kill on anything else),
// for the whole process from here on. False when the kernel refuses it:
// the job is then refused too, never run unfiltered.
bool enter_sandbox();

}  // namespace minimod
