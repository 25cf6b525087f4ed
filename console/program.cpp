#include "console/program.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace console {

namespace {

std::string the_program_name = "program";
std::string farewell_text;

struct Cleanup {
  std::string name;
  std::function<void()> fn;
};
std::vector<Cleanup>& cleanups() {
  static std::vector<Cleanup> list;
  return list;
}

// 0: nothing; otherwise the exit code to end with at the next console
// read or write.
volatile std::sig_atomic_t pending_exit = 0;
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
    default: return writing ? rte::disk_write_error : rte::disk_read_error;
  }
}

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
    Cleanup c = std::move(list.back());
    list.pop_back();
    try {
      c.fn();
    } catch (...) {
      // A failing clean-up must not keep the others from running.
    }
  }
}

void set_farewell(std::string text) { farewell_text = std::move(text); }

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
  ign.sa_handler = SIG_IGN;
  sigemptyset(&ign.sa_mask);
  sigaction(SIGPIPE, &ign, nullptr);
  std::set_terminate(on_terminate);
}

bool break_requested() { return pending_exit != 0; }

void request_break(int code) { pending_exit = code; }

void check_break() {
  if (pending_exit != 0 && !ending.load()) {
    const int code = pending_exit;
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
  ending = true;
  run_cleanups();
  if (!farewell_text.empty()) {
    std::fputs(farewell_text.c_str(), stdout);
    std::fflush(stdout);
    farewell_text.clear();
  }
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  ending = false;
  return code;
}

}  // namespace console
