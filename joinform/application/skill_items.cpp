/*
 * Holds the skill form's questions with the place and length of their answers, and copies the set
 * for one role into the record's skill_items. The layout numbers are written by hand beside each
 * text, and a compile-time check recomputes them from the text. load_skill_items has to run before
 * the form reads skill_items, and again if the role changes.
 */
#include "joinform/application/skill_items.h"

#include <array>

#include "console/cp437.h"

namespace joinform {

namespace {

using namespace cp437::literals;

// marker_column is the screen column where the text's closing dot appears; max_length is the room
// for the answer, which starts two columns further right.
struct Question {
  std::string_view text;
  int marker_column;
  int max_length;
};

// Item 1 for every role, which is why the role table holds only five questions each.
constexpr Question affiliations{"ΘhΘ1OΘ9tΘFher current affiliationsΘ8·"_cp437, 32, 42};

// Items 2-6 by role, in ApplicantRole order from ansi_artist.
constexpr std::array<std::array<Question, 5>, 4> role_questions = {{
    {{
        {"ΘhΘ1HΘ9oΘFw long have you been making ANSI's?Θ8·"_cp437, 43, 31},
        {"ΘhΘ1AΘ9vΘFerage time spent on an ANSI?Θ8·"_cp437, 36, 38},
        {"ΘhΘ1AΘ9vΘFerage time spent on ANSI art per month?Θ8·"_cp437, 47, 27},
        {"ΘhΘ1DΘ9oΘF you do ANSI animation also?Θ8·"_cp437, 36, 38},
        {"ΘhΘ1PΘ9rΘFogram(s) used to edit your ANSI's?Θ8·"_cp437, 42, 32},
    }},
    {{
        {"ΘhΘ1HΘ9oΘFw long have you been coding?Θ8·"_cp437, 36, 38},
        {"ΘhΘ1AΘ9vΘFerage time spent coding each program?Θ8·"_cp437, 45, 29},
        {"ΘhΘ1AΘ9vΘFerage time spent coding per month?Θ8·"_cp437, 42, 32},
        {"ΘhΘ1WΘ9hΘFat type of programs do you usually write?Θ8·"_cp437, 49, 25},
        {"ΘhΘ1WΘ9hΘFat languages do you code in?Θ8·"_cp437, 36, 38},
    }},
    {{
        {"ΘhΘ1HΘ9oΘFw long have you been making MOD's?Θ8·"_cp437, 42, 32},
        {"ΘhΘ1AΘ9vΘFerage time spent on a MOD?Θ8·"_cp437, 34, 40},
        {"ΘhΘ1AΘ9vΘFerage time spent on MOD composing per month?Θ8·"_cp437, 52, 22},
        {"ΘhΘ1WΘ9hΘFat type of music do you usually compose?Θ8·"_cp437, 48, 26},
        {"ΘhΘ1PΘ9rΘFogram(s) used to edit your MOD's?Θ8·"_cp437, 41, 33},
    }},
    {{
        {"ΘhΘ1HΘ9oΘFw long have you been making VGA Artwork?Θ8·"_cp437, 48, 26},
        {"ΘhΘ1AΘ9vΘFerage time spent on each VGA?Θ8·"_cp437, 37, 37},
        {"ΘhΘ1AΘ9vΘFerage time spent on VGA's per month?Θ8·"_cp437, 44, 30},
        {"ΘhΘ1WΘ9hΘFat is your graphics card type and resolution?Θ8·"_cp437, 53, 21},
        {"ΘhΘ1PΘ9rΘFogram(s) used to edit your VGA's?Θ8·"_cp437, 41, 33},
    }},
}};

constexpr std::string_view heading =
    "ΘhΘ1WΘ9rΘFite any references, why you want to join, & other relevant info. belowΘ8·"_cp437;

constexpr int free_text_column = 6;
// Follows from the columns: an answer starting at 6 + 2 = 8 and ending at 75 has 68 cells.
constexpr int free_text_length = 68;
constexpr int answer_end_column = 75;

// Characters a question shows before its dot: markup pairs show nothing.
constexpr int visible_before_dot(std::string_view q) {
  int n = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    // This byte opens a two-byte markup pair, so the byte after it is skipped too. In the
    // affiliations text the pairs drop out and 26 characters remain before the dot.
    if (static_cast<unsigned char>(q[i]) == 0xE9) {
      ++i;
    } else if (static_cast<unsigned char>(q[i]) == 0xFA) {
      break;
    } else {
      ++n;
    }
  }
  return n;
}

// The dot lands on the marker column and every answer ends at column 75.
constexpr bool laid_out(const Question& q) {
  // For affiliations: 6 + 26 = 32 is the marker column, and 32 + 2 + 42 - 1 = 75 is the last
  // answer cell.
  return q.marker_column == skill_question_column + visible_before_dot(q.text) &&
         q.marker_column + 2 + q.max_length - 1 == answer_end_column;
}

constexpr bool all_laid_out() {
  if (!laid_out(affiliations)) return false;
  for (const auto& role : role_questions) {
    for (const Question& q : role) {
      if (!laid_out(q)) return false;
    }
  }
  // The free-text lines share the answers' right edge, while the heading has no answer and its dot
  // stands at column 78.
  return free_text_column + 2 + free_text_length - 1 == answer_end_column &&
         skill_question_column + visible_before_dot(heading) == 78;
}
// A reworded question stops the build until its marker_column and max_length are adjusted: one
// more visible character means marker_column up by one and max_length down by one.
static_assert(all_laid_out());

// The narrowing casts lose nothing, because the layout check keeps columns and lengths below 76.
SkillItem item_of(const Question& q) {
  return SkillItem{std::string(q.text), static_cast<std::uint8_t>(q.marker_column),
                   static_cast<std::uint8_t>(q.max_length)};
}

}  // namespace

std::string_view free_text_heading() { return heading; }

// Overwrites only the questions and their layout. Answers live in skill_answers and free_text, so
// they survive a reload.
void load_skill_items(ApplicantRole role) {
  auto& items = joinform_state.application.skill_items;
  items[1] = item_of(affiliations);
  const int r = static_cast<int>(role);
  // Roles count from 1 and the table from 0, and its rows begin with item 2. A coder's item 3 is
  // therefore role_questions[1][1], the question about time spent on each program.
  for (int i = 2; i <= skill_question_count; ++i) {
    // A record without a role (never the case once start-up has run) gets
    // blank questions rather than another role's.
    items[static_cast<std::size_t>(i)] =
        r >= 1 && r <= 4
            ? item_of(role_questions[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(i - 2)])
            : SkillItem{{}, static_cast<std::uint8_t>(free_text_column), 0};
  }
  // Free-text items carry no question of their own; the shared heading is drawn separately.
  for (int i = skill_question_count + 1; i <= skill_item_count; ++i) {
    items[static_cast<std::size_t>(i)] = SkillItem{
        {}, static_cast<std::uint8_t>(free_text_column), static_cast<std::uint8_t>(free_text_length)};
  }
}

}  // namespace joinform
