// Whole archives through the built-in PKUNZIP: listed, then every member
// unpacked into a folder of a private temporary directory. Byte 0 picks
// the kind: the input as an archive as it stands, or an archive made here
// from the input (up to three members, each packed with a method the
// input picks by one of the test encoders) with one byte flipped. Nothing
// may appear in the temporary directory but the archive and the folder,
// nothing in the folder but plain files, none larger than the limit.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/zip_source.h"
#include "artview/ansi/interpreter.h"
#include "console/console.h"
#include "console/headless.h"
#include "dos/command_line.h"
#include "dos/pkunzip_zip.h"
#include "support/old_zip_encoders.h"

namespace {

namespace fs = std::filesystem;

fs::path work;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  archive::set_zip_opener(archive::open_local_zip);
  std::string dir = (fs::temp_directory_path() / "fuzz-zip-XXXXXX").string();
  if (!mkdtemp(dir.data())) std::abort();
  work = dir;
  fs::current_path(work);
  static console::HeadlessBackend backend;
  // A listing longer than the screen waits at "-- More --": a key goes on.
  backend.on_wait = [](console::HeadlessBackend& b) { b.press(console::Key{' ', 0}); };
  console::start_console(backend);
  ansi::start_ansi_engine();
  unsetenv("COMSPEC");
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(work, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string zip = (data[0] & 1) ? old_zip::archive_from_fuzz_input(body, data[0], "../") : body;
  std::ofstream(work / "F.ZIP", std::ios::binary | std::ios::trunc) << zip;
  fs::create_directory(work / "OUT");

  console::clear_window();
  artview::run_through_shell("Pkunzip -v F.ZIP");
  artview::command::forget_unpack_outcome();
  artview::run_through_shell("Pkunzip -o F.ZIP OUT/ > Nul");
  if (!artview::command::last_unpack_outcome()) std::abort();

  for (const auto& e : fs::directory_iterator(work)) {
    const std::string name = e.path().filename().string();
    if (name != "F.ZIP" && name != "OUT") std::abort();
  }
  for (const auto& e : fs::directory_iterator(work / "OUT")) {
    struct stat st {};
    if (lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
    if (static_cast<std::uint64_t>(st.st_size) > artview::command::largest_member_size) std::abort();
    fs::remove(e.path());
  }
  return 0;
}
