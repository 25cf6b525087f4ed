// The navigation and editing both infoforms share: a current item moved with
// the arrows, its marker "»", Enter to edit, Esc to leave.
#pragma once

#include <span>
#include <string>

namespace joinform {

inline constexpr unsigned char marker_current = 0xAF;  // "»"
inline constexpr unsigned char marker_field = 0xFA;    // "·"

struct FormItem {
  int row = 0;            // 1-based screen row
  int marker_column = 0;  // the value starts two columns right of it
  int max_length = 0;
  std::string* value = nullptr;
};

// Runs a form over its items until Esc; item 1 is current at the start.
// Values are drawn only when their item is handled, never on entry.
void run_form(std::span<const FormItem> items);

}  // namespace joinform
