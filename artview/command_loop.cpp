// The command shell: start-up, the command loop, the pace and file-mask
// prompts, and the exit.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "artview/ansi/interpreter.h"
#include "artview/archive.h"
#include "artview/display.h"
#include "artview/menu_image.h"
#include "artview/music.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/program.h"
#include "console/safe_file.h"
#include "console/terminal.h"
#include "dos/command_interpreter.h"
#include "dos/command_line.h"
#include "music/minimod.h"
#include "music/zip_job.h"

namespace artview {

ViewerState viewer;

namespace {

using namespace cp437::literals;

constexpr std::string_view title_line = "QzN Ansi Viewer 1.0";
constexpr std::string_view date_line = "Updated On 12/28/93";

struct Command {
  std::uint8_t key;
  void (*run)();
};

// What each digit of the menu runs; any other key runs nothing.
constexpr Command command_table[] = {
    {'1', play_module},     {'2', minimod::minimod_stop}, {'3', ask_volume},
    {'4', ask_view_speed},  {'5', choose_and_show_ansi},  {'6', choose_zip},
    {'7', run_vga_program}, {'8', ask_filespec},          {'9', exit_to_dos},
};

void run_command(std::uint8_t key) {
  for (const Command& c : command_table) {
    if (c.key == key) {
      c.run();
      return;
    }
  }
}

}  // namespace

int random_draw(int n) {
  std::uniform_int_distribution<int> draw(0, n - 1);
  return draw(viewer.random_generator);
}

void seed_random_from_clock() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  viewer.random_generator.seed(static_cast<std::minstd_rand::result_type>(micros));
}

void create_scratch_file() {
  // A link, FIFO, device or folder at the name ends the run; nothing
  // outside the current folder is ever emptied.
  const console::PlainFile f = console::open_plain_file(scratch_file_name, O_WRONLY | O_CREAT | O_TRUNC);
  if (!f.ok()) console::fail_plain_file("create", scratch_file_name, f, true);
  if (::close(f.fd) != 0) console::fail_io("create", scratch_file_name, errno, true);
  // The scratch file goes at every way out, not only at the exit command.
  console::at_cleanup("scratch file", remove_scratch_file);
}

void remove_scratch_file() {
  // Only the plain file the program made; a link someone put there stays.
  if (console::check_plain_name(scratch_file_name).problem == console::FileProblem::none) {
    ::unlink(scratch_file_name);
  }
}

void start_artview() {
  // The scratch file is tried before the terminal is taken, so a disk that
  // refuses it ends the run with the terminal untouched. The start-up below
  // creates it again in its place in the order (emptying an empty file).
  create_scratch_file();
  std::unique_ptr<console::Backend> terminal = console::start_terminal(command_line.colours);
  run_artview(*terminal);
}

void run_artview(console::Backend& backend) {
  // ZIP archives from outside are read by the sandboxed helper, as modules
  // and pictures are.
  archive::set_zip_opener(minimod::open_zip_in_helper);
  console::start_console(backend);
  ansi::start_ansi_engine();
  viewer = ViewerState{};
  seed_random_from_clock();
  viewer.view_speed = 2;
  create_scratch_file();
  command::set_start_failure_pause(press_enter_prompt);
  // The private folder archive members are unpacked into, so that a file of
  // the current directory with a member's name is never touched; removed
  // at every way out.
  archive_scratch_dir();
  choose_sound_output();
  viewer.ansi_filespec = first_mask(command_line);
  run_command_loop();
  console::end_program(0);  // the loop ends only through a command's end_program
}

void run_command_loop() {
  for (;;) {
    // An ANSI file may have switched the text mode (ESC[=1h and the like);
    // the menu is drawn for 80 x 25 colour.
    if (console::text_console.text_mode != 3) console::set_text_mode(3);
    console::clear_window();
    draw_menu_image();
    console::set_text_color(8);
    console::set_text_background(0);
    console::goto_xy(1, 20);
    console::write_text("Your Command ·-──[ ]"_cp437);
    console::goto_xy(19, 20);
    // An extended key's 0 runs nothing; its second code is the next pass's
    // key, so Alt+N (second code 0x31) runs command 1.
    viewer.command_key = console::read_key();
    console::clear_window();
    run_command(viewer.command_key);
  }
}

void ask_view_speed() {
  for (;;) {
    console::set_text_color(5);
    console::write_text("What Speed Would You Like To View At [1(Slow)-4(Fast)] : [ ]");
    console::goto_xy(59, 1);
    console::set_text_color(7);
    const console::NumberAnswer answer = console::read_number();
    console::read_line();  // the rest of the typed line
    if (answer.valid) {
      viewer.view_speed = answer.value;
      // Any other number is kept as typed and draws as fast as pace 4
      // does; said once, so that nobody takes it for the pace they meant.
      if (answer.value < 1 || answer.value > 4) {
        console::write_line(std::to_string(answer.value) +
                            " is not a pace from 1 to 4: pictures now show as fast as at 4");
        press_enter_prompt();
      }
      return;
    }
    // Text, or a number outside the signed 16-bit range: refused, and the
    // question is asked again on a cleared screen.
    console::clear_window();
  }
}

void ask_filespec() {
  // Written in the dark grey the command loop left.
  console::write_text("Enter a FileSpec (i.e. *.ANS) : ");
  viewer.ansi_filespec = console::read_line();
  console::clear_window();
}

void exit_to_dos() {
  minimod::minimod_stop();
  console::clear_window();
  run_through_shell("Del Temp.Dat");
  console::set_text_mode(3);
  console::set_text_color(3);
  console::write_line(title_line);
  console::write_line(date_line);
  console::set_text_color(7);
  // The terminal's screen goes back to the shell's when the program ends;
  // the two lines are left there in cyan, as they stayed on the DOS screen.
  console::set_farewell_rows(1, 2);
  console::end_program(0);
}

}  // namespace artview
