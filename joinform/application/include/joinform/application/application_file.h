// The application file: its name, its 47 lines, and the last stage of the
// run that asks for the abbreviation, saves the file and shows the closing
// screen.
#pragma once

#include <string>
#include <string_view>

#include "console/safe_file.h"
#include "joinform/application/record.h"

namespace joinform {

inline constexpr int application_file_line_count = 47;
inline constexpr int question_width = 44;  // of a question in the file

// The abbreviation followed by the role's suffix ("-ANSI.APP", ...).
std::string application_file_name(std::string_view abbreviation, ApplicantRole role);

// The name as the closing screen shows it and the file is created: the
// first two characters upper-cased (a-z only).
std::string upper_case_first_two(std::string name);

// A question as the file shows it: markup pairs and field dots dropped,
// padded with blanks or cut to exactly 44 characters.
std::string strip_markup_padded(std::string_view text);

// All 47 lines, each ended by CR LF, CP437, no end-of-file byte.
std::string application_file_text(const ApplicationRecord& app);

// False when the abbreviation holds a character no file name may hold:
// / \ : * ? " < > | or a control character.
bool abbreviation_allowed(std::string_view abbreviation);

// How a save ended: problem none, or what stood in the way (a link,
// FIFO, device or folder at the name, or the system's errno in err).
struct SaveResult {
  console::FileProblem problem = console::FileProblem::none;
  int err = 0;
  bool ok() const { return problem == console::FileProblem::none; }
};

// Saves the text under the CP437 name (made UTF-8 for the host) in the
// current directory, through a temporary file in the same directory
// renamed over the target, so an existing file is only ever replaced by a
// complete one. A replaced file keeps its permission bits; a new one gets
// what the umask gives. Only a plain file is ever replaced: a link (never
// followed), FIFO, device or folder at the name is refused. The temporary
// file is removed on every way out.
SaveResult save_application_file(std::string_view cp437_name, std::string_view text);

// Reads up to two characters at the cursor (plain blocking reads), echoed;
// Backspace removes the last one; Enter ends it at any length.
std::string ask_abbreviation();

// The last stage of the run: abbreviation, file, closing screen.
void write_application();

}  // namespace joinform
