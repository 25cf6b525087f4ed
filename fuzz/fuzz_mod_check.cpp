// The module gate on any bytes, against libxmp itself: our check never
// reads outside the bytes and what it lets through is consistent with the
// file's length; a .MOD the gate lets through is one libxmp loads as a
// MOD with the channel count our check read; and whatever libxmp takes
// for another format never passes as a .MOD.
#include <xmp.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "music/minimod.h"
#include "music/mod_check.h"
#include "music/module_gate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const minimod::ModuleCheck c = minimod::check_module(bytes);
  if (c.layout != minimod::ModuleLayout::none) {
    if (!c.reason.empty() || c.patterns < 1 || c.channels < 1 || c.expected_size > size ||
        size - c.expected_size > minimod::trailing_bytes_allowed)
      std::abort();
  } else if (c.reason.empty()) {
    std::abort();
  }
  const bool passes = minimod::gate_module(bytes, true) == minimod::status_playing;
  const std::string format = minimod::xmp_format_of(bytes);
  if (passes && (c.layout == minimod::ModuleLayout::none || !minimod::is_mod_format(format))) std::abort();
  if (!passes) return 0;
  xmp_context xmp = xmp_create_context();
  if (!xmp) return 0;
  if (xmp_load_module_from_memory(xmp, data, static_cast<long>(size)) != 0) std::abort();
  xmp_module_info info{};
  xmp_get_module_info(xmp, &info);
  if (!info.mod || info.mod->chn != c.channels) std::abort();
  xmp_release_module(xmp);
  xmp_free_context(xmp);
  return 0;
}
