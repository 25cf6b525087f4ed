// One pass of interpret_buffer over one input, for instruction counts that
// do not vary with the machine's load:
//
//   valgrind --tool=callgrind --toggle-collect='ansi::interpret_buffer*' buffer_pass INPUT
//
// INPUT is the name of a generated input of ansi_bench (generated-1MB,
// generated-1MB-no-scroll, generated-1MB-tall, ansi_like-1MiB) or a file,
// taken up to its end-of-file mark.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"
#include "inputs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: buffer_pass INPUT\n");
    return 2;
  }
  const std::string name = argv[1];
  std::string bytes;
  bool generated = false;
  for (auto& [input, text] : ansi_bench::generated_inputs()) {
    if (input == name) {
      bytes = std::move(text);
      generated = true;
    }
  }
  if (!generated) bytes = ansi_bench::read_file(name);
  console::HeadlessBackend headless;
  console::start_console(headless);
  ansi::reset_interpreter();
  ansi::interpreter.on_reply = ansi::discard_text;
  ansi::interpret_buffer(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // The screen, so that the pass cannot be dropped as unused.
  unsigned sum = 0;
  for (const console::ScreenCell& c : console::text_console.screen_cells) sum = sum * 31 + c.ch + c.attr;
  std::printf("%s: %zu bytes, screen %08x\n", name.c_str(), bytes.size(), sum);
  console::text_console.backend = nullptr;
  return 0;
}
