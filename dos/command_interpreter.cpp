#include "dos/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "console/console.h"
#include "console/safe_file.h"
#include "dos/command_files.h"
#include "dos/dos_names.h"
#include "dos/pkunzip_zip.h"
#include "dos/program_start.h"

namespace artview::command {

namespace {

void (*start_failure_pause)() = nullptr;

// COPY moves files through one fixed buffer, whatever their size.
std::array<char, 8192> copy_buffer;

constexpr std::string_view none_copied = "        0 file(s) copied";

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

enum class CopyResult { copied, cannot_read, cannot_create, cannot_write };

// Byte for byte: a file-to-file COPY is a binary copy, end-of-file marks
// and all. Neither name is followed when it is a link, and a FIFO or
// device at either is refused rather than waited on.
CopyResult copy_bytes(const std::string& from, const std::string& to) {
  FileDescriptor in(console::open_plain_file(from, O_RDONLY).fd);
  if (in.fd < 0) return CopyResult::cannot_read;
  FileDescriptor out(console::open_plain_file(to, O_WRONLY | O_CREAT | O_TRUNC).fd);
  if (out.fd < 0) return CopyResult::cannot_create;
  for (;;) {
    const ssize_t got = read(in.fd, copy_buffer.data(), copy_buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return CopyResult::cannot_read;
    }
    if (got == 0) break;
    if (!write_all(out.fd, copy_buffer.data(), static_cast<std::size_t>(got))) {
      return CopyResult::cannot_write;
    }
  }
  return close(out.release()) == 0 ? CopyResult::copied : CopyResult::cannot_write;
}

// A target name that is a symbolic link, looked at without following it
// (a trailing separator would make the system follow it).
bool is_link(std::string name) {
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return console::check_plain_name(name).problem == console::FileProblem::link;
}

}  // namespace

void set_start_failure_pause(void (*pause)()) { start_failure_pause = pause; }

void pause_after_start_failure(const Output& out) {
  if (!out.discard && start_failure_pause) start_failure_pause();
}

void say(const Output& out, std::string_view text) {
  if (!out.discard) console::write_text(text);
}

void say_line(const Output& out, std::string_view text) {
  if (!out.discard) console::write_line(text);
}

CommandLine parse_command_line(std::string_view line) {
  struct Token {
    std::string text;
    bool is_operator = false;
  };
  std::vector<Token> tokens;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  auto end_word = [&] {
    if (in_word) tokens.push_back({std::move(word), false});
    word.clear();
    in_word = false;
  };
  for (const char c : line) {
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else {
        word.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
      in_word = true;
    } else if (c == ' ' || c == '\t') {
      end_word();
    } else if (c == '<' || c == '>' || c == '|') {
      end_word();
      tokens.push_back({std::string(1, c), true});
    } else {
      word.push_back(c);
      in_word = true;
    }
  }
  end_word();

  CommandLine result;
  // "> Nul" (or ">> Nul") at the end sends the output nowhere.
  std::size_t n = tokens.size();
  if (n >= 2 && !tokens[n - 1].is_operator &&
      (same_name(tokens[n - 1].text, "NUL") || same_name(tokens[n - 1].text, "NUL:")) &&
      tokens[n - 2].is_operator && tokens[n - 2].text == ">") {
    n -= 2;
    if (n >= 1 && tokens[n - 1].is_operator && tokens[n - 1].text == ">") --n;
    result.discard_output = true;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (tokens[i].is_operator) {
      result.bad_syntax = true;
    } else {
      result.words.push_back(std::move(tokens[i].text));
    }
  }
  return result;
}

void run_builtin_command(std::string_view line) {
  const CommandLine command = parse_command_line(line);
  const Output out{command.discard_output};
  // Only "> Nul" is understood; any other redirection or pipe would need
  // files or programs the line does not name plainly, so it runs nothing.
  if (command.bad_syntax) {
    say_line(out, "Syntax error");
    return;
  }
  if (command.words.empty()) return;
  const std::string& name = command.words[0];
  if (same_name(name, "DEL") || same_name(name, "ERASE")) {
    del_command(command.words, out);
  } else if (same_name(name, "COPY")) {
    copy_command(command.words, out);
  } else if (same_name(name, "PKUNZIP") || same_name(name, "PKUNZIP.EXE")) {
    pkunzip_command(command.words, out);
  } else {
    start_program_command(command.words, out);
  }
}

// DEL NAME: one file, found case-blind. A wildcard is read as part of the
// name, so a DEL never removes more than the one file it names.
void del_command(const std::vector<std::string>& words, const Output& out) {
  if (words.size() < 2) {
    say_line(out, "Required parameter missing");
    return;
  }
  const auto path = find_host_file(words[1]);
  if (!path) {
    say_line(out, "File not found");
    return;
  }
  if (is_directory(*path) || unlink(path->c_str()) != 0) say_line(out, "Access denied");
}

// COPY FROM [TO]: TO may be a file (replaced, found case-blind) or a
// directory; without it the file is copied into the current directory.
namespace {

std::optional<std::string> copy_failure;

// Says the message and keeps the reason; "" is a copy that worked.
void copy_ends(const Output& out, std::string_view message, std::string_view reason) {
  say_line(out, message);
  if (!reason.empty()) say_line(out, none_copied);
  copy_failure = std::string(reason);
}

}  // namespace

std::optional<std::string> last_copy_failure() { return copy_failure; }

void forget_copy_outcome() { copy_failure.reset(); }

void copy_command(const std::vector<std::string>& words, const Output& out) {
  if (words.size() < 2) {
    say_line(out, "Required parameter missing");
    copy_failure = "no file named";
    return;
  }
  const auto from = find_host_file(words[1]);
  if (!from || !is_regular_file(*from)) {
    say(out, "File not found - ");
    copy_ends(out, words[1], "not found");
    return;
  }
  std::string to = ".";
  if (words.size() >= 3) {
    const auto existing = find_host_file(words[2]);
    to = existing ? *existing : host_path(words[2]);
  }
  // A link is never written through, not even one to a folder.
  if (is_link(to)) {
    copy_ends(out, "File creation error", "the target is a link");
    return;
  }
  if (is_directory(to)) to += "/" + std::string(base_name(*from));
  if (same_file(*from, to)) {
    copy_ends(out, "File cannot be copied onto itself", "a file cannot be copied onto itself");
    return;
  }
  switch (copy_bytes(*from, to)) {
    case CopyResult::copied: copy_ends(out, "        1 file(s) copied", ""); return;
    case CopyResult::cannot_read:
      copy_ends(out, "Read fault reading source file", "cannot read the file");
      return;
    case CopyResult::cannot_create:
      copy_ends(out, "File creation error",
                "cannot create the copy (a read-only folder, or no plain file there)");
      return;
    case CopyResult::cannot_write: copy_ends(out, "Insufficient disk space", "disk full"); return;
  }
}

}  // namespace artview::command
