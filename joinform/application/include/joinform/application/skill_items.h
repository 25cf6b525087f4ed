// The role-dependent questions of the skill infoform and their layout.
#pragma once

#include <string_view>

#include "joinform/application/record.h"

namespace joinform {

inline constexpr int skill_question_count = 6;
inline constexpr int skill_item_count = 10;  // six questions, four free-text lines
inline constexpr int skill_question_column = 6;
inline constexpr int skill_heading_row = 19;

// Row of a skill item (1-10): questions on rows 10-15, free text on 20-23.
constexpr int skill_item_row(int item) { return item <= skill_question_count ? 9 + item : 13 + item; }

// The heading over the free-text lines; its dot marks no item.
std::string_view free_text_heading();

// Fills skill_items 1-10 of the record for the role.
void load_skill_items(ApplicantRole role);

}  // namespace joinform
