// The helper's answers about a ZIP archive as the viewer reads them, from
// arbitrary bytes (the first byte picks a listing or an answer): whatever
// parses holds no more members than the limit, in the order of their
// indexes below the count of entries, and encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "music/zip_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    const auto l = minimod::parse_listing(bytes);
    if (!l) return 0;
    if (l->members.size() > minimod::zip_member_limit || l->members.size() > l->entries) std::abort();
    for (std::size_t i = 0; i < l->members.size(); ++i) {
      if (l->members[i].member.index >= l->entries) std::abort();
      if (i > 0 && l->members[i].member.index <= l->members[i - 1].member.index) std::abort();
    }
    // Times go back through the viewer's zone, so only a listing without
    // them must come back byte for byte.
    bool timed = false;
    for (const auto& m : l->members) timed = timed || m.member.mtime.has_value();
    if (!timed && minimod::encode_listing(*l) != bytes) std::abort();
  } else {
    const auto a = minimod::parse_answer(bytes);
    if (!a) return 0;
    if (minimod::encode_answer(*a) != bytes) std::abort();
  }
  return 0;
}
