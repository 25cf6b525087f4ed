// What joinform gathers: the one application of the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace joinform {

enum class ApplicantRole : std::uint8_t {
  none = 0,
  ansi_artist = 1,
  coder = 2,
  mod_composer = 3,
  vga_artist = 4
};

// Index into ApplicationRecord::personal (1-based, slot 0 unused).
enum class PersonalField : int {
  alias = 1,
  real_name = 2,
  date_of_birth = 3,
  phone = 4,
  data_bbs = 5,
  address = 6,
  city_state = 7,
  runs_bbs = 8,
  bbs_name_number = 9,
  bbsing_duration = 10,
};

struct SkillItem {
  std::string question;  // CP437 with colour markup, ends in the field dot; empty for 7-10
  std::uint8_t marker_column = 0;
  std::uint8_t max_length = 0;
};

// Texts are CP437 bytes, stored and written raw (never read as colour
// markup). Arrays are 1-based as the fields are numbered; slot 0 is unused.
struct ApplicationRecord {
  ApplicantRole role = ApplicantRole::none;
  std::array<std::string, 11> personal{};
  std::array<std::string, 7> skill_answers{};
  std::array<std::string, 5> free_text{};
  std::array<SkillItem, 11> skill_items{};
  std::string abbreviation;
  bool personal_form_done = false;
  bool skill_form_done = false;
};

// Phases of the animated key wait; any other value of `phase` (0 at
// program start) makes the next wait start over with a slide to the right.
namespace key_wait_phase {
inline constexpr std::uint8_t slide_right = 1;
inline constexpr std::uint8_t slide_left = 2;
inline constexpr std::uint8_t recolour = 3;
}  // namespace key_wait_phase

// Where the animated key wait stopped, so the next wait continues it.
struct KeyWaitAnimation {
  std::uint8_t phase = 0;
  std::uint8_t slide_step = 0;    // next step 1-40 of a slide; 41 after a key in step 40
  std::uint8_t colour_frame = 0;  // 0-11; every three frames one colour family
  friend bool operator==(const KeyWaitAnimation&, const KeyWaitAnimation&) = default;
};

// joinform's program-wide data: the record and the two pieces of shared
// state outside it.
struct JoinformState {
  ApplicationRecord application;
  std::uint8_t slide_pace = 0;
  KeyWaitAnimation key_wait;
};

extern JoinformState joinform_state;

inline std::string& personal_value(ApplicationRecord& r, PersonalField f) {
  return r.personal[static_cast<std::size_t>(f)];
}

}  // namespace joinform
