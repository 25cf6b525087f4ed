// Zipped ANSIs and picture programs: commands 6 and 7 of the menu.
#pragma once

#include <string>
#include <string_view>

namespace artview {

// Command 6: picks an archive, then asks for the ANSI inside it.
void choose_zip();
// Command 7: picks a program and runs it.
void run_vga_program();

// The steps of command 6.
void ask_member_name();
void list_archive();
void extract_and_show();

// A name that can stand as one word of a command line (in double quotes
// where it holds blanks) and names a file of the current directory: no
// wildcard, redirection, path or drive separator, double quote or control
// character, not blanks alone, and not "." or "..".
bool is_plain_member_name(std::string_view name);
// The member's name from the typed line: the line as typed, or what stands
// between the double quotes around it.
std::string typed_member_name(std::string_view line);

// The private scratch directory members are unpacked into, so that a file
// of the current directory with a member's name is never touched. Made at
// start-up, or at the first use after it was removed (fails the run by the
// failure rule if it cannot be made), and removed, with whatever is left in
// it, at every way out of the program.
const std::string& archive_scratch_dir();
// Removes it now; the next use makes a new one.
void remove_archive_scratch_dir();

}  // namespace artview
