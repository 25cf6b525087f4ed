/*
 * Reads ZIP archives by putting each question to a helper process started for it alone.
 * open_zip_in_helper opens the file, asks for the listing and, if parse_listing accepts it, hands
 * descriptor and listing to a HelperZip. That object answers look-ups from the listing; checking,
 * unpacking and reading a tail go through ask_helper again. The encode and parse functions are
 * pairs that must name the same fields in the same order and widths, since the bytes carry no
 * tags.
 */
#include "music/zip_job.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>

#include "music/player_process.h"
#include "music/player_protocol.h"

namespace minimod {

namespace {

using Clock = std::chrono::steady_clock;

// The listing of the largest directory the limit allows, or a 64 MiB
// member decoded, takes seconds; a helper slower than this is hanging.
constexpr auto zip_timeout = std::chrono::seconds(60);

constexpr std::uint8_t bit_encrypted = 1, bit_sizes_known = 2, bit_utf8 = 4, bit_mtime = 8, bit_read = 16;

// Lowest byte first, as Reader::get expects. A value too large for the given number of bytes loses
// its high ones without notice.
void put(std::string& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// The length has two bytes, so text beyond 65535 bytes is cut there; length and text are cut
// alike, which keeps the fields after it in step.
void put_text(std::string& b, std::string_view t) {
  const std::size_t n = std::min<std::size_t>(t.size(), 0xFFFF);
  put(b, n, 2);
  b.append(t.substr(0, n));
}

// Reads the fields of an answer in turn; once anything runs past the end,
// every later read fails too.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  bool ok = true;

  std::uint64_t get(int n) {
    // at never passes bytes.size(), so the subtraction cannot wrap. With 10 bytes and at 8, get(4)
    // finds 2 left, clears ok and gives 0; callers may read on and test ok once at the end.
    if (!ok || bytes.size() - at < static_cast<std::size_t>(n)) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
      v |= std::uint64_t{static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)])} << (8 * i);
    at += static_cast<std::size_t>(n);
    return v;
  }
  std::string text(std::size_t n) {
    if (!ok || bytes.size() - at < n) {
      ok = false;
      return {};
    }
    std::string t(bytes.substr(at, n));
    at += n;
    return t;
  }
};

// The helper reads the members' DOS times as UTC; they are times of the
// viewer's zone, as libzip gives them in the viewer's own process.
std::int64_t local_time(std::int64_t utc) {
  // Splits the time into calendar fields as UTC and has mktime read the same fields as local time.
  // In a zone one hour ahead of UTC, a member listed as 12:00 UTC becomes 11:00 UTC, which shows
  // there as 12:00.
  const auto t = static_cast<std::time_t>(utc);
  std::tm fields{};
  if (gmtime_r(&t, &fields) == nullptr) return utc;
  // Lets mktime work out whether summer time applied on that date; the 0 left by gmtime_r would
  // claim that it did not.
  fields.tm_isdst = -1;
  const std::time_t local = std::mktime(&fields);
  return local == static_cast<std::time_t>(-1) ? utc : local;
}

// One question to a helper of its own, with the archive (and an output)
// as its descriptors; the answer's bytes, or nothing when the helper could
// not be started, went away or sent more than the limit.
std::optional<std::string> ask_helper(int archive_fd, int output_fd, ZipQuestion q, std::uint64_t index,
                                      std::uint64_t largest, std::uint32_t tail) {
  // become_helper places these in order after the socket on 3: the archive on 4 and the output, if
  // there is one, on 5.
  const int fds[] = {archive_fd, output_fd};
  std::optional<PlayerProcess> helper =
      start_player_process(std::span<const int>(fds, output_fd >= 0 ? 2 : 1));
  if (!helper) return std::nullopt;
  std::string payload;
  // These fields come to 1 + 8 + 8 + 4 = 21 bytes. decode_request accepts a zip request only if
  // its length equals zip_request_payload, so a change here must change that constant too.
  put(payload, static_cast<std::uint8_t>(q), 1);
  put(payload, index, 8);
  put(payload, largest, 8);
  put(payload, tail, 4);
  PlayerRequest r;
  r.op = PlayerOp::zip;
  r.module_bytes = static_cast<std::uint32_t>(payload.size());
  // One deadline for the request, the length and the answer together, not a fresh 60 seconds for
  // each step.
  const Deadline deadline = Clock::now() + zip_timeout;
  std::optional<std::string> answer;
  std::uint8_t head[4];
  if (send_request(*helper, r,
                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(payload.data()),
                                                 payload.size()),
                   deadline) &&
      receive_bytes(helper->fd, head, sizeof head, deadline)) {
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= static_cast<std::uint32_t>(head[i]) << (8 * i);
    // The length is the helper's word, so it is checked before that much memory is set aside.
    if (length <= zip_answer_limit) {
      std::string bytes(length, '\0');
      if (receive_bytes(helper->fd, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), deadline))
        answer = std::move(bytes);
    }
  }
  // Reached on success and failure alike once a helper has started; it closes the socket and reaps
  // the process.
  end_player_process(*helper);
  return answer;
}

// What a helper that went away (or never came) leaves: a damaged member.
archive::MemberDecoding helper_lost() { return {archive::MemberFailure::damaged, ""}; }

// Owns the archive's descriptor from construction on and closes it at the end. Copying is ruled
// out because two objects would close the same descriptor.
class HelperZip final : public archive::ZipSource {
 public:
  HelperZip(int fd, ZipListing l) : fd_(fd), entries_(l.entries), members_(std::move(l.members)) {}
  ~HelperZip() override { ::close(fd_); }
  HelperZip(const HelperZip&) = delete;
  HelperZip& operator=(const HelperZip&) = delete;

  std::uint64_t entry_count() const override { return entries_; }
  // In the order of their indexes; an entry the directory could not
  // describe is not there.
  std::optional<archive::ZipMember> member(std::uint64_t index) const override {
    // The binary search relies on the strictly rising indexes parse_listing insists on. With
    // members 0, 2 and 5, a search for 3 stops at 5, and the comparison below turns that into
    // nothing.
    const auto at =
        std::lower_bound(members_.begin(), members_.end(), index,
                         [](const ListedMember& m, std::uint64_t i) { return m.member.index < i; });
    if (at == members_.end() || at->member.index != index) return std::nullopt;
    return at->member;
  }
  bool method_supported(std::uint16_t method) const override {
    // Judged by the listed members alone: a method that none of them uses counts as unsupported.
    return std::any_of(members_.begin(), members_.end(), [method](const ListedMember& m) {
      return m.member.method == method && m.method_read;
    });
  }
  archive::MemberFailure check_member(const archive::ZipMember& m) override {
    return ask(ZipQuestion::check, m, -1, 0, 0).decoding.failure;
  }
  archive::MemberDecoding unpack_member(const archive::ZipMember& m, int out_fd) override {
    return ask(ZipQuestion::unpack, m, out_fd, 0, 0).decoding;
  }
  archive::MemberDecoding member_tail(const archive::ZipMember& m, std::uint64_t largest, std::size_t tail,
                                      std::vector<std::uint8_t>& last) override {
    // Asking for at most half of zip_answer_limit leaves the other half for the remaining fields
    // of the answer.
    ZipAnswer a = ask(ZipQuestion::tail, m, -1, largest,
                      static_cast<std::uint32_t>(std::min<std::size_t>(tail, zip_answer_limit / 2)));
    // A tail longer than the caller asked for is dropped whole, and last is emptied; the decoding
    // result is still returned.
    last = a.tail.size() <= tail ? std::move(a.tail) : std::vector<std::uint8_t>{};
    return a.decoding;
  }

 private:
  ZipAnswer ask(ZipQuestion q, const archive::ZipMember& m, int out_fd, std::uint64_t largest,
                std::uint32_t tail) {
    // Of the member only its index goes to the helper. No answer and an answer that does not parse
    // end alike, as a damaged member.
    const auto bytes = ask_helper(fd_, out_fd, q, m.index, largest, tail);
    const auto a = bytes ? parse_answer(*bytes) : std::nullopt;
    return a ? *a : ZipAnswer{helper_lost(), {}};
  }

  int fd_;
  std::uint64_t entries_;
  std::vector<ListedMember> members_;
};

}  // namespace

// The head takes 1 + 8 + 4 = 13 bytes, and each member 43 more plus its two names.
std::string encode_listing(const ZipListing& l) {
  std::string b;
  put(b, static_cast<std::uint8_t>(l.error), 1);
  put(b, l.entries, 8);
  put(b, l.members.size(), 4);
  for (const auto& [m, read] : l.members) {
    put(b, m.index, 8);
    put(b, m.size, 8);
    put(b, m.compressed_size, 8);
    put(b, m.crc, 4);
    put(b, m.method, 2);
    // The bits tell an absent value from an empty one: a time of 0 and no time are both written as
    // 0 below, and only bit_mtime separates them.
    put(b,
        (m.encrypted ? bit_encrypted : 0) | (m.sizes_known ? bit_sizes_known : 0) |
            (m.utf8_name ? bit_utf8 : 0) | (m.mtime ? bit_mtime : 0) | (read ? bit_read : 0),
        1);
    put(b, static_cast<std::uint64_t>(m.mtime.value_or(0)), 8);
    put_text(b, m.raw_name);
    put_text(b, m.utf8_name.value_or(""));
  }
  return b;
}

std::optional<ZipListing> parse_listing(std::string_view bytes) {
  Reader r{bytes};
  ZipListing l;
  const auto error = r.get(1);
  // Also lets through the 0 that a failed read gives, so an empty answer gets past here and is
  // refused by the test of r.ok below.
  if (error > static_cast<std::uint8_t>(archive::ZipOpenError::not_a_zip)) return std::nullopt;
  l.error = static_cast<archive::ZipOpenError>(error);
  l.entries = r.get(8);
  const std::uint64_t count = r.get(4);
  // Fewer members than entries is normal, since entries the directory could not describe are left
  // out; more is refused.
  if (!r.ok || count > zip_member_limit || count > l.entries) return std::nullopt;
  if (l.error != archive::ZipOpenError::none && count != 0) return std::nullopt;
  for (std::uint64_t i = 0; i < count && r.ok; ++i) {
    ListedMember lm;
    archive::ZipMember& m = lm.member;
    m.index = r.get(8);
    m.size = r.get(8);
    m.compressed_size = r.get(8);
    m.crc = static_cast<std::uint32_t>(r.get(4));
    m.method = static_cast<std::uint16_t>(r.get(2));
    const auto bits = static_cast<std::uint8_t>(r.get(1));
    const auto mtime = static_cast<std::int64_t>(r.get(8));
    m.raw_name = r.text(static_cast<std::size_t>(r.get(2)));
    std::string utf8 = r.text(static_cast<std::size_t>(r.get(2)));
    // Nothing in a field its bit says is not there, and no bit unknown.
    if ((bits & ~(bit_encrypted | bit_sizes_known | bit_utf8 | bit_mtime | bit_read)) != 0 ||
        ((bits & bit_utf8) == 0 && !utf8.empty()) || ((bits & bit_mtime) == 0 && mtime != 0))
      r.ok = false;
    m.encrypted = (bits & bit_encrypted) != 0;
    m.sizes_known = (bits & bit_sizes_known) != 0;
    if ((bits & bit_utf8) != 0) m.utf8_name = std::move(utf8);
    if ((bits & bit_mtime) != 0) m.mtime = local_time(mtime);
    lm.method_read = (bits & bit_read) != 0;
    // Each index once, in order, below the count of entries.
    if (m.index >= l.entries || (!l.members.empty() && m.index <= l.members.back().member.index))
      r.ok = false;
    // A member that failed a check is still added, but ok is then false, so the loop stops and the
    // whole listing is dropped.
    l.members.push_back(std::move(lm));
  }
  // Bytes left over after the last member also refuse the listing.
  if (!r.ok || r.at != bytes.size()) return std::nullopt;
  return l;
}

std::string encode_answer(const ZipAnswer& a) {
  std::string b;
  put(b, static_cast<std::uint8_t>(a.decoding.failure), 1);
  put_text(b, a.decoding.detail);
  put(b, a.tail.size(), 4);
  b.append(a.tail.begin(), a.tail.end());
  return b;
}

std::optional<ZipAnswer> parse_answer(std::string_view bytes) {
  Reader r{bytes};
  ZipAnswer a;
  const auto failure = r.get(1);
  if (failure > static_cast<std::uint8_t>(archive::MemberFailure::sink_failed)) return std::nullopt;
  a.decoding.failure = static_cast<archive::MemberFailure>(failure);
  a.decoding.detail = r.text(static_cast<std::size_t>(r.get(2)));
  // Reader::text compares the length with what is left before it copies, so an overstated one
  // fails without allocating.
  const std::string tail = r.text(static_cast<std::size_t>(r.get(4)));
  if (!r.ok || r.at != bytes.size()) return std::nullopt;
  a.tail.assign(tail.begin(), tail.end());
  return a;
}

std::unique_ptr<archive::ZipSource> open_zip_in_helper(const std::string& host_path,
                                                       archive::ZipOpenError& error) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = archive::ZipOpenError::cannot_read;
    return nullptr;
  }
  const auto bytes = ask_helper(fd, -1, ZipQuestion::list, 0, 0, 0);
  auto listing = bytes ? parse_listing(*bytes) : std::nullopt;
  if (!listing || listing->error != archive::ZipOpenError::none) {
    ::close(fd);
    // A helper that could not start, went away or sent a bad listing is reported as not_a_zip, the
    // same as a file that is no archive.
    error = listing ? listing->error : archive::ZipOpenError::not_a_zip;
    return nullptr;
  }
  error = archive::ZipOpenError::none;
  return std::make_unique<HelperZip>(fd, *std::move(listing));
}

}  // namespace minimod
