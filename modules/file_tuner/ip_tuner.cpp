/*
 * Plays the datagrams of a capture to the IP streams that are open, again and again, at the pace
 * of their time stamps. Load parses a capture and the files beside it into a Multiplex and swaps
 * that in whole; OpenIpStream and CloseIpStream keep the list of receivers. A thread that Open
 * starts picks up both through Playing and calls the receivers back. The mutex guards the
 * multiplex pointer and the streams, and the event wakes the thread when a multiplex or a stream
 * has been added.
 */
#include "file_tuner/ip_tuner.h"

#include <cstdlib>
#include <sstream>

#include "platform/file.h"
#include "platform/udp_socket.h"

namespace zvmp::file_tuner {
namespace {

constexpr size_t kLargestCapture = 256 << 20;
constexpr size_t kLargestSideFile = 64 << 10;
constexpr uint32_t kDefaultPlatformId = 1;
constexpr std::string_view kFrequencyAttribute = "\na=x-frequency:";
// Between the end of a capture and its next beginning, in the capture's time.
constexpr Milliseconds kLoopPause = 100ms;

// The file beside the capture that has another extension.
std::string ReadSideFile(const std::string& capture, const char* extension) {
  // The slashes are searched for as well, so that a dot in a folder's name is not taken for an
  // extension. "air/474000.pcap" loses its ending, while "air.d/474000" stays whole.
  const size_t dot = capture.find_last_of("./\\");
  const std::string stem = dot != std::string::npos && capture[dot] == '.' ? capture.substr(0, dot) : capture;
  return std::string(AsText(platform::ReadWholeFile(stem + extension, kLargestSideFile).value_or(Bytes())));
}

TunerPlatform Platform(uint32_t id, std::string_view name) {
  TunerPlatform platform = {.id = id};
  CopyText(name, platform.name);
  return platform;
}

// One to a line: the id, then the name.
std::vector<TunerPlatform> ParsePlatforms(const std::string& text) {
  std::vector<TunerPlatform> platforms;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    char* name = nullptr;
    // Base 0 accepts hexadecimal too: "0x10 News" gives the id 16 and the name "News". A line that
    // does not begin with a number is skipped.
    const auto id = static_cast<uint32_t>(std::strtoul(line.c_str(), &name, 0));
    if (name != line.c_str()) platforms.push_back(Platform(id, name + std::strspn(name, " \t")));
  }
  return platforms;
}

TunerResult AnswerPlatforms(const TunerProperty& property, std::span<const TunerPlatform> platforms) {
  if (property.first == 0 || property.second == 0) return TunerResult::kInvalidArgument;
  // The count is the room on entry and the full number on return. With room for 1 of 3 platforms,
  // one is copied and the count becomes 3.
  uint32_t& count = *property.Second<uint32_t>();
  std::copy_n(platforms.begin(), std::min<size_t>(count, platforms.size()), property.First<TunerPlatform>());
  count = static_cast<uint32_t>(platforms.size());
  return TunerResult::kOk;
}

TunerResult AnswerSdp(const TunerProperty& property, const std::string& sdp) {
  if (sdp.empty()) return TunerResult::kUnsupported;
  // The terminator needs room as well, so a text of 100 characters takes a buffer of at least 101.
  if (property.first == 0 || property.second <= sdp.size()) return TunerResult::kInvalidArgument;
  CopyText(sdp, {property.First<char>(), property.second});
  return TunerResult::kOk;
}

}  // namespace

TunerResult IpTuner::Open(const TunerDeviceRecord* device, TunerStandard standard) {
  CaptureTuner::Open(device, standard);
  const bool started = thread_.Start("zv-file-tuner", [this](platform::StopToken& stop) { Run(stop); });
  return started ? TunerResult::kOk : TunerResult::kFailed;
}

TunerResult IpTuner::Stop() {
  // The thread ends before the base class stops, so no datagram is delivered during that.
  thread_.Stop();
  return CaptureTuner::Stop();
}

bool IpTuner::Load(const std::string& path) {
  auto datagrams = ParsePcap(platform::ReadWholeFile(path, kLargestCapture).value_or(Bytes()));
  // The multiplex that is playing stays in place when the new file is no capture.
  if (!datagrams) return false;
  Multiplex multiplex = {std::move(*datagrams), ParsePlatforms(ReadSideFile(path, ".platforms")),
                         ReadSideFile(path, ".sdp")};
  if (multiplex.platforms.empty()) {
    multiplex.platforms.push_back(Platform(multiplex.sdp.empty() ? kDefaultPlatformId : kSdpPlatformId, "Capture"));
  }
  const std::lock_guard lock(mutex_);
  // Even the same file gets a new pointer. PlayOnce compares pointers, so it notices and the
  // capture starts from its beginning.
  multiplex_ = std::make_shared<Multiplex>(std::move(multiplex));
  changed_.Set();
  return true;
}

// An ATSC-M/H guide engine that scans by itself has the tuner go to the name of an SDP file.
uint32_t IpTuner::KilohertzOf(const TuneRequest& request) const {
  if (request.extra_kind != TuneExtraKind::kName) return CaptureTuner::KilohertzOf(request);
  const std::string sdp = ReadSideFile(ToUtf8(NameOf(request)), ".sdp");
  // The attribute is sought with the line break before it, so it has to begin a line. Without it
  // the frequency is 0.
  const size_t line = sdp.find(kFrequencyAttribute);
  if (line == std::string::npos) return 0;
  return static_cast<uint32_t>(std::strtoul(&sdp[line + kFrequencyAttribute.size()], nullptr, 10));
}

TunerResult IpTuner::GetProperty(TunerProperty* property) {
  const bool wants_platforms = property->id == TunerPropertyId::kPlatforms;
  if (!wants_platforms && property->id != TunerPropertyId::kSdpText) return CaptureTuner::GetProperty(property);
  const std::lock_guard lock(mutex_);
  if (!multiplex_) return TunerResult::kFailed;
  return wants_platforms ? AnswerPlatforms(*property, multiplex_->platforms)
                         : AnswerSdp(*property, multiplex_->sdp);
}

TunerResult IpTuner::OpenIpStream(const IpStreamRequest* request, IpStreamFunction* callback, void* context) {
  const auto address = platform::ParseIpv4Address(FieldText(request->address));
  if (!address) return TunerResult::kInvalidArgument;
  const std::lock_guard lock(mutex_);
  // Equal requests are kept side by side, and each of them gets every matching datagram.
  streams_.push_back({*request, *address, {callback, context}});
  changed_.Set();
  return TunerResult::kOk;
}

TunerResult IpTuner::CloseIpStream(const IpStreamRequest* request) {
  const std::lock_guard lock(mutex_);
  // The request has to match the opening one byte for byte, and one call closes one stream.
  const auto found = std::ranges::find_if(
      streams_, [&](const Stream& stream) { return std::memcmp(&stream.request, request, sizeof *request) == 0; });
  if (found == streams_.end()) return TunerResult::kInvalidArgument;
  streams_.erase(found);
  return TunerResult::kOk;
}

std::shared_ptr<const IpTuner::Multiplex> IpTuner::Playing() {
  const std::lock_guard lock(mutex_);
  // Without streams nothing plays, so the next stream to open hears the capture from its start.
  return streams_.empty() ? nullptr : multiplex_;
}

void IpTuner::Run(platform::StopToken& stop) {
  while (!stop.Requested()) {
    if (const auto multiplex = Playing()) {
      PlayOnce(multiplex, stop);
    } else {
      stop.WaitFor(changed_);
    }
  }
}

void IpTuner::PlayOnce(const std::shared_ptr<const Multiplex>& multiplex, platform::StopToken& stop) {
  const Clock::time_point start = Clock::now();
  // False when the multiplex is no longer to be played.
  const auto wait_until = [&](std::chrono::microseconds time) {
    while (!stop.Requested() && Playing() == multiplex) {
      // Each datagram is timed from the start of the round, so delays do not add up. At speed 4 a
      // datagram stamped 2 s is due after 500 ms, and rounding up keeps it from going out early.
      const auto left = std::chrono::ceil<Milliseconds>(time / Speed() - (Clock::now() - start));
      if (left <= 0ms) return true;
      stop.WaitFor(changed_, left);
    }
    return false;
  };
  std::chrono::microseconds end = {};
  for (const CapturedDatagram& datagram : multiplex->datagrams) {
    if (!wait_until(datagram.time)) return;
    Deliver(datagram);
    end = datagram.time;
  }
  // The pause also keeps a capture without datagrams from making Run spin.
  wait_until(end + kLoopPause);
}

void IpTuner::Deliver(const CapturedDatagram& datagram) {
  std::unique_lock lock(mutex_);
  std::vector<Stream> receivers;
  std::ranges::copy_if(streams_, std::back_inserter(receivers), [&](const Stream& stream) {
    return stream.address == datagram.address && stream.request.port == datagram.port;
  });
  // The receivers are copied and the lock released first, so that a callback can open or close
  // streams without deadlock.
  lock.unlock();
  for (const auto& [request, address, callback] : receivers) {
    callback.function(callback.context, &request, request.port, 0, datagram.payload.data(),
                      static_cast<uint32_t>(datagram.payload.size()));
  }
}

}  // namespace zvmp::file_tuner
