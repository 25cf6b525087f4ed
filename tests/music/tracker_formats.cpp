/*
 * Assembles three small tracker modules in memory, each a whole file image. Bytes appends the
 * fields in file order, low byte first; where a header needs an offset or length not known yet,
 * zeros hold its place and are overwritten once that section is reached. The wave comes from
 * square() in all three and is stored as the format asks: unsigned, as differences, or signed.
 */
#include "tracker_formats.h"

#include <cstring>
#include <string_view>

namespace music_test {

namespace {

constexpr std::size_t sample_length = 1024;  // bytes, 8-bit
// 1024 / 32 gives 32 whole periods, so the loop over the full sample joins without a break in the
// wave.
constexpr std::size_t square_period = 32;

struct Bytes {
  std::vector<std::uint8_t> b;
  std::size_t size() const { return b.size(); }
  void u8(unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
  void u16(unsigned v) {
    u8(v & 0xFF);
    u8(v >> 8 & 0xFF);
  }
  void u32(std::uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  }
  // Writes exactly n bytes: a shorter text is filled up with zeros, a longer one is cut.
  void text(std::string_view s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void zeros(std::size_t n) { b.insert(b.end(), n, 0); }
  void pad_to(std::size_t n) {
    if (b.size() < n) zeros(n - b.size());
  }
  // Overwrites bytes that exist already; at + 1 must lie within b, as nothing is appended.
  void put16(std::size_t at, unsigned v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
  }
  void put32(std::size_t at, std::uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  }
};

// The square wave as signed 8-bit values.
std::int8_t square(std::size_t i) { return (i % square_period) < square_period / 2 ? 96 : -96; }

}  // namespace

std::vector<std::uint8_t> s3m_module() {
  Bytes m;
  m.text("s3m test", 28);
  m.u8(0x1A);
  m.u8(16);  // type: module
  m.zeros(2);
  m.u16(2);  // orders (one, and the end mark)
  m.u16(1);  // instruments
  m.u16(1);  // patterns
  m.u16(0);  // flags
  m.u16(0x1320);
  m.u16(2);  // unsigned samples
  m.text("SCRM", 4);
  m.u8(64);   // global volume
  m.u8(6);    // speed
  m.u8(125);  // tempo
  m.u8(0xB0);
  m.u8(0);
  m.u8(0);
  m.zeros(8);
  m.u16(0);
  for (int c = 0; c < 32; ++c) m.u8(c < 4 ? static_cast<unsigned>(c) : 255);
  m.u8(0);    // order 0: pattern 0
  m.u8(255);  // the end
  const std::size_t ins_pointer = m.size();
  m.u16(0);
  const std::size_t pat_pointer = m.size();
  m.u16(0);
  // S3M pointers count 16-byte paragraphs, so a section has to start on a multiple of 16. Here 102
  // bytes round up to 112, and the instrument pointer becomes 7.
  m.pad_to((m.size() + 15) / 16 * 16);
  const std::size_t ins_at = m.size();
  m.put16(ins_pointer, static_cast<unsigned>(ins_at / 16));
  m.u8(1);  // a sample
  m.text("square.smp", 12);
  const std::size_t memseg = m.size();
  m.zeros(3);
  m.u32(sample_length);
  m.u32(0);
  m.u32(sample_length);
  m.u8(64);
  m.u8(0);
  m.u8(0);
  m.u8(1);  // looped
  m.u32(8363);
  m.zeros(12);
  m.text("square", 28);
  m.text("SCRS", 4);
  m.pad_to((m.size() + 15) / 16 * 16);
  const std::size_t pat_at = m.size();
  m.put16(pat_pointer, static_cast<unsigned>(pat_at / 16));
  const std::size_t length_at = m.size();
  m.u16(0);
  m.u8(0x20 | 0x40 | 0);  // channel 1: note, instrument, volume
  m.u8(0x40);             // C-4
  m.u8(1);
  m.u8(64);
  // A zero ends a row: the first closes row 0 after its note, the other 63 are empty rows.
  for (int row = 0; row < 64; ++row) m.u8(0);
  // The length counts its own two bytes: 2 + 4 + 64 = 70.
  m.put16(length_at, static_cast<unsigned>(m.size() - length_at));
  m.pad_to((m.size() + 15) / 16 * 16);
  const std::size_t data_at = m.size();
  const std::size_t para = data_at / 16;
  // This pointer has three bytes, the highest first and then the low 16 bits in the usual order.
  // The data starts at 272, which is paragraph 17, stored as 00 11 00.
  m.b[memseg] = static_cast<std::uint8_t>(para >> 16);
  m.put16(memseg + 1, static_cast<unsigned>(para & 0xFFFF));
  // Agrees with the unsigned setting in the header: 96 becomes 224 and -96 becomes 32.
  for (std::size_t i = 0; i < sample_length; ++i) m.u8(static_cast<unsigned>(square(i) + 128));
  return m.b;
}

std::vector<std::uint8_t> xm_module() {
  Bytes m;
  m.text("Extended Module: ", 17);
  m.text("xm test", 20);
  m.u8(0x1A);
  m.text("quorvane tests", 20);
  m.u16(0x0104);
  // This field's own 4 bytes, eight 16-bit values and the order table: 4 + 16 + 256 = 276.
  m.u32(276);  // header size from here
  m.u16(1);    // song length
  m.u16(0);    // restart
  m.u16(4);    // channels
  m.u16(1);    // patterns
  m.u16(1);    // instruments
  m.u16(1);    // linear frequencies
  m.u16(6);
  m.u16(125);
  m.zeros(256);  // the order table: pattern 0
  // The pattern: 64 rows of 4 channels, 5 bytes a note, unpacked.
  m.u32(9);
  m.u8(0);
  m.u16(64);
  m.u16(64 * 4 * 5);
  for (int row = 0; row < 64; ++row) {
    for (int ch = 0; ch < 4; ++ch) {
      const bool note = row == 0 && ch == 0;
      // A first byte with its top bit clear marks a note written in full, which holds for both 49
      // and 0.
      m.u8(note ? 49 : 0);  // C-4
      m.u8(note ? 1 : 0);
      m.u8(note ? 0x50 : 0);  // volume 64
      m.u8(0);
      m.u8(0);
    }
  }
  // The instrument, then its sample header and data.
  const std::size_t ins_at = m.size();
  m.u32(263);
  m.text("square", 22);
  m.u8(0);
  m.u16(1);
  m.u32(40);
  m.zeros(96);  // every note plays sample 0
  m.zeros(48 + 48);
  m.zeros(2 + 6 + 2 + 4);
  m.u16(0);  // fadeout
  // The fields so far take 241 bytes; the sample header has to begin at the 263 stated above.
  m.pad_to(ins_at + 263);
  m.u32(sample_length);
  m.u32(0);
  m.u32(sample_length);
  m.u8(64);
  m.u8(0);
  m.u8(1);  // forward loop, 8-bit
  m.u8(128);
  m.u8(0);
  m.u8(0);
  m.text("square", 22);
  std::int8_t previous = 0;
  for (std::size_t i = 0; i < sample_length; ++i) {
    const std::int8_t s = square(i);
    // XM stores differences modulo 256. At the first fall -96 - 96 = -192 is stored as 64, and 96
    // + 64 = 160 reads back as -96.
    m.u8(static_cast<std::uint8_t>(s - previous));
    previous = s;
  }
  return m.b;
}

std::vector<std::uint8_t> it_module() {
  Bytes m;
  m.text("IMPM", 4);
  m.text("it test", 26);
  m.u16(0x1004);
  m.u16(2);  // orders
  m.u16(0);  // instruments: sample mode
  m.u16(1);  // samples
  m.u16(1);  // patterns
  m.u16(0x0214);
  m.u16(0x0200);
  m.u16(1);  // stereo
  m.u16(0);
  m.u8(128);  // global volume
  m.u8(48);
  m.u8(6);
  m.u8(125);
  m.u8(128);
  m.u8(0);
  m.u16(0);
  m.u32(0);
  m.u32(0);
  for (int c = 0; c < 64; ++c) m.u8(32);
  for (int c = 0; c < 64; ++c) m.u8(64);
  m.u8(0);
  m.u8(255);
  const std::size_t sample_pointer = m.size();
  m.u32(0);
  const std::size_t pattern_pointer = m.size();
  m.u32(0);
  const std::size_t sample_at = m.size();
  // IT pointers are plain byte offsets, so the sections need no padding; this one is 202.
  m.put32(sample_pointer, static_cast<std::uint32_t>(sample_at));
  m.text("IMPS", 4);
  m.text("square.smp", 12);
  m.u8(0);
  m.u8(64);           // global volume
  m.u8(0x01 | 0x10);  // a sample, looped
  m.u8(64);
  m.text("square", 26);
  m.u8(1);  // signed
  m.u8(32);
  m.u32(sample_length);
  m.u32(0);
  m.u32(sample_length);
  m.u32(8363);
  m.u32(0);
  m.u32(0);
  const std::size_t data_pointer = m.size();
  m.u32(0);
  m.zeros(4);
  const std::size_t pattern_at = m.size();
  m.put32(pattern_pointer, static_cast<std::uint32_t>(pattern_at));
  const std::size_t length_at = m.size();
  m.u16(0);
  m.u16(64);
  m.zeros(4);
  const std::size_t packed_at = m.size();
  m.u8(0x81);  // channel 1, a mask follows
  m.u8(0x03);  // note and sample
  m.u8(60);    // C-5
  m.u8(1);
  for (int row = 0; row < 64; ++row) m.u8(0);
  // Unlike in S3M, the length leaves out the pattern's eight header bytes: 4 + 64 = 68.
  m.put16(length_at, static_cast<unsigned>(m.size() - packed_at));
  m.put32(data_pointer, static_cast<std::uint32_t>(m.size()));
  for (std::size_t i = 0; i < sample_length; ++i) m.u8(static_cast<std::uint8_t>(square(i)));
  return m.b;
}

}  // namespace music_test
