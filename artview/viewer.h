// artview's one record of program-wide data, and the command shell.
#pragma once

#include <cstdint>
#include <string>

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
};

extern ViewerState viewer;

[[noreturn]] void start_artview();
void run_command_loop();
void ask_view_speed();
void ask_filespec();
void exit_to_dos();

}  // namespace artview
