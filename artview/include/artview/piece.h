// How one file is drawn: which of its bytes are the picture, which dialect
// of the interpreter reads them, how wide its screen is and how its PNG is
// proportioned.
//
// The 1993 interpreter reads every file that shows no sign of later art.
// A file with a SAUCE record, ESC [ ? 33 h / l, a 24-bit ESC [ 0/1;R;G;B t
// or line ends of LF alone (no CR anywhere) is read in the modern dialect,
// as the editors of its time drew it: the SAUCE width as the wrap column
// (1 to 1,024), LF as CR LF where it has no CR, and rows that scroll in
// blank in grey on black. --ansi-sys and --modern choose for every file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "artview/options.h"
#include "artview/sauce.h"

namespace artview {

enum class PieceDialect : std::uint8_t { ansi_sys, modern };

// What a look at the picture's bytes finds.
struct PieceSigns {
  bool ice_sequence = false;  // ESC [ ? 33 h or l
  bool true_colour = false;   // ESC [ 0 or 1 ; R ; G ; B t
  bool has_cr = false;
  bool has_lf = false;
  friend bool operator==(const PieceSigns&, const PieceSigns&) = default;
};

// Looks for the signs a buffer at a time; a sequence may be cut anywhere.
class SignScanner {
 public:
  void feed(std::span<const std::uint8_t> bytes);
  const PieceSigns& signs() const { return signs_; }

 private:
  void sequence_ended(std::uint8_t final_byte);
  PieceSigns signs_;
  bool in_sequence_ = false;
  bool after_esc_ = false;
  std::string text_;  // between ESC [ and the final byte, at most a few bytes kept
};

struct DialectChoice {
  PieceDialect dialect = PieceDialect::ansi_sys;
  std::string reason;  // for --info: why
};
DialectChoice choose_dialect(DialectRule rule, bool has_sauce, const PieceSigns& signs);

struct Piece {
  std::uint64_t art_bytes = 0;  // the bytes the interpreter gets: all before the SAUCE and its comments
  std::optional<Sauce> sauce;
  PieceSigns signs;
  DialectChoice choice;
  int columns = 80;         // the wrap column: the SAUCE width in the modern dialect, else 80
  bool crt_aspect = false;  // rows stretched as a 4:3 monitor showed them (PNG only)
};

// The bytes a file's SAUCE record takes at its end (with the comment block
// where there is one), counted from the file's size.
std::uint64_t art_size(std::uint64_t file_size, const std::optional<Sauce>& sauce);

// Reads what it needs of an open plain file by position (the file offset
// stays); the signs are looked for up to the end-of-file mark or the
// picture's end.
Piece read_piece(int fd, const Options& options);
Piece read_piece(const std::string& host_path, const Options& options);
// The wrap column a SAUCE record asks for in the modern dialect (80 when
// it says nothing usable).
int sauce_columns(const Sauce& sauce);
// The aspect flag of a SAUCE record (the "legacy" aspect: a 4:3 monitor).
bool sauce_wants_crt_aspect(const Sauce& sauce);

// Sets the interpreter and the console for the piece; with `set_width` the
// screen gets the piece's width (blank); end_piece gives the 1993 reader
// and the 80-column screen back.
void begin_piece(const Piece& piece, BlinkRule blink_rule, bool set_width);
void end_piece();

}  // namespace artview
