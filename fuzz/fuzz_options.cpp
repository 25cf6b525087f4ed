// artview's command line from arbitrary bytes (arguments split at NUL): the
// parser never fails to answer, and what it takes is consistent with the
// mode it chose.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "artview/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\0') {
      if (i > start || i < text.size()) args.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  const artview::ParsedOptions p = artview::parse_options(args);
  if (!p.ok) {
    if (p.error.empty()) std::abort();
    return 0;
  }
  const artview::Options& o = p.options;
  switch (o.mode) {
    case artview::RunMode::render:
      if (o.render_out.empty() && o.files.empty()) std::abort();
      if (o.files.empty()) std::abort();
      break;
    case artview::RunMode::info:
      if (o.files.empty()) std::abort();
      break;
    case artview::RunMode::view:
      if (!o.files.empty() || o.render_whole) std::abort();
      break;
    default: break;
  }
  return 0;
}
