/*
 * Carries out zvtv's commands, from the options to the printed result. Those for a standard build
 * a Receiver and scan with it, then list the services or the guide, or select a service and play
 * it. Opening a URL or a file instead picks a source context by the kind of media and lets a
 * Player connect to it. Both ways of playing meet in PlayAndCount, which counts frames, runs the
 * snapshot, recording and pause asked for, and prints the totals.
 */
#include "commands.h"

#include <strings.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "captures.h"
#include "listing.h"
#include "receiver.h"
#include "text_width.h"

namespace zvtv {
namespace {

using namespace std::chrono_literals;

// Limits the wait for the tuner and, separately, the wait for the first picture, sound or data.
constexpr EventWatch::Duration kStartTime = 15s;

// Reads the services anew at each call, so Guide calls it again after CollectPrograms to get the
// programmes too.
std::vector<ServiceEntry> ReadServices(const Receiver& receiver) {
  std::vector<ServiceEntry> entries;
  std::ranges::transform(receiver.Services(), std::back_inserter(entries), ReadService);
  return entries;
}

ComPtr<ITVService> ChooseService(const Receiver& receiver, std::optional<uint32_t> wanted) {
  const auto services = receiver.Services();
  for (const ComPtr<ITVService>& service : services) {
    // A service ID goes before a position in the list. With the IDs 101 and 102, a wish for 102
    // matches here, and a wish for 2 matches no ID and gets the second service below. Without a
    // wish the first service is taken.
    if (!wanted || ReadService(service).service_id == *wanted) return service;
  }
  // An absent value compares as less than 1, so it is not dereferenced when the list is empty, and
  // 0 cannot index before the start.
  if (wanted >= 1u && wanted <= services.size()) return services[*wanted - 1];
  throw Failure("there is no service " + std::to_string(wanted.value_or(1)));
}

// How zvtv names what it opens: a URL without the user and password of its authority, and without its query and
// fragment, where a signed URL carries its secret.
std::string Shown(const std::string& media) {
  const size_t scheme = media.find("://");
  // A plain path is shown whole, as '@', '?' and '#' may belong to a file's name.
  if (scheme == std::string::npos) return media;
  const size_t host = scheme + 3;
  // The authority ends at the first of these characters, so an '@' further on is left alone.
  // Without any of them it runs to the end of the text.
  const size_t path = std::min(media.find_first_of("/?#", host), media.size());
  std::string_view authority = std::string_view(media).substr(host, path - host);
  // After the scheme, "u:p@h/a?k=1" is shown as "h/a". The last '@' counts, so a password that
  // holds one is removed whole.
  if (const size_t at = authority.rfind('@'); at != authority.npos) authority.remove_prefix(at + 1);
  // Without a query this is npos, and the length worked out from it below is cut to the end of the
  // text.
  const size_t query = media.find_first_of("?#", path);
  return media.substr(0, host) + std::string(authority) + media.substr(path, query - path);
}

bool UsesOut(const Options& options) { return options.record || options.snapshot; }

// What the source's `ZVMP_EV_DTV_ConnectResult` means when it is not S_OK, by the kind of what zvtv opens.
enum class Media { kUrl, kStreamFile, kMediaFile };

constexpr struct {
  Media media;
  HRESULT result;
  const char* why;
} kOpenFailures[] = {
    {Media::kUrl, S_FALSE, "the server refuses it, answers an error, or sends no stream"},
    {Media::kUrl, E_FAIL, "there is no driver for it"},
    {Media::kStreamFile, S_FALSE, "it holds no services"},
    {Media::kStreamFile, E_ACCESSDENIED, "it cannot be opened"},
    {Media::kMediaFile, E_FAIL, "the engine cannot play it"},
};

// The same result means different things for different media, so both must match. A stream file
// that gives E_FAIL has no row, and its code is printed in hex.
std::string OpenFailure(Media media, HRESULT result) {
  for (const auto& failure : kOpenFailures) {
    if (failure.media == media && failure.result == result) return failure.why;
  }
  char code[48];
  std::snprintf(code, sizeof code, "the source failed (0x%08X)", static_cast<unsigned>(result));
  return code;
}

// The library draws nothing. A host that does so itself asks for raw frames; this one only counts them. `subject`
// names what plays in the line that shows a long wait.
void PlayAndCount(Player& player, const Options& options, bool decoded, const std::string& subject) {
  // The pictures and sounds are asked for and the folders set before Play. The totals at the end
  // are read from the same event counts that the waits use.
  EventWatch& events = player.Events();
  const uint32_t on = 1;
  Check(Require<IPlayerSettings>(player.Get())->SetSettingValue(ZVMP_PROP_RAW_FRAME_MODE, kRawFramesPlanar),
        "ask for the pictures");
  Check(Require<IPlayerConfig>(player.Get())->SetConfig(ZVMP_CFG_Outputs, kOutputAudioFormatReports, &on),
        "ask for the sound");
  if (UsesOut(options)) {
    for (const uint32_t setting : {ZVMP_PROP_RECORD_FOLDER, ZVMP_PROP_SNAPSHOT_FOLDER})
      player.SetFolder(setting, options.out);
  }

  Check(player.Get()->Play(), "play");
  const auto pictures = [&] { return events.Count(ZVMP_EV_PLAYER_RawFrame); };
  const auto sounds = [&] { return events.Count(ZVMP_EV_PLAYER_AudioFormat); };
  const auto started = [&] {
    // An engine that does not decode the standard sends no frames to wait for, so the first data
    // is enough there.
    return decoded ? pictures() + sounds() > 0 : events.Count(ZVMP_EV_PLAYER_FirstData) > 0;
  };
  const auto started_or_ended = [&] { return started() || !player.Ending().empty(); };
  // The wait also ends when the player does, so started() is asked again. A short stream that gave
  // a frame before it ended still counts as started.
  if (!events.WaitUntilShown(kStartTime, started_or_ended, subject,
                             decoded ? "a picture or a sound" : "data to reach the engine") ||
      !started()) {
    // Tells an engine that got nothing from one that got data and decoded none of it.
    const bool data = events.Count(ZVMP_EV_PLAYER_FirstData) > 0;
    if (const std::string ending = player.Ending(); !ending.empty()) {
      throw Failure(ending + " before " +
                    (data ? "a picture or a sound was decoded" : "any data reached the engine"));
    }
    throw Failure(data ? "neither picture nor sound was decoded" : "no data reached the engine");
  }
  // The three run one after another on the same playback. Recording and pausing each last for
  // options.seconds themselves, so the plain wait below is left out after them; a snapshot alone
  // still plays on for that time.
  if (options.snapshot) TakeSnapshot(player, options.out);
  if (options.record) Record(player, options);
  if (options.pause) PauseAndResume(player, options);
  // A stream that ends or is lost plays no more.
  if (!options.record && !options.pause)
    events.WaitUntil(std::chrono::seconds(options.seconds), [&] { return !player.Ending().empty(); });
  Check(player.Get()->Stop(), "stop");

  if (!decoded) {
    std::puts("Data reached the engine, which does not decode this standard");
  } else {
    std::printf("Decoded %" PRIu64 " video frames", pictures());
    // The size comes from the last size event and would read 0x0 if none had come, so it is shown
    // only with pictures.
    if (pictures() > 0) {
      std::printf(" of %" PRIuPTR "x%" PRIuPTR, events.P1(ZVMP_EV_PLAYER_VideoSizeChanged),
                  events.P2(ZVMP_EV_PLAYER_VideoSizeChanged));
    }
    std::printf(" and %" PRIu64 " audio frames\n", sounds());
  }
  // Of which only a part has played.
  if (events.Count(ZVMP_EV_DTV_StreamLost) > 0) throw Failure("the stream was lost");
}

ComPtr<ISourceContext> NetworkContext(const Sources& sources, const std::string& url) {
  // Only the first three letters are compared, in either case, so longer schemes that begin with
  // "mms" match too. Any other URL is left to the HTTP driver.
  const std::string standard = strncasecmp(url.c_str(), "mms", 3) == 0 ? "MMS" : "HTTP";
  for (const auto& context : sources.Matching(SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_NETWORK)) {
    if (TextOf(context, &ISourceContext::GetStandard) == standard) return context;
  }
  throw Failure("there is no driver for " + standard);
}

// A transport stream goes through a tuner, for its services and its guide. The engine reads any other file itself.
Media MediaOf(const std::string& media) {
  // Tested before the extension, so a URL that ends in ".ts" is still a URL.
  if (media.find("://") != std::string::npos) return Media::kUrl;
  const std::filesystem::path extension = std::filesystem::path(media).extension();
  return extension == ".ts" || extension == ".trp" ? Media::kStreamFile : Media::kMediaFile;
}

ComPtr<ISourceContext> FileContext(const Sources& sources, const std::filesystem::path& file, Media media) {
  // Comes first, so that an unreadable file fails with the system's reason and not with a code
  // from the source.
  CheckReadable(file);
  if (media == Media::kStreamFile) {
    const auto contexts = sources.Matching(SOURCE_TYPE_GENERIC_TS | SOURCE_DELIVERY_STORED);
    if (contexts.empty()) throw Failure("there is no driver for stream files");
    return contexts.front();
  }
  // The engine's own files need no driver from the list, so a context is made for them here.
  ComPtr<ISourceContext> context;
  Check(CoCreateZVSourceContext(context.Put(), u"media", u"Local media", u"",
                                SOURCE_TYPE_NETWORK | SOURCE_DELIVERY_STORED, 0),
        "make a source");
  return context;
}

}  // namespace

void ListSources(const Options&) {
  // A driver may name its devices in any script.
  constexpr size_t kNameColumns = 34;
  const Sources sources;
  std::printf("%-10s  %-8s  %s  %s\n", "type", "standard", PadToWidth("name", kNameColumns).c_str(), "device");
  for (const ComPtr<ISourceContext>& context : sources.Matching(0)) {
    // PadToWidth fills the column by displayed width, where a width given to printf would count
    // bytes and shift the device column after names in other scripts.
    std::printf("0x%08X  %-8s  %s  %s\n", ValueOf(context, &ISourceContext::GetType),
                TextOf(context, &ISourceContext::GetStandard).c_str(),
                PadToWidth(TextOf(context, &ISourceContext::GetFriendlyName), kNameColumns).c_str(),
                TextOf(context, &ISourceContext::GetName).c_str());
  }
}

void Scan(const Options& options) {
  Receiver receiver(options);
  receiver.Scan();
  (options.json ? PrintJson : PrintChannels)(ReadServices(receiver));
}

void Guide(const Options& options) {
  Receiver receiver(options);
  receiver.Scan();
  // The channels are printed at once, before the programmes are collected. JSON is written only at
  // the end, so that the output is one document.
  if (!options.json) PrintChannels(ReadServices(receiver));
  receiver.CollectPrograms();
  (options.json ? PrintJson : PrintGuide)(ReadServices(receiver));
}

void Play(const Options& options) {
  // Before the scan, which takes a while.
  if (UsesOut(options)) MakeFolder(options.out);
  Receiver receiver(options);
  receiver.Scan();
  const ComPtr<ITVService> service = ChooseService(receiver, options.service);
  receiver.Select(service.Get());
  const std::string name = Printable(ReadService(service).name);
  std::printf("Playing %s\n", name.c_str());
  PlayAndCount(receiver.GetPlayer(), options, options.standard->decoded, "Playing " + name);
}

void Open(const Options& options) {
  if (UsesOut(options)) MakeFolder(options.out);
  const Sources sources;
  // Decided once: it picks the context here and later explains a failed connection.
  const Media media = MediaOf(options.media);
  const auto context =
      media == Media::kUrl ? NetworkContext(sources, options.media) : FileContext(sources, options.media, media);
  // The messages below use this form, while the player gets the full text, with the parts left out
  // here.
  const std::string shown = Shown(options.media);
  Player player;
  const HRESULT connected =
      player.Open(context.Get(), std::filesystem::path(options.media).u16string().c_str(), "Opening " + shown);
  // Compared with S_OK because S_FALSE, a success code, also means that nothing can be played.
  if (connected != S_OK) throw Failure("cannot open " + shown + ": " + OpenFailure(media, connected));
  EventWatch& events = player.Events();

  // A source without a device has nothing to tune and goes straight on. With one, the tuning must
  // be reported in time and with a first parameter of 0.
  ComPtr<ISourceDevice> tuner;
  if (Succeeded(player.Control()->GetSourceDevice(tuner.Put())) &&
      (!events.WaitFor(ZVMP_EV_DTV_TuneDone, kStartTime) || events.P1(ZVMP_EV_DTV_TuneDone) != 0)) {
    throw Failure("cannot start " + shown);
  }
  // No standard is given here that could say otherwise, so a picture or a sound is expected.
  PlayAndCount(player, options, true, "Playing " + shown);
}

void Air(const Options& options) {
  // Made absolute so that the ZVMP_AIR value printed at the end holds from any working folder.
  const std::filesystem::path folder = std::filesystem::absolute(options.air).lexically_normal();
  MakeFolder(folder);
  // The names are relative to the folder, so they are joined to it for printing.
  for (const std::string& name : WriteDemo(*options.standard, folder))
    std::printf("Wrote %s\n", (folder / name).c_str());
  std::printf("zvtv play %s %s plays it, and so does a host of your own with ZVMP_AIR=%s\n",
              std::string(options.standard->name).c_str(), options.air.c_str(), folder.c_str());
}

}  // namespace zvtv
