/*
 * Settles which format a picture is in, cuts the SAUCE data off its end and hands the bytes to the
 * matching loader. A SAUCE record that names one of the loader formats outranks the file's
 * extension, and a name that matches nothing counts as ANSI. These steps do not call one another:
 * it is for the caller to pass the chosen format and the bytes to load_picture, which returns a
 * picture or a reason.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "artview/formats/picture.h"

namespace artview::formats {

namespace {

// Only the last path component counts: "a.b/readme" gives an empty string, "pics/ART.XB" gives
// "xb". The cast to unsigned char is needed because std::tolower is undefined for most negative
// values.
std::string lower_extension(std::string_view name) {
  const auto slash = name.find_last_of('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

constexpr std::array<std::pair<std::string_view, Format>, 8> extension_formats{{
    {"bin", Format::bin},
    {"xb", Format::xbin},
    {"xbin", Format::xbin},
    {"adf", Format::artworx},
    {"idf", Format::icedraw},
    {"tnd", Format::tundra},
    {"pcb", Format::pcboard},
    {"avt", Format::avatar},
}};

// The groups' own extensions for their ANSIs, all drawn with iCE colours
// (bright backgrounds): the one place that lists them.
constexpr std::array<std::string_view, 5> group_extensions{"ice", "cia", "drk", "tri", "tas"};

}  // namespace

std::span<const std::uint8_t> without_sauce(std::span<const std::uint8_t> file) {
  constexpr std::size_t record = 128;
  if (file.size() < record) return file;
  const auto tail = file.subspan(file.size() - record);
  constexpr std::string_view id = "SAUCE";
  if (!std::equal(id.begin(), id.end(), tail.begin())) return file;
  std::size_t end = file.size() - record;
  // Byte 104 counts the 64-byte comment lines: two make a block of 5 + 128 = 133 bytes just before
  // the record. If no COMNT is found there, only the record is cut.
  const std::size_t comments = tail[104];
  const std::size_t block = 5 + comments * 64;
  constexpr std::string_view comnt = "COMNT";
  if (comments > 0 && end >= block &&
      std::equal(comnt.begin(), comnt.end(), file.begin() + static_cast<std::ptrdiff_t>(end - block))) {
    end -= block;
  }
  // One end-of-file mark at most is removed; an earlier one stays part of the picture.
  if (end > 0 && file[end - 1] == 0x1A) --end;
  return file.first(end);
}

Format choose_format(std::string_view file_name, const std::optional<SauceHints>& sauce) {
  if (sauce) {
    if (sauce->data_type == 5) return Format::bin;
    if (sauce->data_type == 6) return Format::xbin;
    if (sauce->data_type == 1) {
      switch (sauce->file_type) {
        case 4: return Format::pcboard;
        case 5: return Format::avatar;
        case 8: return Format::tundra;
        default: break;  // ASCII, ANSi and the rest: the extension may know better
      }
    }
  }
  // ArtWorx and iCE Draw have no SAUCE case above, so they are recognised by extension alone.
  const std::string ext = lower_extension(file_name);
  for (const auto& [name, format] : extension_formats) {
    if (ext == name) return format;
  }
  return Format::ansi;
}

bool group_extension_wants_ice(std::string_view file_name) {
  const std::string ext = lower_extension(file_name);
  return std::find(group_extensions.begin(), group_extensions.end(), ext) != group_extensions.end();
}

std::string_view format_name(Format format) {
  switch (format) {
    case Format::ansi: return "ANSI";
    case Format::bin: return "BIN";
    case Format::xbin: return "XBin";
    case Format::artworx: return "ArtWorx ADF";
    case Format::icedraw: return "iCE Draw IDF";
    case Format::tundra: return "TundraDraw";
    case Format::pcboard: return "PCBoard";
    case Format::avatar: return "Avatar/0";
  }
  return "ANSI";
}

Loaded load_picture(Format format, std::span<const std::uint8_t> data,
                    const std::optional<SauceHints>& sauce) {
  switch (format) {
    case Format::bin: return load_bin(data, sauce);
    case Format::xbin: return load_xbin(data);
    case Format::artworx: return load_artworx(data);
    case Format::icedraw: return load_icedraw(data);
    case Format::tundra: return load_tundra(data);
    case Format::pcboard: return load_pcboard(data);
    case Format::avatar: return load_avatar(data);
    case Format::ansi: break;
  }
  // Asking for ANSI ends here, with a refusal like that of a loader.
  return {std::nullopt, "ANSI is read by the interpreter"};
}

}  // namespace artview::formats
