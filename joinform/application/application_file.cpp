#include "joinform/application/application_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"
#include "console/safe_file.h"
#include "joinform/application/forms.h"
#include "joinform/markup.h"

namespace joinform {

namespace {

using namespace cp437::literals;

constexpr std::string_view temp_file_cleanup = "temporary application file";

constexpr unsigned char escape_byte = 0xE9;  // "Θ", the colour markup escape
constexpr unsigned char field_dot = 0xFA;    // "·"

constexpr std::string_view separator =
    " -────────────────---────────────────---────────────────---────────────────--"_cp437;
static_assert(separator.size() == 77);

// Labels in PersonalField order; every value starts at column 38.
// clang-format off
constexpr std::array<std::string_view, 10> personal_labels = {
    "   Alias                           - ",
    "   Real Name                       - ",
    "   Age                             - ",
    "   Phone                           - ",
    "   Data/BBS                        - ",
    "   Address                         - ",
    "   City, State                     - ",
    "   Do you run a BBS?               - ",
    "   If so, List the Name and Number - ",
    "   How long have you been BBSing?  - ",
};
// clang-format on

constexpr bool labels_are_37_wide() {
  for (std::string_view l : personal_labels) {
    if (l.size() != 37) return false;
  }
  return true;
}
static_assert(labels_are_37_wide());

constexpr std::array<std::string_view, 5> header_lines = {
    "",
    " Quorvane, membership application",
    "   Made by KTF 1.1, the Quorvane Application Generator, coded by Sable Wren.",
    "   KTF is (C) 1995 Sable Wren / Kilnworks Software.  All rights reserved.",
    "   Quorvane and the Quorvane logo are (C) 1994 Quorvane.  All rights reserved.",
};

constexpr std::string_view free_text_intro =
    "   Write any references, why you want to join, & other relevant info. below";

constexpr std::array<std::string_view, 7> instruction_lines = {
    "   Note to Applicant: Please upload this file in a private message to Sable",
    "                      Wren, Ashgrove, Cinder Vale, Halcyon or Mirelle at our",
    "                      WHQ, The Violet Static BBS (the numbers are listed below).",
    "                      You may upload it to the transfer section also.",
    "                      If The Violet Static is a long distance call, you will",
    "                      have to get it to one of the members listed above at one",
    "                      our other distribution sites.  Here are the BBS Numbers:",
};

struct Site {
  std::string_view name;
  std::string_view phone;  // (nnn) nnn-nnnn
  std::string_view standing;
};

constexpr std::array<Site, 6> sites = {{
    {"The Violet Static", "(312) 555-0147", "Headquarters"},
    {"Harbour of Lights", "(206) 555-0183", "Distribution Site"},
    {"Cold Iron Exchange", "(617) 555-0129", "Distribution Site"},
    {"Fourth Lantern", "(503) 555-0162", "Distribution Site"},
    {"Quiet Meridian", "(415) 555-0108", "Distribution Site"},
    {"Tin Moon BBS", "(713) 555-0174", "Distribution Site"},
}};

constexpr std::string_view eof_line = "                                 -──-- EOF -──--"_cp437;
static_assert(eof_line.size() == 48);

std::string site_line(const Site& s) {
  std::string line = "     ";
  line += s.name;
  line.append(22 - s.name.size(), ' ');
  line += "│"_cp437;
  line += "  ";
  line += s.phone;
  line += "  ";
  line += "│"_cp437;
  line += "  ";
  line += s.standing;
  return line;
}

// Screen texts.
constexpr std::array<std::string_view, 4> prompt_lines = {
    "Θ9 Please select a two-character abbreviation for your applicationΘ>"_cp437,
    " file.  This is commonly your alias' initials, but it doesn't haveΘ>"_cp437,
    " to be.  Examples: RV, SB, QM, TD ... Etc., etc.Θ>Θ>"_cp437,
    " ΘFWhat abbreviation do you choose? Θ4"_cp437,
};
constexpr std::string_view refusal =
    " ΘCA file name cannot hold / \\ : * ? \" < > | or control characters; choose again."_cp437;
constexpr std::string_view retry_lines =
    "Θ9 Nothing you typed is lost.  Once the disk has room and takes writing again,Θ>"
    " or with another abbreviation, the application is saved anew.Θ>Θ>"_cp437;

constexpr std::array<std::string_view, 3> credit_lines = {
    "   ΘFCoded by ΘCSable WrenΘF, for the members and friends of Quorvane.Θ>"_cp437,
    "   Θ7KTF is (C) 1995 Sable Wren / Kilnworks Software.  All rights reserved.Θ>"_cp437,
    "   Θ7Quorvane and the Quorvane logo are (C) 1994 Quorvane.Θ>"_cp437,
};
constexpr std::array<std::string_view, 2> thanks_lines = {
    "   Θ3Thanks to Ashgrove and Halcyon for testing, to Cinder Vale for the art,Θ>"_cp437,
    "   Θ3and to every sysop who carries the Quorvane packs.Θ>"_cp437,
};
constexpr std::string_view signature =
    "                                       Θ8- ΘFSable WrenΘ8 / Θ9QuorvaneΘ>Θ>"_cp437;

void markup(std::string_view text) { write_markup(std::string(text)); }

struct Prompt {
  int answer_x = 1;
  int answer_y = 1;
};

Prompt write_prompt() {
  for (std::string_view line : prompt_lines) markup(line);
  return Prompt{console::where_x(), console::where_y()};
}

// Asks until the abbreviation can name a file; a refused one is cleared
// from the answer and a short note says why.
std::string choose_abbreviation(const Prompt& prompt) {
  for (;;) {
    std::string abbreviation = ask_abbreviation();
    if (abbreviation_allowed(abbreviation)) return abbreviation;
    console::goto_xy(1, prompt.answer_y + 2);
    console::clear_to_eol();
    markup(refusal);
    console::goto_xy(prompt.answer_x, prompt.answer_y);
    console::clear_to_eol();
    console::set_text_color(4);
  }
}

void write_saving_line() {
  console::set_text_background(0);
  console::clear_window();
  console::write_line();
  console::set_text_color(23);
  console::write_text(" ■ "_cp437);
  console::set_text_color(15);
  console::write_text("SAVING ");
  console::set_text_color(8);
}

// The reason in CP437, whatever the locale made of it.
std::string reason_text(int err) {
  const char* text = std::strerror(err);
  if (auto converted = cp437::from_utf8(text)) return *converted;
  std::string ascii;
  for (const char* p = text; *p; ++p) ascii += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
  return ascii;
}

void show_save_failure(std::string_view shown_name, const SaveResult& result) {
  console::write_text(" . . . ");
  console::set_text_color(12);
  const std::string reason = result.problem == console::FileProblem::system
                                 ? reason_text(result.err)
                                 : console::problem_text(result.problem, result.err);
  std::string failure = "FAILED: " + reason + " (run-time error " +
                        std::to_string(console::problem_error_number(result.problem, result.err, true)) + ")";
  const auto room = static_cast<std::size_t>(console::screen_width - console::where_x());
  if (failure.size() > room) failure.resize(room);
  console::write_text(failure);
  console::write_line();
  console::write_line();
  console::set_text_color(7);
  console::write_text(" ");
  console::write_text(shown_name);
  console::write_line(" could not be saved.");
  markup(retry_lines);
}

// The terminal gives its screen back when the program ends; the closing
// screen's text is printed after that, so the applicant keeps the name of
// the file to send in.
void leave_closing_screen_behind() {
  int last = 0;
  for (int y = 1; y <= console::screen_height; ++y) {
    for (int x = 1; x <= console::screen_width; ++x) {
      if (console::cell_at(x, y).ch != ' ') last = y;
    }
  }
  console::set_farewell_rows(1, last > 0 ? last : 1);
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string application_file_name(std::string_view abbreviation, ApplicantRole role) {
  std::string name(abbreviation);
  // clang-format off
  switch (role) {
    case ApplicantRole::ansi_artist: name += "-ANSI.APP"; break;
    case ApplicantRole::coder: name += "-CODER.APP"; break;
    case ApplicantRole::mod_composer: name += "-MOD.APP"; break;
    case ApplicantRole::vga_artist: name += "-VGA.APP"; break;
    case ApplicantRole::none: break;
  }
  // clang-format on
  return name;
}

std::string upper_case_first_two(std::string name) {
  for (std::size_t i = 0; i < 2 && i < name.size(); ++i) {
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = static_cast<char>(name[i] - 'a' + 'A');
  }
  return name;
}

std::string strip_markup_padded(std::string_view text) {
  std::string out(question_width, ' ');
  std::size_t pos = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == escape_byte) {
      ++i;  // its code character shows nothing either
    } else if (b != field_dot) {
      if (pos < out.size()) out[pos] = text[i];
      ++pos;
    }
  }
  return out;
}

std::string application_file_text(const ApplicationRecord& app) {
  std::vector<std::string> lines;
  lines.reserve(application_file_line_count);
  for (std::string_view l : header_lines) lines.emplace_back(l);
  lines.emplace_back();
  lines.emplace_back(separator);
  for (std::size_t f = 1; f <= personal_labels.size(); ++f) {
    lines.push_back(std::string(personal_labels[f - 1]) + app.personal[f]);
  }
  lines.emplace_back(separator);
  for (std::size_t q = 1; q <= 6; ++q) {
    lines.push_back("   " + strip_markup_padded(app.skill_items[q].question) + " - " + app.skill_answers[q]);
  }
  lines.emplace_back(free_text_intro);
  for (std::size_t t = 1; t <= 4; ++t) lines.push_back("   - " + app.free_text[t]);
  lines.emplace_back(separator);
  lines.emplace_back();
  for (std::string_view l : instruction_lines) lines.emplace_back(l);
  lines.emplace_back();
  for (const Site& s : sites) lines.push_back(site_line(s));
  lines.emplace_back();
  lines.emplace_back(eof_line);

  std::string text;
  for (const std::string& l : lines) {
    text += l;
    text += "\r\n";
  }
  return text;
}

bool abbreviation_allowed(std::string_view abbreviation) {
  for (char c : abbreviation) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
    if (std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return true;
}

SaveResult save_application_file(std::string_view cp437_name, std::string_view text) {
  const std::string name = cp437::name_to_utf8(cp437_name);
  // Only a plain file is replaced, and it keeps its permissions; a link,
  // FIFO, device or folder at the name is left as it is.
  const console::NameCheck target = console::check_plain_name(name);
  if (target.problem != console::FileProblem::none) return {target.problem, target.err};
  std::string temp;
  console::PlainFile f;
  for (int attempt = 0; !f.ok(); ++attempt) {
    temp = "." + name + "." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
    f = console::open_plain_file(temp, O_WRONLY | O_CREAT | O_EXCL);
    // Anything already at a temporary name (a file, a link) means the next name.
    const bool taken = f.problem != console::FileProblem::system || f.err == EEXIST;
    if (!f.ok() && (!taken || attempt >= 100)) return {f.problem, f.err};
  }
  // The temporary file goes at every way out until it has become the
  // application file.
  console::at_cleanup(temp_file_cleanup, [temp] { ::unlink(temp.c_str()); });
  int err = 0;
  if (target.exists && ::fchmod(f.fd, target.permissions & 0777) != 0) err = errno;
  if (err == 0 && (!write_all(f.fd, text) || ::fsync(f.fd) != 0)) err = errno;
  if (::close(f.fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), name.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp.c_str());
  console::remove_cleanup(temp_file_cleanup);
  if (err != 0) return {console::FileProblem::system, err};
  return {};
}

std::string ask_abbreviation() {
  std::string text;
  for (;;) {
    const std::uint8_t k = console::read_key();
    if (k == console::key::enter) return text;
    if (k == console::key::backspace) {
      if (!text.empty()) {
        console::write_char(console::ascii::bs);
        console::write_char(console::ascii::space);
        console::write_char(console::ascii::bs);
        text.pop_back();
      }
    } else if (k >= console::ascii::space && text.size() < 2) {
      console::write_char(k);
      text.push_back(static_cast<char>(k));
    }
  }
}

void write_application() {
  ApplicationRecord& app = joinform_state.application;
  console::show_cursor();
  console::set_text_background(0);
  console::clear_window();
  console::write_line();
  Prompt prompt = write_prompt();

  std::string shown_name;
  for (;;) {
    app.abbreviation = choose_abbreviation(prompt);
    shown_name = upper_case_first_two(application_file_name(app.abbreviation, app.role));
    write_saving_line();
    const SaveResult saved = save_application_file(shown_name, application_file_text(app));
    if (saved.ok()) break;
    // Nothing is lost: the record stays as it is and the name is asked again.
    show_save_failure(shown_name, saved);
    prompt = write_prompt();
  }

  markup(" . . . ΘFDONE!Θ>ΘF"_cp437);
  console::write_line();
  markup("   Thank you for using KTF 1.1Θ>Θ>"_cp437);
  for (std::string_view line : credit_lines) markup(line);
  console::write_line();
  for (std::string_view line : thanks_lines) markup(line);
  console::write_line();

  // The name goes out as plain text between the markup, so a "Θ" typed in
  // the abbreviation shows as itself.
  console::set_text_color(7);
  markup("   Please, read the instructions at the end of the file ΘC"_cp437);
  console::write_text(shown_name);
  markup(", Θ7andΘ>"_cp437);
  console::write_line("   do what it says!  Check the file to make sure you have completed the whole");
  console::write_line("   thing before submitting it for evaluation ... good luck! :)");
  console::write_line();
  markup(signature);
  leave_closing_screen_behind();
}

}  // namespace joinform
