/*
 * Takes a snapshot, records, or pauses and resumes a service that already plays, and judges the
 * outcome by the library's events. Snapshots and recordings register their handlers and kept names
 * before the work starts, because a name in an event lives only during that event. They then wait
 * on event counts, turn a failure into a readable cause and print the files written. File sizes
 * and folder lists come through AskDisk, where an empty answer means that the disk did not reply.
 */
#include "captures.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

namespace zvtv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::seconds;

// Applies to each of the two waits of a snapshot, so one may take up to 30 s: 15 s to be allowed
// and 15 s to finish.
constexpr EventWatch::Duration kPatience = 15s;

// The events that end a recording, with what each means.
constexpr std::pair<uint32_t, const char*> kRecordingFailures[] = {
    {ZVMP_EV_RECORD_DiskFull, "the disk is full"},
    {ZVMP_EV_RECORD_OpenFailed, "the file or its folder cannot be made, or another recording holds the file"},
    {ZVMP_EV_RECORD_WriteFailed, "a write to it failed"},
};

constexpr std::pair<uintptr_t, const char*> kSnapshotFailures[] = {
    {ZVMP_SNAPSHOT_NoPicture, "no picture came before the end"},
    {ZVMP_SNAPSHOT_Busy, "the picture before is still being written"},
    {ZVMP_SNAPSHOT_NoName, "there is no service to name the snapshot by"},
    {ZVMP_SNAPSHOT_BadPicture, "the picture cannot be converted"},
    {ZVMP_SNAPSHOT_WriteFailed, "the file cannot be made or written"},
    {ZVMP_SNAPSHOT_Stopped, "the player stopped while the snapshot was written"},
};

/// "cannot record <what the event names>: <why>"; empty while no recording has failed.
std::string RecordingFailure(const EventWatch& events, const fs::path& folder) {
  // The order of the table decides when several events have come: a full disk is reported rather
  // than the failed write that came with it.
  for (const auto& [code, why] : kRecordingFailures) {
    if (events.Count(code) == 0) continue;
    // A failed write names no file, and the disk may be full before the first.
    std::string name = events.Name(code);
    // Record keeps the names of DiskFull, OpenFailed and FileOpened. WriteFailed has none, so it
    // falls back to the file opened last, and to the folder if no file was named.
    if (name.empty()) name = events.Name(ZVMP_EV_RECORD_FileOpened);
    if (name.empty()) name = "into " + folder.string();
    return "cannot record " + name + ": " + why;
  }
  return {};
}

constexpr char kStillWriting[] = "the recording is still being written";

void PrintFile(const char* what, const fs::path& file, std::optional<uintmax_t> size) {
  if (size) std::printf("%s: %s (%ju bytes)\n", what, file.lexically_normal().c_str(), *size);
  if (!size) std::printf("%s: %s (its disk does not answer)\n", what, file.lexically_normal().c_str());
}

void PrintFile(const char* what, const fs::path& file) {
  PrintFile(what, file, AskDisk<uintmax_t>([file] {
              std::error_code error;
              return fs::file_size(file, error);
            }));
}

/// Prints the file that an event names in its first parameter.
EventWatch::Handler FilePrinter(const char* what) {
  // Runs inside the event, while the name still lives and the lock of the EventWatch is held, so
  // it must not call the EventWatch.
  return [what](uintptr_t name, uintptr_t) {
    if (name != 0) PrintFile(what, ToUtf8(FromParam<const char16_t>(name)));
  };
}

/// With their sizes; nothing when the disk does not answer.
std::optional<std::map<fs::path, uintmax_t>> Mp4FilesIn(const fs::path& folder) {
  // The folder is made absolute first, so the keys are absolute paths and two lists of the same
  // folder can be compared.
  return AskDisk<std::map<fs::path, uintmax_t>>([folder = fs::absolute(folder)] {
    std::map<fs::path, uintmax_t> files;
    for (const fs::directory_entry& file : fs::directory_iterator(folder)) {
      std::error_code error;
      if (file.path().extension() == ".mp4") files[file.path()] = file.file_size(error);
    }
    return files;
  });
}

}  // namespace

// Goes through three stages: wait until the player allows a snapshot, ask for it, and wait for the
// Finished event. That event's first parameter is not 0 on success; otherwise the second gives the
// reason.
void TakeSnapshot(Player& player, const fs::path& folder) {
  EventWatch& events = player.Events();
  const auto allowed = [&] {
    // Starts from 0, so that a call which writes nothing counts as not allowed.
    uint32_t operations = 0;
    player.Get()->GetUOPs(&operations, nullptr);
    return (operations & ZVMP_UOP_SNAPSHOT) != 0;
  };
  // The stream lists tell a service of sound alone by a size of none, and no list of pictures.
  const auto sound_alone = [&] {
    // The count has to be tested as well, since both parameters also read 0 before any such event
    // has come.
    return events.Count(ZVMP_EV_PLAYER_VideoSizeChanged) > 0 && events.P1(ZVMP_EV_PLAYER_VideoSizeChanged) == 0 &&
           events.P2(ZVMP_EV_PLAYER_VideoSizeChanged) == 0 && events.Count(ZVMP_EV_PLAYER_VideoStreams) == 0;
  };
  const auto why_not = [&]() -> std::string {
    if (const std::string ending = player.Ending(); !ending.empty()) return ending;
    return sound_alone() ? "the stream has sound alone" : "";
  };
  // The wait also returns true when there is a reason why no picture can come, such as an ended
  // stream. Asking allowed() again tells the two apart.
  if (!events.WaitUntil(kPatience, [&] { return allowed() || !why_not().empty(); }) || !allowed()) {
    const std::string why = why_not();
    throw Failure("there is no picture to take a snapshot of" + (why.empty() ? "" : ": " + why));
  }
  events.Handle(ZVMP_EV_SNAPSHOT_Finished, FilePrinter("Snapshot"));
  events.KeepName(ZVMP_EV_SNAPSHOT_Started);
  // Taken before the request. A larger count later, say 1 after 0, shows that the writer got as
  // far as its picture, and that the name kept is that of this snapshot.
  const uint64_t started = events.Count(ZVMP_EV_SNAPSHOT_Started);
  Check(Require<ISnapshot>(player.Get())->TakeSnapshot(), "take a snapshot");
  if (!events.WaitFor(ZVMP_EV_SNAPSHOT_Finished, kPatience)) {
    // A writer that has its picture, and waits for the disk, keeps the operation from being allowed.
    const bool came = events.Count(ZVMP_EV_SNAPSHOT_Started) > started || !allowed();
    throw Failure(came ? "the snapshot is still being written" : "no picture came for the snapshot");
  }
  if (events.P1(ZVMP_EV_SNAPSHOT_Finished) != 0) return;
  const uintptr_t why = events.P2(ZVMP_EV_SNAPSHOT_Finished);
  const auto known = std::ranges::find(kSnapshotFailures, why, &std::pair<uintptr_t, const char*>::first);
  if (known == std::end(kSnapshotFailures)) throw Failure("the snapshot failed");
  // Only a failed write has a file or folder worth naming; the other reasons stand alone.
  if (why != ZVMP_SNAPSHOT_WriteFailed) throw Failure(known->second);
  // The writer names its file once it has made it.
  const std::string file = events.Count(ZVMP_EV_SNAPSHOT_Started) > started ? events.Name(ZVMP_EV_SNAPSHOT_Started)
                                                                            : "into " + folder.string();
  throw Failure("cannot write the snapshot " + file + ": " + known->second);
}

void Record(Player& player, const Options& options) {
  EventWatch& events = player.Events();
  const auto recording = Require<IRecording>(player.Get());
  // The encryption and the format are chosen before StartRecording.
  Check(Require<IPlayerSettings>(player.Get())->SetSettingValue(ZVMP_PROP_RECORD_ENCRYPT, options.encrypt),
        "choose the encryption");
  Check(recording->SetRecordingFormat(options.mp4 ? kRecordMp4 : kRecordTransportStream, u"mp4"),
        "choose the format");
  events.Handle(ZVMP_EV_RECORD_FileClosed, FilePrinter("Recording"));
  for (const uint32_t code : {ZVMP_EV_RECORD_FileOpened, ZVMP_EV_RECORD_DiskFull, ZVMP_EV_RECORD_OpenFailed})
    events.KeepName(code);
  const auto failure = [&] { return RecordingFailure(events, options.out); };
  // No event names an MP4 file.
  const auto earlier = options.mp4 ? Mp4FilesIn(options.out) : std::map<fs::path, uintmax_t>();
  // Only an MP4 recording can fail here: a transport stream gets an empty map, which is an answer,
  // and its files are printed by the handler as they close.
  if (!earlier) throw Failure("the disk of " + options.out.string() + " does not answer");

  const HRESULT started = recording->StartRecording();
  // A start that fails has reported why.
  if (Failed(started) && !failure().empty()) throw Failure(failure());
  // Reached by a failed start only when no event explained it; then the result itself is reported.
  Check(started, "record into " + options.out.string());
  // Lasts as long as the recording should, and ends early only for a failure.
  events.WaitUntil(seconds(options.seconds), [&] { return !failure().empty(); });
  // The result is held back until failure() has been asked, since an event gives a better cause
  // than a result code.
  const HRESULT stopped = recording->StopRecording();
  if (!failure().empty()) throw Failure(failure());
  Check(stopped, "complete the recording");
  // S_FALSE: the stop gave up on a writer that waits for the disk, and finishes the file if the disk comes back.
  uint64_t files = events.Count(ZVMP_EV_RECORD_FileClosed);
  // With 3 files opened and 2 closed, one is still being written.
  if (stopped == S_FALSE || events.Count(ZVMP_EV_RECORD_FileOpened) > files) throw Failure(kStillWriting);

  const auto now = options.mp4 ? Mp4FilesIn(options.out) : std::map<fs::path, uintmax_t>();
  if (!now) throw Failure(kStillWriting);
  for (const auto& [file, size] : *now) {
    // A file the folder held before is not counted, even if its size has changed. With a.mp4 in
    // the first list and a.mp4 and b.mp4 in the second, only b.mp4 is printed.
    if (earlier->contains(file)) continue;
    PrintFile("Recording", file, size);
    ++files;
  }
  if (files == 0) throw Failure("nothing was recorded");
}

void PauseAndResume(Player& player, const Options& options) {
  EventWatch& events = player.Events();
  const auto time_shift = Require<ITimeShift>(player.Get());
  // Holds the time shift's data, so it has to outlive StopTimeShift; it is removed when the method
  // returns or throws.
  const TempFolder store;
  player.SetFolder(ZVMP_PROP_TIMESHIFT_FOLDER, store.Path());
  Check(time_shift->StartTimeShift(0), "start time shift in " + store.Path().string());
  Check(player.Get()->Pause(), "pause");
  events.Sleep(seconds(*options.pause));

  int32_t behind_ms = 0;
  // Asked while still paused, so it tells how far behind the broadcast the resumed playback
  // begins.
  Check(time_shift->GetTimeShiftPosition(nullptr, &behind_ms), "get the position");
  // Counted before Resume, so that the difference covers only what plays behind the broadcast: 500
  // before and 750 after prints 250. The delay is cut to whole seconds, so 5900 ms prints as 5 s.
  const uint64_t pictures = events.Count(ZVMP_EV_PLAYER_RawFrame);
  Check(player.Get()->Resume(), "resume");
  events.Sleep(seconds(options.seconds));
  std::printf("Paused, and played %" PRIu64 " video frames %d s behind the broadcast\n",
              events.Count(ZVMP_EV_PLAYER_RawFrame) - pictures, behind_ms / 1000);
  Check(time_shift->StopTimeShift(), "return to the broadcast");
}

}  // namespace zvtv
