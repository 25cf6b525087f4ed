// The records and the choice of reader that need no ZIP library.
#include <cstdio>
#include <string_view>

#include "archive/zip_member.h"
#include "archive/zip_source.h"

namespace archive {

namespace {

// The compression methods of the ZIP format as listings name them.
struct MethodName {
  std::uint16_t method;
  std::string_view name;
};
constexpr MethodName method_names[] = {
    {0, "Stored"},   {1, "Shrunk"},    {2, "Reduced1"},  {3, "Reduced2"}, {4, "Reduced3"},  {5, "Reduced4"},
    {6, "Imploded"}, {7, "Tokenizd"},  {8, "Deflated"},  {9, "Deflat64"}, {10, "DCLImplo"}, {12, "BZip2"},
    {14, "LZMA"},    {16, "IBMCMPSC"}, {18, "IBMTerse"}, {19, "IBMLZ77"}, {20, "Zstd"},     {93, "Zstd"},
    {94, "MP3"},     {95, "XZ"},       {96, "JPEG"},     {97, "WavPack"}, {98, "PPMd"},     {99, "AES"},
};

ZipOpener opener = nullptr;

}  // namespace

std::string method_name(std::uint16_t method) {
  for (const auto& m : method_names) {
    if (m.method == method) return std::string(m.name);
  }
  char unknown[16];
  std::snprintf(unknown, sizeof unknown, "Unk:%03u", static_cast<unsigned>(method));
  return unknown;
}

void set_zip_opener(ZipOpener o) { opener = o; }

std::unique_ptr<ZipSource> open_zip_source(const std::string& host_path, ZipOpenError& error) {
  if (opener == nullptr) {
    error = ZipOpenError::cannot_read;
    return nullptr;
  }
  return opener(host_path, error);
}

}  // namespace archive
