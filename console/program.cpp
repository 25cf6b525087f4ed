/*
 * Carries a program from its body to its exit code, whether it returns, throws or is interrupted.
 * Terminating signals only store a code in pending_exit; check_break turns that into the exception
 * that end_program throws, and run_program catches it on the normal stack. The ending flag then
 * keeps check_break quiet while the clean-ups run, and farewell and error text follow once the
 * list is empty. Fatal signals cannot unwind, so they bypass all this and call the single
 * fatal_restore function pointer. Two helpers stand apart from that path: one fills closed
 * standard descriptors, the other escapes outside text.
 */
#include "console/program.h"

#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "console/cp437.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZ_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
// The feature test has an #if of its own because a preprocessor without __has_feature cannot parse
// the call, even behind a defined() check on the same line.
#define QZ_SANITIZED 1
#endif
#endif
#if defined(QZ_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace console {

namespace {

std::string the_program_name = "program";
std::string farewell_text;
// A copy of the whole screen, taken when the rows are chosen, so what the clean-ups do to the
// screen later does not change what is printed.
struct FarewellRows {
  std::array<ScreenCell, screen_size> cells{};
  int first = 0;
  int last = 0;  // 0: none
  bool ice = false;
};
FarewellRows farewell_rows;
FarewellRenderer farewell_renderer;

std::string plain_rows(const FarewellRows& rows) {
  std::string out;
  for (int y = rows.first; y <= rows.last; ++y) {
    std::string row;
    for (int x = 0; x < screen_width; ++x)
      row += static_cast<char>(rows.cells[static_cast<std::size_t>((y - 1) * screen_width + x)].ch);
    // Trailing spaces, 0x00 and 0xFF all draw as blanks and are cut. For an all-blank row the
    // search gives npos, and npos + 1 wraps to 0, so the whole row is erased and only the newline
    // remains.
    row.erase(row.find_last_not_of(std::string_view(" \0\xFF", 3)) + 1);
    out += cp437::to_utf8(row) + "\n";
  }
  return out;
}

void (*fatal_restore)() = nullptr;
volatile std::sig_atomic_t fatal_restore_ran = 0;
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Parallel to fatal_signals: entry i holds the action that was in place for signal i.
struct sigaction previous_fatal[sizeof fatal_signals / sizeof fatal_signals[0]];

void run_fatal_restore() {
  if (fatal_restore_ran) return;
  // Set before the call, so a second fault inside the restore function does not enter it again.
  fatal_restore_ran = 1;
  if (fatal_restore) fatal_restore();
}

// A fatal signal: the terminal back, then whatever handled the signal
// before us (a sanitizer's report), then death by the same signal.
extern "C" void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  run_fatal_restore();
  for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i) {
    if (fatal_signals[i] != sig) continue;
    const struct sigaction& old = previous_fatal[i];
    // SA_SIGINFO tells which member of the old action is valid, the three-argument or the
    // one-argument handler. SIG_DFL and SIG_IGN are markers, not functions, and must not be
    // called.
    if ((old.sa_flags & SA_SIGINFO) && old.sa_sigaction) {
      old.sa_sigaction(sig, info, context);
    } else if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN &&
               old.sa_handler) {
      old.sa_handler(sig);
    }
  }
  // The signal is blocked while its own handler runs, so raise alone would leave it pending. With
  // the default action back and the signal unblocked, raise ends the process at once, and the
  // parent sees the true signal as the cause of death.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

#if defined(QZ_SANITIZED)
extern "C" void on_sanitizer_death() { run_fatal_restore(); }
#endif

struct Cleanup {
  std::string name;
  std::function<void()> fn;
};
// A function-local static is built on first use, so registering from another file's static
// initialiser works too.
std::vector<Cleanup>& cleanups() {
  static std::vector<Cleanup> list;
  return list;
}

// 0: nothing; otherwise the exit code to end with at the next console
// read or write.
volatile std::sig_atomic_t pending_exit = 0;
// True while clean-ups run. Without it a clean-up that writes to the console could be cut short by
// check_break throwing.
std::atomic<bool> ending{false};

// An exception nobody catches (on another thread, or thrown while
// unwinding) still leaves the terminal as it was found.
[[noreturn]] void on_terminate() {
  ending = true;
  run_cleanups();
  std::abort();
}

extern "C" void on_terminating_signal(int sig) {
  (void)sig;
  pending_exit = exit_break;
}

}  // namespace

void fill_standard_descriptors() {
  // Ascending order matters: open returns the lowest free number, so by the time fd is tried, all
  // those below it have been dealt with.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor is this one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [&out](unsigned char b) {
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[b >> 4];
    out += digits[b & 15];
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0x1B) {
      out += "\\e";
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) {
      hex(b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length, and whether it is whole, shortest and
    // not a surrogate; else its first byte alone is escaped.
    const std::size_t n = b >= 0xC2 && b <= 0xDF   ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
    // The length test comes first, so the loop never reads past the end of a sequence cut short.
    bool ok = n > 0 && i + n <= text.size();
    for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    if (ok && n == 3) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      // E0 followed by less than A0 is an overlong form, and ED followed by A0 or more encodes a
      // surrogate.
      ok = !(b == 0xE0 && b1 < 0xA0) && !(b == 0xED && b1 >= 0xA0);
    }
    if (ok && n == 4) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      // F0 followed by less than 90 is overlong, and F4 followed by 90 or more lies above
      // U+10FFFF.
      ok = !(b == 0xF0 && b1 < 0x90) && !(b == 0xF4 && b1 >= 0x90);
    }
    // U+0080 to U+009F are the C1 controls (0x9B is CSI).
    if (ok && n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ok = false;
    if (!ok) {
      // Both bytes of a C1 control are escaped together: C2 9B becomes \xc2\x9b. In C2 41 only the
      // first byte is, giving \xc2A.
      const bool c1 = n == 2 && i + 1 < text.size() && b == 0xC2;
      hex(b);
      ++i;
      if (c1 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        hex(static_cast<unsigned char>(text[i]));
        ++i;
      }
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

int runtime_error_number(int err, bool writing) {
  switch (err) {
    case ENOENT: return rte::file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return rte::path_not_found;
    case EMFILE:
    case ENFILE: return rte::too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST: return rte::access_denied;
    case EBADF: return rte::invalid_handle;
    case EROFS: return rte::write_protected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return rte::disk_write_error;
    case ENXIO:
    case ENODEV: return rte::drive_not_ready;
    // Errors without a DOS counterpart above depend on the direction: EIO gives 101 when writing
    // and 100 when reading.
    default: return writing ? rte::disk_write_error : rte::disk_read_error;
  }
}

// Throwing lets destructors run on the way out. It has to happen on a thread and at a depth where
// run_program can catch it; elsewhere the exception ends in on_terminate.
void end_program(int code, std::string message) { throw ProgramExit{code, std::move(message), {}}; }

void fail_io(std::string_view action, std::string_view file, int err, bool writing) {
  const int code = runtime_error_number(err, writing);
  std::string message = the_program_name + ": cannot " + std::string(action) + " " + std::string(file) +
                        ": " + std::strerror(err) + " (run-time error " + std::to_string(code) + ")";
  end_program(code, std::move(message));
}

void set_program_name(std::string_view name) { the_program_name = std::string(name); }
const std::string& program_name() { return the_program_name; }

void at_cleanup(std::string_view name, std::function<void()> fn) {
  // A name has one entry at a time. Registering it again also moves it to the end of the list, so
  // it then runs first.
  remove_cleanup(name);
  cleanups().push_back(Cleanup{std::string(name), std::move(fn)});
}

void remove_cleanup(std::string_view name) {
  auto& list = cleanups();
  std::erase_if(list, [&](const Cleanup& c) { return c.name == name; });
}

void run_cleanups() {
  auto& list = cleanups();
  while (!list.empty()) {
    // The entry leaves the list before it is called, so a clean-up that throws or re-enters
    // run_cleanups is not run twice, and one that changes the list does no harm to this loop.
    Cleanup c = std::move(list.back());
    list.pop_back();
    try {
      c.fn();
    } catch (...) {
      // A failing clean-up must not keep the others from running.
    }
  }
}

namespace {

struct JobStop {
  std::string name;
  std::function<void()> stopping;
  std::function<void()> continuing;
};

std::vector<JobStop>& job_stops() {
  static std::vector<JobStop> list;
  return list;
}

}  // namespace

void at_job_stop(std::string_view name, std::function<void()> stopping, std::function<void()> continuing) {
  remove_job_stop(name);
  job_stops().push_back(JobStop{std::string(name), std::move(stopping), std::move(continuing)});
}

void remove_job_stop(std::string_view name) {
  std::erase_if(job_stops(), [&](const JobStop& j) { return j.name == name; });
}

void run_job_stopping() {
  // Runs in registration order, unlike the clean-ups. The callbacks must not register or remove
  // job stops, since that would invalidate the iteration.
  for (const JobStop& j : job_stops()) {
    if (j.stopping) j.stopping();
  }
}

void run_job_continuing() {
  for (const JobStop& j : job_stops()) {
    if (j.continuing) j.continuing();
  }
}

void set_farewell(std::string text) {
  farewell_text = std::move(text);
  // Text and rows replace each other, so the last call of the two setters decides what is left
  // behind.
  farewell_rows.last = 0;
}

void set_farewell_rows(int first, int last) {
  farewell_text.clear();
  // A range outside the screen or an inverted one leaves no farewell at all, as the text is
  // already cleared.
  if (first < 1 || last > screen_height || first > last) {
    farewell_rows.last = 0;
    return;
  }
  farewell_rows.cells = text_console.screen_cells;
  farewell_rows.first = first;
  farewell_rows.last = last;
  farewell_rows.ice = text_console.ice_colours;
}

void set_farewell_renderer(FarewellRenderer renderer) { farewell_renderer = std::move(renderer); }

void set_fatal_restore(void (*restore)()) {
  fatal_restore = restore;
  // A newly set function may run even if an earlier one already has.
  fatal_restore_ran = 0;
}

void install_signal_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_terminating_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked wait returns and sees the flag
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // Ctrl+\ raises SIGQUIT from the keyboard; its default (a core dump)
  // would leave the terminal unrestored.
  sigaction(SIGQUIT, &sa, nullptr);
  struct sigaction ign {};
  // Writing to a closed pipe now fails with EPIPE instead of killing the program before its
  // clean-ups.
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
  // Saving the old actions twice would record on_fatal_signal as its own predecessor, and it would
  // then call itself without end.
  static bool fatal_installed = false;
  if (!fatal_installed) {
    fatal_installed = true;
    struct sigaction fatal {};
    fatal.sa_sigaction = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    // SA_ONSTACK uses the alternate signal stack where one is set up; after a stack overflow the
    // normal one has no room for the handler.
    fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < sizeof fatal_signals / sizeof fatal_signals[0]; ++i)
      sigaction(fatal_signals[i], &fatal, &previous_fatal[i]);
#if defined(QZ_SANITIZED)
    __sanitizer_set_death_callback(on_sanitizer_death);
#endif
  }
  std::set_terminate(on_terminate);
}

bool break_requested() { return pending_exit != 0; }

// Zero means no break, so a code of 0 withdraws a pending request instead of ending the program
// with success.
void request_break(int code) { pending_exit = code; }

void check_break() {
  if (pending_exit != 0 && !ending.load()) {
    const int code = pending_exit;
    // Cleared before the throw, so one request ends the program once.
    pending_exit = 0;
    end_program(code);
  }
}

int run_program(const std::function<int()>& body) {
  int code = 0;
  std::string message;
  try {
    code = body();
  } catch (const ProgramExit& e) {
    code = e.code;
    message = e.message;
  } catch (const std::exception& e) {
    code = rte::hardware_failure;
    message = the_program_name + ": internal error: " + e.what();
  } catch (...) {
    code = rte::hardware_failure;
    message = the_program_name + ": internal error";
  }
  // Set before the clean-ups, which may still use the console. Output waits until after them, when
  // the terminal has been given back.
  ending = true;
  run_cleanups();
  if (farewell_rows.last > 0) {
    const std::string rows = farewell_renderer ? farewell_renderer(farewell_rows.cells, farewell_rows.first,
                                                                   farewell_rows.last, farewell_rows.ice)
                                               : plain_rows(farewell_rows);
    std::fputs(rows.c_str(), stdout);
    std::fflush(stdout);
    farewell_rows.last = 0;
  }
  if (!farewell_text.empty()) {
    std::fputs(farewell_text.c_str(), stdout);
    std::fflush(stdout);
    farewell_text.clear();
  }
  // Messages name files and settings from outside.
  if (!message.empty()) std::fprintf(stderr, "%s\n", printable(message).c_str());
  // Reset so that check_break works again if run_program is called once more in the same process.
  ending = false;
  return code;
}

}  // namespace console
