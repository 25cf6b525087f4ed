// The personal infoform: the ten personal fields over personal_screen.
#include <array>

#include "joinform/application/form_loop.h"
#include "joinform/application/forms.h"
#include "joinform/application/record.h"

namespace joinform {

namespace {

struct FieldPlace {
  int row;
  int marker_column;
  int max_length;
};

// In PersonalField order. Values end at column 36 in the upper panel and at
// column 75 in the lower one.
constexpr std::array<FieldPlace, 10> personal_places = {{
    {10, 11, 24},
    {11, 15, 20},
    {12, 19, 16},
    {13, 11, 24},
    {14, 14, 21},
    {18, 13, 61},
    {19, 16, 58},
    {20, 23, 51},
    {21, 35, 39},
    {22, 36, 38},
}};

constexpr bool places_end_at_panel_edge() {
  for (const FieldPlace& p : personal_places) {
    const int end = p.marker_column + 2 + p.max_length - 1;
    if (end != (p.row <= 14 ? 36 : 75)) return false;
  }
  return true;
}
static_assert(places_end_at_panel_edge());

}  // namespace

void run_personal_form() {
  std::array<FormItem, 10> items{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const FieldPlace& p = personal_places[i];
    items[i] = FormItem{p.row, p.marker_column, p.max_length, &joinform_state.application.personal[i + 1]};
  }
  run_form(items);
}

}  // namespace joinform
