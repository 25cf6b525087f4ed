// The built-in interpreter's command-line parser from arbitrary bytes: it
// always answers, its words never hold a double quote, a line without "<",
// ">" or "|" has no redirection, and the words it found, each put back in
// quotes, parse to the same words again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/command_interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const artview::command::CommandLine parsed = artview::command::parse_command_line(line);

  std::size_t word_bytes = 0;
  for (const std::string& w : parsed.words) {
    if (w.find('"') != std::string::npos) std::abort();
    word_bytes += w.size();
  }
  if (word_bytes > line.size()) std::abort();
  const bool has_operator = line.find_first_of("<>|") != std::string_view::npos;
  if (!has_operator && (parsed.bad_syntax || parsed.discard_output)) std::abort();
  if (line.find('"') == std::string_view::npos) {
    for (const std::string& w : parsed.words) {
      if (w.empty() || w.find_first_of(" \t<>|") != std::string::npos) std::abort();
    }
  }

  std::string again;
  for (const std::string& w : parsed.words) again += " \"" + w + "\"";
  const artview::command::CommandLine reparsed = artview::command::parse_command_line(again);
  if (reparsed.words != parsed.words || reparsed.bad_syntax || reparsed.discard_output) std::abort();
  return 0;
}
