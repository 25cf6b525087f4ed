// artview's one record of program-wide data, and the command shell.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "artview/options.h"

namespace console {
class Backend;
}

namespace artview {

struct ViewerState {
  std::int16_t view_speed = 2;
  std::string ansi_filespec = "*.QzN";
  std::string chosen_file;
  std::uint8_t command_key = 0;
  std::int16_t volume_answer = 0;
  std::int16_t sound_device = 0;
  std::string module_name;
  std::string zip_name;
  std::string member_name;
  std::string program_name;
  std::string shell_command;
  // The program's one pseudo-random generator, seeded once at start-up.
  std::minstd_rand random_generator{1};
};

extern ViewerState viewer;

// The command line as main parsed it; the start-up's reset of the viewer's
// record leaves it alone.
extern Options command_line;

// The scratch file the archive commands copy into; created empty at start-up
// and deleted by the exit and on the clean-up path of every other way out.
inline constexpr const char* scratch_file_name = "Temp.Dat";

// A uniform draw from 0 to n - 1 from the program's generator (n >= 1).
int random_draw(int n);
// Seeds the generator from the time of day.
void seed_random_from_clock();

// Makes "Temp.Dat" an empty file in the current directory (an existing one
// is emptied); a failure ends the run by the run-time error rule.
void create_scratch_file();
// Deletes "Temp.Dat" if a plain file stands there (a link is left alone);
// run on the clean-up path at every way out.
void remove_scratch_file();

// The program on the terminal; never returns.
[[noreturn]] void start_artview();
// The same start-up and command loop on any backend (tests run it on the
// headless one); ends only through console::end_program.
[[noreturn]] void run_artview(console::Backend& backend);
void run_command_loop();
void ask_view_speed();
void ask_filespec();
void exit_to_dos();

}  // namespace artview
