/*
 * Packs requests to the player helper and its reports into fixed-size byte arrays and unpacks them
 * again, lowest byte first on any machine. Encoding and decoding share one set of offsets and flag
 * bits, so a field moved there moves for both. The encoders write what they are given; the
 * decoders check ranges and return nothing for values that fail. send_request and read_report
 * carry the arrays over the socket.
 */
#include "music/player_protocol.h"

#include "music/minimod.h"

namespace minimod {

namespace {

// T comes from the field's declared type and sets how many bytes are written, so widening a field
// in its struct also needs new offsets and a matching get. A negative value is sign-extended, then
// cut to its width: -2 in 16 bits becomes FE FF.
template <typename T>
void put(std::uint8_t* at, T value) {
  const auto v = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

template <typename T>
T get(const std::uint8_t* at) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return static_cast<T>(v);
}

// Where each field sits in a request.
constexpr std::size_t at_op = 0, at_flags = 1, at_device = 2, at_rate = 4, at_module_bytes = 6,
                      at_volumes = 10, at_tone_hz = 14, at_tone_ns = 16;
// ... and in a report.
constexpr std::size_t at_status = 0, at_report_flags = 2, at_out_rate = 4, at_out_channels = 8,
                      at_frames = 12, at_frames_out = 20, at_volumes_from = 28, at_volumes_in_effect = 36;

constexpr std::uint8_t flag_slides_out = 1, flag_repeat = 2, flag_mod_name = 4;
constexpr std::uint8_t flag_device_open = 1, flag_silent = 2, flag_fell_back = 4;

}  // namespace

// v1 lands in the lowest byte and v4 in the highest: 64, 32, 0 and -1 give 0xFF002040. Without the
// mask a negative volume would set bits in its neighbours' bytes.
std::uint32_t pack_volumes(std::int16_t v1, std::int16_t v2, std::int16_t v3, std::int16_t v4) {
  const auto low = [](std::int16_t v) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(v) & 0xFF);
  };
  return low(v1) | low(v2) << 8 | low(v3) << 16 | low(v4) << 24;
}

RequestBytes encode_request(const PlayerRequest& r) {
  RequestBytes b{};
  b[at_op] = static_cast<std::uint8_t>(r.op);
  b[at_flags] = static_cast<std::uint8_t>((r.leave_out_slides ? flag_slides_out : 0) |
                                          (r.repeat ? flag_repeat : 0) | (r.mod_name ? flag_mod_name : 0));
  put(&b[at_device], r.device);
  put(&b[at_rate], r.rate);
  put(&b[at_module_bytes], r.module_bytes);
  put(&b[at_volumes], r.volumes);
  put(&b[at_tone_hz], r.tone_hz);
  put(&b[at_tone_ns], r.tone_ns);
  return b;
}

std::optional<PlayerRequest> decode_request(const RequestBytes& b) {
  PlayerRequest r;
  const std::uint8_t op = b[at_op];
  // Compared as a number before the cast to the enum. An operation added after zip is refused
  // until this upper bound moves.
  if (op < static_cast<std::uint8_t>(PlayerOp::play) || op > static_cast<std::uint8_t>(PlayerOp::zip))
    return std::nullopt;
  r.op = static_cast<PlayerOp>(op);
  r.leave_out_slides = (b[at_flags] & flag_slides_out) != 0;
  r.repeat = (b[at_flags] & flag_repeat) != 0;
  r.mod_name = (b[at_flags] & flag_mod_name) != 0;
  r.device = get<std::int16_t>(&b[at_device]);
  r.rate = get<std::int16_t>(&b[at_rate]);
  r.module_bytes = get<std::uint32_t>(&b[at_module_bytes]);
  r.volumes = get<std::uint32_t>(&b[at_volumes]);
  r.tone_hz = get<std::uint16_t>(&b[at_tone_hz]);
  r.tone_ns = get<std::uint64_t>(&b[at_tone_ns]);
  if ((r.op == PlayerOp::play || r.op == PlayerOp::render) && r.module_bytes > module_size_limit)
    return std::nullopt;
  // At least one byte must follow the picture_target_size bytes, so a length of exactly that size
  // is refused.
  if (r.op == PlayerOp::picture &&
      (r.module_bytes <= picture_target_size || r.module_bytes > picture_target_size + picture_path_limit))
    return std::nullopt;
  if (r.op == PlayerOp::zip && r.module_bytes != zip_request_payload) return std::nullopt;
  return r;
}

ReportBytes encode_report(const PlayerReport& r) {
  ReportBytes b{};
  put(&b[at_status], r.status);
  b[at_report_flags] =
      static_cast<std::uint8_t>((r.device_open ? flag_device_open : 0) | (r.silent_driver ? flag_silent : 0) |
                                (r.fell_back ? flag_fell_back : 0));
  put(&b[at_out_rate], r.output_rate_hz);
  put(&b[at_out_channels], r.output_channels);
  put(&b[at_frames], r.frames_mixed);
  put(&b[at_frames_out], r.frames_out);
  put(&b[at_volumes_from], r.volumes_from_frame);
  put(&b[at_volumes_in_effect], r.volumes_in_effect);
  return b;
}

std::optional<PlayerReport> decode_report(const ReportBytes& b) {
  PlayerReport r;
  r.status = get<std::int16_t>(&b[at_status]);
  r.device_open = (b[at_report_flags] & flag_device_open) != 0;
  r.silent_driver = (b[at_report_flags] & flag_silent) != 0;
  r.fell_back = (b[at_report_flags] & flag_fell_back) != 0;
  r.output_rate_hz = get<std::int32_t>(&b[at_out_rate]);
  r.output_channels = get<std::int32_t>(&b[at_out_channels]);
  r.frames_mixed = get<std::uint64_t>(&b[at_frames]);
  r.frames_out = get<std::uint64_t>(&b[at_frames_out]);
  r.volumes_from_frame = get<std::uint64_t>(&b[at_volumes_from]);
  r.volumes_in_effect = get<std::uint32_t>(&b[at_volumes_in_effect]);
  const bool known_status = r.status == status_playing || r.status == status_not_a_module ||
                            r.status == status_already_playing || r.status == status_out_of_memory;
  // Zero rate and channels are accepted only while no device is open: 48000 Hz with 0 channels and
  // device_open set is refused. Volumes cannot have taken effect at a frame later than the last
  // one mixed.
  if (!known_status || r.output_rate_hz < 0 || r.output_rate_hz > 384000 || r.output_channels < 0 ||
      r.output_channels > 8 || (r.device_open && (r.output_rate_hz == 0 || r.output_channels == 0)) ||
      r.volumes_from_frame > r.frames_mixed)
    return std::nullopt;
  return r;
}

}  // namespace minimod
