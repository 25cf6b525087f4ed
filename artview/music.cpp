#include "artview/music.h"

#include "artview/display.h"
#include "artview/picker.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "music/minimod.h"

namespace artview {

PlayRequest last_play;

namespace {

constexpr SoundOutput sound_outputs[] = {
    {'1', "1 - PC Scweeler", minimod::device_pc_speaker},
    {'2', "2 - Soundblaster or Compatible", minimod::device_sound_blaster},
    {'3', "3 - Disney's Sound Source", minimod::device_sound_source},
    {'4', "4 - D/A Converter on LPT1", minimod::device_dac_lpt1},
    {'5', "5 - No Sound", minimod::device_none},
};

constexpr std::string_view no_sound_device_text = "No sound device found: music will be silent";

constexpr int magenta = 5;
constexpr int light_grey = 7;
constexpr int light_blue = 9;

// The texts for the play statuses; the others say nothing.
std::string_view status_text(std::int16_t status) {
  switch (status) {
    case minimod::status_not_a_module: return "Not a mod";
    case minimod::status_already_playing: return "Already playing";
    case minimod::status_out_of_memory: return "Out of memory";
    default: return {};
  }
}

const SoundOutput* output_for_key(std::uint8_t key) {
  for (const SoundOutput& o : sound_outputs) {
    if (o.key == key) return &o;
  }
  return nullptr;
}

}  // namespace

void choose_sound_output() {
  const SoundOutput* chosen = nullptr;
  while (!chosen) {
    console::clear_window();
    console::set_text_color(magenta);
    console::write_line("Select Sound Output - [ ]");
    console::write_line();
    console::set_text_color(light_blue);
    for (const SoundOutput& o : sound_outputs) console::write_line(o.text);
    console::goto_xy(24, 1);
    chosen = output_for_key(console::read_key());
  }
  viewer.sound_device = chosen->device;
  minimod::minimod_init();
  // An output that cannot be opened would leave the music silent without
  // a word; it is said once, here.
  if (minimod::output_falls_back_to_silence(viewer.sound_device)) {
    console::goto_xy(1, 9);
    console::set_text_color(light_grey);
    console::write_line(no_sound_device_text);
    press_enter_prompt();
  }
}

void play_module() {
  minimod::minimod_stop();
  console::set_text_color(magenta);
  console::write_line("Choose A Mod :");
  console::set_text_color(light_grey);
  viewer.module_name = pick_file(minimod::module_mask, 36, 2, 24, true);
  console::set_text_background(0);
  console::clear_window();
  last_play.mixing_rate = 8000;
  last_play.slide_switch = 0;
  last_play.song_end_mode = minimod::song_end_repeat;
  minimod::minimod_set_volumes(255, 255, 255, 255);
  minimod::minimod_play(last_play.play_status, viewer.sound_device, last_play.mixing_rate,
                        last_play.slide_switch, last_play.song_end_mode, viewer.module_name);
  const std::string_view text = status_text(last_play.play_status);
  if (!text.empty()) {
    console::write_line(text);
    // Held until Enter: the menu would cover it at once.
    press_enter_prompt();
  }
}

void ask_volume() {
  // An answer that is not a number in the signed 16-bit range is refused
  // and the question asked again; any number is passed on, the kit keeps
  // its low 8 bits.
  for (;;) {
    console::set_text_color(magenta);
    console::write_text("What Volume Would You Like The Mod To Play At [0(Silence)-255(Max)] : [   ]");
    console::goto_xy(72, 1);
    console::set_text_color(light_grey);
    const console::NumberAnswer answer = console::read_number();
    console::read_line();
    if (answer.valid) {
      viewer.volume_answer = answer.value;
      break;
    }
    console::clear_window();
  }
  minimod::minimod_set_volumes(viewer.volume_answer, viewer.volume_answer, viewer.volume_answer,
                               viewer.volume_answer);
}

}  // namespace artview
