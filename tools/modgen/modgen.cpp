/*
 * Builds a four-channel ProTracker module in memory and serialises it to bytes. quorvane_tune
 * synthesises the samples with the cycle, noise and drum generators, fills patterns through groove
 * and melody, which write to separate channels, and lists the patterns in a play order. write_mod
 * checks the finished Module and lays it out in file order: title, sample headers, order table,
 * pattern cells, sample data. No state is kept between calls, and the noise seeds are constants.
 */
#include "modgen/modgen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace modgen {

namespace {

// ProTracker's period table, finetune 0, octaves 1 to 3, C to B.
constexpr std::array<int, 36> periods = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  // octave 1
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  // octave 2
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  // octave 3
};

// The index here is the semitone within an octave, so the order must match the columns of periods.
constexpr std::array<std::string_view, 12> note_names = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};

// Writes exactly width bytes: longer text is cut and shorter text is padded with zeros, so text
// that fills the field has no terminator. The 16 characters of the tune's title leave four zeros
// in its 20-byte field.
void put_text(std::vector<std::uint8_t>& out, std::string_view text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

// High byte first, as the module format stores its words. Bits above the low 16 are dropped, so
// callers must stay within 0 to 65535.
void put_word(std::vector<std::uint8_t>& out, int value) {
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

// Clamps before the cast, because a value past the range would wrap and turn a loud peak into one
// of the opposite sign.
std::int8_t clamp_sample(double v) {
  return static_cast<std::int8_t>(std::clamp(std::lround(v), -128L, 127L));
}

}  // namespace

// For "A-2" the digit selects the second octave and A- is semitone 9, so the entry is 1 * 12 + 9 =
// 21, period 254. Malformed names and octaves outside 1 to 3 give 0, which a cell reads as no
// note, so a misspelt note is silent instead of an error.
int period_of(std::string_view note) {
  if (note.size() != 3 || note[2] < '1' || note[2] > '3') return 0;
  for (std::size_t n = 0; n < note_names.size(); ++n) {
    if (note.substr(0, 2) == note_names[n]) {
      return periods[static_cast<std::size_t>(note[2] - '1') * 12 + n];
    }
  }
  return 0;
}

// Sample problems are found only while the headers are being written, but out is local, so a throw
// never hands the caller a partial module.
std::vector<std::uint8_t> write_mod(const Module& mod) {
  if (mod.samples.size() > max_samples) throw std::invalid_argument("more than 31 samples");
  if (mod.order.empty() || mod.order.size() > max_orders) throw std::invalid_argument("order list length");
  // Needed because the pattern loop further down indexes mod.patterns up to the highest entry
  // without a check of its own.
  for (std::uint8_t p : mod.order) {
    if (p >= mod.patterns.size()) throw std::invalid_argument("order names a missing pattern");
  }
  std::vector<std::uint8_t> out;
  put_text(out, mod.title, 20);
  // The header table has a fixed number of slots. An empty one still takes its full 30 bytes, or
  // everything after it would sit at the wrong offset.
  for (std::size_t i = 0; i < max_samples; ++i) {
    if (i >= mod.samples.size()) {
      put_text(out, "", 22);
      put_word(out, 0);
      out.push_back(0);  // finetune
      out.push_back(0);  // volume
      put_word(out, 0);
      put_word(out, 1);  // a loop of one word means "no loop"
      continue;
    }
    const Sample& s = mod.samples[i];
    // Lengths are stored as 16-bit counts of two-byte words, so the size must be even, and 131070
    // / 2 = 65535 is the largest count that fits.
    if (s.data.size() % 2 != 0 || s.data.size() > 131070) throw std::invalid_argument("sample length");
    if (s.loop_start % 2 != 0 || s.loop_length % 2 != 0 ||
        static_cast<std::size_t>(s.loop_start + s.loop_length) > s.data.size()) {
      throw std::invalid_argument("sample loop");
    }
    put_text(out, s.name, 22);
    put_word(out, static_cast<int>(s.data.size() / 2));
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(std::clamp(s.volume, 0, 64)));
    put_word(out, s.loop_start / 2);
    // A loop_length of 0 marks a one-shot sample and is written as one word; a 32-byte loop is
    // written as 16.
    put_word(out, s.loop_length > 0 ? s.loop_length / 2 : 1);
  }
  out.push_back(static_cast<std::uint8_t>(mod.order.size()));
  out.push_back(127);  // restart byte, as ProTracker writes it
  for (std::size_t i = 0; i < max_orders; ++i) out.push_back(i < mod.order.size() ? mod.order[i] : 0);
  put_text(out, "M.K.", 4);
  // Only the patterns the order list reaches are counted by players; the
  // file holds up to the highest one named.
  const int last = *std::max_element(mod.order.begin(), mod.order.end());
  for (int p = 0; p <= last; ++p) {
    for (const auto& row : mod.patterns[static_cast<std::size_t>(p)].rows) {
      for (const Cell& c : row) {
        // Four bytes per cell, with the sample number split around the period: its high nibble
        // goes here and its low nibble in the third byte. C-2 (428 = 0x1AC) on sample 3 with no
        // effect becomes 01 AC 30 00.
        out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(c.period & 0xFF));
        out.push_back(static_cast<std::uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
        out.push_back(static_cast<std::uint8_t>(c.param & 0xFF));
      }
    }
  }
  // The data has no markers between samples; a player finds each one by adding up the header
  // lengths, so the order must be that of the headers.
  for (const Sample& s : mod.samples) {
    for (std::int8_t b : s.data) out.push_back(static_cast<std::uint8_t>(b));
  }
  return out;
}

// One cycle, high half first: length 32 and amplitude 56 give 16 bytes of 56, then 16 of -56. The
// amplitude must not exceed 127, as it is cast without clamping.
std::vector<std::int8_t> square_cycle(int length, int amplitude) {
  std::vector<std::int8_t> d(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    d[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i < length / 2 ? amplitude : -amplitude);
  }
  return d;
}

// One rising cycle: with length 32 and amplitude 100 it starts at -100, crosses 0 at byte 16 and
// ends at 94. The drop back to -100 comes from the loop.
std::vector<std::int8_t> saw_cycle(int length, int amplitude) {
  std::vector<std::int8_t> d(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) {
    d[static_cast<std::size_t>(i)] = clamp_sample(-amplitude + 2.0 * amplitude * i / length);
  }
  return d;
}

// The amplitude is multiplied by decay_per_byte after every byte, so the fade is exponential: the
// snare's 100 * 0.9985^2000 ends near 5.
std::vector<std::int8_t> noise_burst(int length, int amplitude, double decay_per_byte, std::uint32_t seed) {
  std::vector<std::int8_t> d(static_cast<std::size_t>(length));
  std::uint32_t x = seed;
  double level = amplitude;
  for (int i = 0; i < length; ++i) {
    x = x * 1103515245u + 12345u;  // a fixed generator, so the file never changes
    // The low bits of such a generator repeat after short periods, so bits 16 to 23 are used; r
    // runs from -128 to 127.
    const int r = static_cast<int>((x >> 16) & 0xFF) - 128;
    d[static_cast<std::size_t>(i)] = clamp_sample(r * level / 128.0);
    level *= decay_per_byte;
  }
  return d;
}

namespace {

// Instrument numbers of the tune.
enum Instrument { lead = 1, bass = 2, kick = 3, snare = 4, hat = 5, arp = 6 };

// ProTracker effects used by the tune.
constexpr int fx_arpeggio = 0x0;
constexpr int fx_volume_slide = 0xA;
constexpr int fx_set_volume = 0xC;

std::vector<std::int8_t> kick_drum() {
  // A sine that falls from 160 Hz to 45 Hz, played at C-2 (about 8287
  // samples a second), fading out.
  constexpr int length = 1800;
  constexpr double rate = 8287.0;
  std::vector<std::int8_t> d(length);
  double phase = 0;
  for (int i = 0; i < length; ++i) {
    const double t = i / static_cast<double>(length);
    const double hz = 45.0 + 115.0 * std::exp(-6.0 * t);
    // The pitch changes with every byte, so the phase is summed step by step. Multiplying the
    // current hz by the elapsed time would distort the sweep.
    phase += 2 * std::numbers::pi * hz / rate;
    d[static_cast<std::size_t>(i)] = clamp_sample(120.0 * std::exp(-3.0 * t) * std::sin(phase));
  }
  // A one-shot sample is written with a one-word loop at its start, so zeros in that word keep a
  // player that repeats it silent.
  d[0] = d[1] = 0;
  return d;
}

std::vector<std::int8_t> snare_drum() {
  auto d = noise_burst(2000, 100, 0.9985, 0x51A4E);
  constexpr double rate = 8287.0;
  for (std::size_t i = 0; i < d.size(); ++i) {  // a little body under the noise
    const double body = 30.0 * std::exp(-static_cast<double>(i) / 300.0) *
                        std::sin(2 * std::numbers::pi * 190.0 * static_cast<double>(i) / rate);
    d[i] = clamp_sample(d[i] + body);
  }
  d[0] = d[1] = 0;
  return d;
}

struct Chord {
  std::string_view root_low;  // bass root, octave 1
  std::string_view fifth_low;
  std::string_view octave;  // root an octave up, for the bass and the arpeggio
  int arpeggio;             // +3/+7 minor, +4/+7 major
};

// Am F C G, one bar of 16 rows each.
constexpr std::array<Chord, 4> progression = {{
    {"A-1", "E-2", "A-2", 0x37},
    {"F-1", "C-2", "F-2", 0x47},
    {"C-2", "G-2", "C-3", 0x47},
    {"G-1", "D-2", "G-2", 0x47},
}};

void set(Pattern& p, int row, int channel, Cell c) {
  p.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)] = c;
}

// Bass on channel 2, drums on channel 3, arpeggio on channel 4.
void groove(Pattern& p, bool busy_drums) {
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& ch = progression[static_cast<std::size_t>(bar)];
    const int base = bar * 16;
    // Eight notes on the even rows: for Am that is A-1 A-1 A-2 A-1 A-1 E-2 A-2 E-2.
    const std::array<std::string_view, 8> bass_line = {ch.root_low, ch.root_low,  ch.octave, ch.root_low,
                                                       ch.root_low, ch.fifth_low, ch.octave, ch.fifth_low};
    for (int i = 0; i < 8; ++i) {
      set(p, base + i * 2, 1, {period_of(bass_line[static_cast<std::size_t>(i)]), bass, 0, 0});
    }
    for (int r = 0; r < 16; ++r) {
      Cell drum{};
      // The order of these tests settles clashes: in a busy pattern row 10 is taken by the kick
      // before the hat branch can see it.
      if (r == 0 || r == 8 || (busy_drums && r == 10)) {
        drum = {period_of("C-2"), kick, 0, 0};
      } else if (r == 4 || r == 12) {
        drum = {period_of("C-2"), snare, 0, 0};
      } else if (r % 2 == 0) {
        drum = {period_of("C-3"), hat, fx_set_volume, r % 4 == 2 ? 0x18 : 0x0C};
      } else if (busy_drums && bar == 3 && r >= 13) {
        // A rising snare fill at the end of the last bar. Row 14 has already gone to the hat, so
        // it falls on rows 13 and 15, at volumes 24 and 40.
        drum = {period_of("D-2"), snare, fx_set_volume, 0x18 + 8 * (r - 13)};
      }
      set(p, base + r, 2, drum);
      // The arpeggio has to be repeated on every row to keep cycling.
      Cell a{0, 0, fx_arpeggio, ch.arpeggio};
      // Only rows 0 and 8 strike the note. The other rows carry period 0 and sample 0, which leave
      // it sounding while the effect continues.
      if (r == 0 || r == 8) a = {period_of(ch.octave), arp, fx_arpeggio, ch.arpeggio};
      set(p, base + r, 3, a);
    }
  }
}

// A melody line for channel 1: notes with their lengths in rows; held
// notes fade with a gentle volume slide.
struct MelodyNote {
  std::string_view note;  // "---" is a rest
  int rows;
};

void melody(Pattern& p, const std::vector<MelodyNote>& line) {
  int row = 0;
  for (const MelodyNote& n : line) {
    if (n.note != "---") {
      set(p, row, 0, {period_of(n.note), lead, 0, 0});
      // The slide starts two rows after the note, so a two-row note has none and a four-row note
      // has it on its last two rows.
      for (int r = 2; r < n.rows; ++r) set(p, row + r, 0, {0, 0, fx_volume_slide, 0x01});
    }
    row += n.rows;
  }
  if (row != rows_per_pattern) throw std::logic_error("melody does not fill the pattern");
}

}  // namespace

Module quorvane_tune() {
  Module m;
  m.title = "quorvane gallery";
  // The order of these samples fixes the numbers in Instrument, which count from 1: inserting one
  // in the middle would give later parts the wrong sound. The tonal samples loop over their whole
  // cycle, the drums not at all.
  m.samples.push_back({"square lead", square_cycle(32, 56), 52, 0, 32});
  m.samples.push_back({"saw bass", saw_cycle(32, 100), 40, 0, 32});
  m.samples.push_back({"sine kick", kick_drum(), 64, 0, 0});
  m.samples.push_back({"noise snare", snare_drum(), 48, 0, 0});
  m.samples.push_back({"noise hat", noise_burst(400, 90, 0.988, 0x4A7), 24, 0, 0});
  // Its cycle is 64 bytes, twice the lead's, so at the same period it sounds an octave lower.
  m.samples.push_back({"square arpeggio", square_cycle(64, 40), 18, 0, 64});

  Pattern intro;
  groove(intro, false);

  Pattern theme_a;
  groove(theme_a, false);
  melody(theme_a, {{"A-2", 4},
                   {"C-3", 2},
                   {"E-3", 4},
                   {"D-3", 2},
                   {"C-3", 2},
                   {"B-2", 2},
                   {"A-2", 6},
                   {"F-2", 2},
                   {"A-2", 2},
                   {"C-3", 6},
                   {"G-2", 2},
                   {"E-2", 4},
                   {"G-2", 2},
                   {"C-3", 4},
                   {"D-3", 2},
                   {"E-3", 2},
                   {"D-3", 8},
                   {"B-2", 4},
                   {"G-2", 4}});

  Pattern theme_b;
  groove(theme_b, true);
  melody(theme_b, {{"E-3", 4}, {"D-3", 2}, {"C-3", 2}, {"B-2", 2}, {"C-3", 2}, {"A-2", 4}, {"F-2", 2},
                   {"A-2", 2}, {"C-3", 4}, {"F-3", 4}, {"E-3", 2}, {"C-3", 2}, {"E-3", 6}, {"G-3", 2},
                   {"E-3", 2}, {"D-3", 2}, {"C-3", 4}, {"B-2", 4}, {"D-3", 4}, {"G-2", 8}});

  Pattern bridge;
  groove(bridge, true);
  melody(bridge, {{"---", 8},
                  {"E-3", 2},
                  {"D-3", 2},
                  {"C-3", 4},
                  {"---", 8},
                  {"A-2", 2},
                  {"C-3", 2},
                  {"F-3", 4},
                  {"---", 8},
                  {"G-3", 2},
                  {"E-3", 2},
                  {"C-3", 4},
                  {"D-3", 4},
                  {"B-2", 4},
                  {"G-2", 4},
                  {"D-3", 4}});

  m.patterns = {intro, theme_a, theme_b, bridge};
  // Indices into m.patterns; theme_a is played twice but stored once.
  m.order = {0, 1, 2, 1, 3};
  return m;
}

}  // namespace modgen
