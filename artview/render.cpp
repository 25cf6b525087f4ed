#include "artview/render.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"

namespace artview {

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Hands a file to the interpreter as the display does: byte by byte, up to
// the end-of-file mark or the physical end, whichever comes first.
void interpret_file(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) console::fail_io("open", path, errno, false);
  std::uint8_t buffer[4096];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, f.get());
    for (std::size_t i = 0; i < got; ++i) {
      if (buffer[i] == console::ascii::eof) return;
      ansi::interpret_byte(buffer[i]);
    }
    if (got < sizeof buffer) {
      if (std::ferror(f.get())) console::fail_io("read", path, errno, false);
      return;
    }
  }
}

// The cells as video memory holds them: character, attribute, row by row.
void write_screen(const std::string& path) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) console::fail_io("create", path, errno, true);
  for (const console::ScreenCell& c : console::text_console.screen_cells) {
    if (std::fputc(c.ch, f.get()) == EOF || std::fputc(c.attr, f.get()) == EOF) {
      console::fail_io("write", path, errno, true);
    }
  }
  if (std::fclose(f.release()) != 0) console::fail_io("write", path, errno, true);
}

int render(const std::string& out_path, const std::vector<std::string>& files) {
  console::HeadlessBackend headless;
  console::start_console(headless, 0x07);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;  // no one reads the keyboard here
  for (const std::string& file : files) interpret_file(file);
  write_screen(out_path);
  std::printf("cursor=%d,%d attr=0x%02X\n", console::where_x(), console::where_y(),
              console::text_console.text_attr);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int run_render(const std::string& out_path, const std::vector<std::string>& files) {
  int code = 0;
  try {
    code = render(out_path, files);
  } catch (const console::ProgramExit& e) {
    if (!e.message.empty()) std::fprintf(stderr, "%s\n", e.message.c_str());
    code = e.code;
  }
  // The console must not keep a backend that is gone.
  console::text_console.backend = nullptr;
  return code;
}

}  // namespace artview
