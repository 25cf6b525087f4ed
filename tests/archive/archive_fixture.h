// Shared pieces of the archive and interpreter tests: a fresh directory to
// run in with a clean environment, archives made on the spot, and small
// programs that record how they were started.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip_source.h"
#include "artview/ansi/interpreter.h"
#include "artview/archive.h"
#include "artview/viewer.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/program.h"
#include "support/scratch_dir.h"

namespace archive_test {

namespace fs = std::filesystem;

inline void write_file(const fs::path& p, std::string_view bytes, bool executable = false) {
  {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (executable) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

inline std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every name in a directory, sorted.
inline std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

struct Member {
  std::string name;
  std::string data;
  bool deflate = false;
};

// An archive written by libzip: stored or deflated members, names as given.
inline void make_zip(const fs::path& p, const std::vector<Member>& members) {
  int err = 0;
  zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr) << err;
  for (const auto& m : members) {
    zip_source_t* src = zip_source_buffer(z, m.data.data(), m.data.size(), 0);
    ASSERT_NE(src, nullptr);
    const zip_int64_t index = zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_CP437);
    ASSERT_GE(index, 0) << zip_strerror(z);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(index), m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                             9);
    zip_file_set_mtime(z, static_cast<zip_uint64_t>(index), 757080000, 0);  // 28 Dec 1993
  }
  ASSERT_EQ(zip_close(z), 0);
}

// Rewrites the method field of every local and central header, as an
// archive packed by an old PKZIP (shrink, reduce, implode) would have it.
inline void set_method(const fs::path& p, std::uint16_t method) {
  std::string bytes = *read_file(p);
  for (std::size_t i = 0; i + 12 <= bytes.size(); ++i) {
    if (bytes.compare(i, 4, "PK\x03\x04") == 0) {
      bytes[i + 8] = static_cast<char>(method & 0xFF);
      bytes[i + 9] = static_cast<char>(method >> 8);
    } else if (bytes.compare(i, 4, "PK\x01\x02") == 0) {
      bytes[i + 10] = static_cast<char>(method & 0xFF);
      bytes[i + 11] = static_cast<char>(method >> 8);
    }
  }
  write_file(p, bytes);
}

inline std::uint32_t crc32_of(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : data) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Every byte value, then a run longer than any buffer the interpreter uses.
inline std::string awkward_bytes(std::size_t size) {
  std::string s;
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  while (s.size() < size) s.push_back(static_cast<char>((s.size() * 7 + s.size() / 300) & 0xFF));
  return s;
}

// A script that appends one line per start to `log`: each argument in
// brackets.
inline std::string recorder_script(const fs::path& log) {
  return "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >>'" + log.string() +
         "'\nprintf '\\n' >>'" + log.string() + "'\n";
}

inline std::vector<std::string> log_lines(const fs::path& log) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(log).value_or(""));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs each test in a fresh directory with COMSPEC unset and PATH limited
// to a folder of the test's own (plus the system's for /bin/sh scripts),
// on a fresh headless console with the viewer's record emptied.
class InScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    old_path = path ? path : "";
    const char* comspec = std::getenv("COMSPEC");
    old_comspec = comspec ? std::optional<std::string>(comspec) : std::nullopt;
    unsetenv("COMSPEC");
    scratch.emplace("archive_test");
    base = scratch->path();
    dir = base / "gallery";
    bin = base / "bin";
    fs::create_directories(dir);
    fs::create_directories(bin);
    setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    fs::current_path(dir);
    // PKUNZIP run on its own reads archives in this process; the viewer
    // (run_artview) asks the helper.
    archive::set_zip_opener(archive::open_local_zip);
    console::start_console(hb);
    ansi::start_ansi_engine();
    artview::viewer = artview::ViewerState{};
  }
  void TearDown() override {
    artview::remove_archive_scratch_dir();
    scratch.reset();
    setenv("PATH", old_path.c_str(), 1);
    if (old_comspec) setenv("COMSPEC", old_comspec->c_str(), 1);
  }

  // COMSPEC set to a script that records its arguments.
  fs::path use_recording_comspec() {
    const fs::path script = base / "comspec.sh";
    write_file(script, recorder_script(comspec_log()), true);
    setenv("COMSPEC", script.c_str(), 1);
    return script;
  }
  fs::path comspec_log() const { return base / "comspec.log"; }

  std::string row(int y) const { return console::row_text(console::text_console, y); }
  std::string screen() const { return console::screen_text(console::text_console); }

  console::HeadlessBackend hb;
  std::optional<test_support::ScratchDir> scratch;
  fs::path base, dir, bin;
  std::string old_path;
  std::optional<std::string> old_comspec;
};

}  // namespace archive_test
