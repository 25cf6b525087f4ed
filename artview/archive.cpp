#include "artview/archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/zip_source.h"
#include "artview/display.h"
#include "artview/picker.h"
#include "artview/picture_view.h"
#include "artview/sauce.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "console/program.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"

namespace artview {

namespace {

using namespace console;

constexpr std::string_view scratch_cleanup = "archive scratch directory";

std::string scratch_dir;

// The scratch path goes into command lines as it stands, so its folder may
// hold only characters that are one plain word everywhere.
bool is_plain_path(std::string_view path) {
  if (path.empty() || path[0] != '/') return false;
  for (const char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The archive's or program's name as one word of a command line: a name
// with blanks or redirection characters (a host name the picker found) goes
// in double quotes.
std::string command_word(const std::string& name) {
  if (name.find_first_of(" \t<>|") == std::string::npos) return name;
  return "\"" + name + "\"";
}

// A double quote cannot stand inside a word: it would split the name into
// other words, another program and its arguments.
bool fits_one_word(const std::string& name) { return name.find('"') == std::string::npos; }

// The SAUCE of a zipped piece for the listing: the member decoded for its
// last bytes, only where that is quick (a member of at most
// listed_sauce_limit unpacked, in a method read here, not encrypted).
constexpr std::uint64_t listed_sauce_limit = 1u << 20;

std::string member_sauce(archive::ZipSource& a, const archive::ZipMember& m) {
  if (m.encrypted || !m.sizes_known || m.size > listed_sauce_limit || m.size < sauce_record_size ||
      !a.method_supported(m.method))
    return "";
  std::vector<std::uint8_t> tail;  // the last sauce_tail_size bytes
  const auto decoded = a.member_tail(m, listed_sauce_limit, sauce_tail_size, tail);
  if (decoded.failure != archive::MemberFailure::none) return "";
  const auto sauce = parse_sauce(tail);
  return sauce ? sauce_summary(*sauce) : "";
}

}  // namespace

bool is_plain_member_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_not_of(' ') == std::string_view::npos) return false;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return name.find_first_of("*?<>|\\/:\"") == std::string_view::npos;
}

std::string typed_member_name(std::string_view line) {
  if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
  return std::string(line);
}

const std::string& archive_scratch_dir() {
  if (!scratch_dir.empty()) return scratch_dir;
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && is_plain_path(tmp) ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/artview.XXXXXX";
  if (!mkdtemp(pattern.data())) {
    // A TMPDIR that is missing or cannot be written: the system's default
    // temporary folder instead.
    pattern = std::string(P_tmpdir) + "/artview.XXXXXX";
    if (!mkdtemp(pattern.data())) fail_io("create", pattern, errno, true);
  }
  scratch_dir = pattern;
  at_cleanup(scratch_cleanup, [] { remove_archive_scratch_dir(); });
  return scratch_dir;
}

void remove_archive_scratch_dir() {
  if (scratch_dir.empty()) return;
  // Only files are ever unpacked into it.
  if (DIR* d = opendir(scratch_dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      unlink((scratch_dir + "/" + std::string(name)).c_str());
    }
    closedir(d);
  }
  rmdir(scratch_dir.c_str());
  scratch_dir.clear();
  remove_cleanup(scratch_cleanup);
}

void choose_zip() {
  set_text_color(5);
  write_line("Choose A Zip File :");
  set_text_color(7);
  viewer.zip_name = pick_file("*.Zip", 36, 2, 24, true);
  set_text_background(0);
  clear_window();
  if (viewer.zip_name != "?" && !viewer.zip_name.empty()) ask_member_name();
  if (viewer.zip_name == "?") {
    clear_window();
    write_line("No Zip Files Found In Current Dir");
    press_enter_prompt();
  }
}

void ask_member_name() {
  for (;;) {
    set_text_color(5);
    write_text("Name Of Ansi You Wish To View/Extract [?/List] [            ]");
    goto_xy(49, where_y());
    set_text_color(7);
    // A name with blanks is taken as typed, or from between double quotes.
    viewer.member_name = typed_member_name(read_line());
    if (viewer.member_name == "?") {
      list_archive();
      continue;
    }
    // A name that could change what the command lines do (or name a
    // file elsewhere) ends the command as an empty answer does.
    if (!is_plain_member_name(viewer.member_name)) {
      viewer.member_name.clear();
      return;
    }
    extract_and_show();
    return;
  }
}

void list_archive() {
  // The built-in PKUNZIP's listing shows each piece's SAUCE.
  command::set_member_note(member_sauce);
  viewer.shell_command = "Pkunzip -v " + command_word(viewer.zip_name) + " *.ANS";
  run_through_shell(viewer.shell_command);
}

// The member is unpacked into the scratch directory and copied from there,
// so the three command lines name it by its path in that directory. When
// the built-in PKUNZIP could not unpack it, or the built-in COPY could not
// copy it into Temp.Dat, the screen says why in one line instead of showing
// an empty picture; an outside interpreter tells nothing, and then the empty
// Temp.Dat is shown as it is.
void extract_and_show() {
  const std::string& scratch = archive_scratch_dir();
  viewer.shell_command = "Pkunzip -o " + command_word(viewer.zip_name) + " " +
                         command_word(viewer.member_name) + " " + scratch + "/ > Nul";
  command::forget_unpack_outcome();
  run_through_shell(viewer.shell_command);
  const auto outcome = command::last_unpack_outcome();
  viewer.chosen_file = scratch + "/" + viewer.member_name;
  create_scratch_file();  // Temp.Dat emptied before the copy refills it
  command::forget_copy_outcome();
  run_through_shell("Copy " + command_word(viewer.chosen_file) + " Temp.Dat > Nul");
  const auto copy_failure = command::last_copy_failure();
  std::string why;
  if (outcome && outcome->failure != command::UnpackFailure::none) {
    why = "Cannot unpack " + viewer.member_name + ": " + command::failure_reason(*outcome);
  } else if (copy_failure && !copy_failure->empty()) {
    why = "Cannot copy " + viewer.member_name + " to Temp.Dat: " + *copy_failure;
  }
  if (!why.empty()) {
    set_text_color(7);
    set_text_background(0);
    clear_window();
    write_line(why);
    press_enter_prompt();
  } else {
    show_ansi_file("Temp.Dat", PaceMode::steady, viewer.member_name);
  }
  viewer.shell_command = "Del " + command_word(viewer.chosen_file);
  run_through_shell(viewer.shell_command);
  viewer.shell_command.clear();
  viewer.member_name.clear();
  viewer.chosen_file.clear();
}

void run_vga_program() {
  set_text_color(5);
  write_line("Choose A VGA :");
  set_text_color(7);
  viewer.program_name = pick_file(program_and_picture_mask, 36, 2, 24, true);
  set_text_background(0);
  clear_window();
  // A picture is drawn by the helper, and the menu comes back as after a
  // program.
  if (is_picture_name(viewer.program_name)) {
    show_picture_file(viewer.program_name);
    viewer.program_name.clear();
    set_text_mode(3);
    return;
  }
  // A name the line cannot carry starts nothing, as after Esc.
  viewer.shell_command = fits_one_word(viewer.program_name) ? command_word(viewer.program_name) : "";
  run_through_shell(viewer.shell_command);
  viewer.shell_command.clear();
  viewer.program_name.clear();
  // Whatever mode the program left, the menu comes back on the 80 x 25
  // text screen.
  set_text_mode(3);
}

}  // namespace artview
