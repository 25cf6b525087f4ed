// The skill infoform: six role questions and four free-text lines over
// skill_screen.
#include <array>
#include <string>

#include "console/console.h"
#include "joinform/application/form_loop.h"
#include "joinform/application/forms.h"
#include "joinform/application/skill_items.h"
#include "joinform/markup.h"

namespace joinform {

// The items must be loaded first, because both the question texts and the marker columns depend on
// the role. The form then edits the record directly through the value pointers, so nothing is
// copied back when it ends.
void run_skill_form() {
  ApplicationRecord& app = joinform_state.application;
  load_skill_items(app.role);
  for (int i = 1; i <= skill_question_count; ++i) {
    console::goto_xy(skill_question_column, skill_item_row(i));
    write_markup(app.skill_items[static_cast<std::size_t>(i)].question);
  }
  console::goto_xy(skill_question_column, skill_heading_row);
  write_markup(std::string(free_text_heading()));

  std::array<FormItem, skill_item_count> items{};
  for (int i = 1; i <= skill_item_count; ++i) {
    const SkillItem& s = app.skill_items[static_cast<std::size_t>(i)];
    // Items 1-6 use skill_answers under their own number; items 7-10 map to free_text 1-4, so item
    // 7 gives 7 - 6 = 1.
    std::string* value = i <= skill_question_count
                             ? &app.skill_answers[static_cast<std::size_t>(i)]
                             : &app.free_text[static_cast<std::size_t>(i - skill_question_count)];
    items[static_cast<std::size_t>(i - 1)] =
        FormItem{skill_item_row(i), s.marker_column, s.max_length, value};
  }
  run_form(items);
}

}  // namespace joinform
