// The recorder module: it holds samples back until it knows the tracks, which a file must list at its start. The
// samples are written on a thread of its own, so that a disk that has stopped answering holds up neither the
// engine's thread nor the player's stop.
#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "mp4_file.h"
#include "platform/broken_pipe.h"
#include "platform/file_claim.h"
#include "platform/file_system.h"
#include "platform/thread.h"
#include "sample_queue.h"
#include "zvmp/com_object.h"
#include "zvmp/modules/recorder.h"

namespace zvmp::mp4 {
namespace {

// After so long without the other kind of sample, a service is taken not to have it.
constexpr int64_t kTrackWaitMs = 3000;
constexpr size_t kMostHeldBytes = 16 << 20;
// What waits for the writer, beyond which samples are dropped.
constexpr size_t kMostQueuedBytes = 16 << 20;
// As long as the player waits for its own writers.
constexpr platform::Thread::Patience kStopPatience = {2s, u"[Mp4Recorder::Stop] Still writing\n"};

/// Where a file goes. A plain file is written under a temporary name (`staged`) and takes its own once it begins
/// with its index, so that a file of that name, whenever the process ends, is the one that was there or one that
/// begins as this plays; one that was there is then written in place, as a transport-stream recording writes it,
/// and keeps its permissions, owner and links. What a rename cannot replace, as a FIFO, is written as it is, from
/// the first samples on.
class Output final : public Mp4Output {
 public:
  Output(std::string path, platform::StagedFile staged) : path_(std::move(path)), staged_(std::move(staged)) {}

  /// For one that is written as it is: opens it, which for a FIFO waits for its reader.
  bool Open() {
    if (staged_ || plain_) return true;
    plain_ = platform::File(path_, platform::File::kWrite);
    seekable_ = plain_ && plain_.Seek(0);
    return static_cast<bool>(plain_);
  }

  bool Seekable() const override { return staged_ || seekable_; }

  bool Write(uint64_t offset, ByteSpan bytes) override {
    if (staged_) return staged_.WriteAt(offset, bytes);
    return seekable_ ? plain_.WriteAt(offset, bytes) : plain_.Write(bytes);
  }

  /// On the writer's thread, so that a disk that is slow to lock holds up no start.
  void Hold() { staged_.Hold(); }

  bool Publish() { return !staged_ || staged_.Publish(); }

  bool Close() { return staged_ ? staged_.Close() : plain_.Close(); }

 private:
  const std::string path_;
  platform::StagedFile staged_;
  platform::File plain_;
  bool seekable_ = false;
};

/// From Start to Stop.
class Session {
 public:
  Session(const std::string& path, platform::StagedFile staged) : path_(path), output_(path, std::move(staged)) {}

  void Hold() { output_.Hold(); }

  bool Add(Sample sample) {
    if (failed_) return false;
    if (file_) {
      failed_ = !file_->Write(sample) || (file_->HasBegun() && !output_.Publish());
      return !failed_;
    }
    has_video_ |= sample.is_video;
    if (sample.is_video && sample.header.key_frame == 0 && First(true) == nullptr) return true;
    held_bytes_ += SizeOf(sample);
    held_.push_back(std::move(sample));
    if (KnowsTracks()) Begin();
    return !failed_;
  }

  /// A recording without a sample leaves no file, and one of that name as it was. The file is closed here, on the
  /// writer's thread, also when its end could not be written.
  bool Finish() {
    if (!file_ && !held_.empty()) Begin();
    if (!file_) return !failed_;
    const bool finished = std::exchange(file_, nullptr)->Finish() && !failed_ && output_.Publish();
    return output_.Close() && finished;
  }

 private:
  const Sample* First(bool video) const {
    const auto found = std::ranges::find(held_, video, &Sample::is_video);
    return found != held_.end() ? &*found : nullptr;
  }

  bool KnowsTracks() const {
    if (held_bytes_ > kMostHeldBytes) return true;
    if (has_video_ && First(true) == nullptr) return false;
    return (has_video_ && First(false) != nullptr) || held_.back().time_ms - held_.front().time_ms >= kTrackWaitMs;
  }

  void Begin() {
    file_ = output_.Open() ? Mp4File::Create(path_, output_, First(true), First(false)) : nullptr;
    failed_ = !file_ ||
              !std::ranges::all_of(held_, [this](const Sample& sample) { return file_->Write(sample); }) ||
              (file_->HasBegun() && !output_.Publish());
    held_ = {};
  }

  const std::string path_;
  Output output_;
  std::vector<Sample> held_;
  size_t held_bytes_ = 0;
  bool has_video_ = false;
  std::unique_ptr<Mp4File> file_;
  bool failed_ = false;
};

/// One recording, which the writer's thread holds for as long as it writes, also after a stop that gave up on it.
class Recording {
 public:
  Recording(const std::string& path, platform::FileClaim claim, platform::StagedFile staged)
      : session_(std::in_place, path, std::move(staged)),
        queue_(kMostQueuedBytes, path),
        claim_(std::move(claim)) {}

  /// False when the writer has fallen too far behind; the sample is then dropped.
  bool Queue(Sample sample) {
    if (!queue_.Push(std::move(sample))) return false;
    filled_.Set();
    return true;
  }

  /// The writer's body. After a stop it writes what is queued, and completes the file. Then, on every path, a
  /// throw included, it closes the file, lets go of it and sets `Ended`, without which each Stop would answer
  /// S_FALSE and the name would stay held. libavformat writes the file itself, and this thread calls nothing of a
  /// host's, so SIGPIPE stays blocked for its whole run, the closing included.
  void Write(platform::StopToken& stop) {
    const platform::NoBrokenPipeSignal no_signal;
    const struct Ending {
      ~Ending() {
        recording.session_.reset();
        recording.claim_.Release();
        recording.ended_.Set();
      }
      Recording& recording;
    } ending{*this};
    session_->Hold();
    for (bool stopped = false; !stopped;) {
      stopped = !stop.WaitFor(filled_);
      for (Sample& sample : queue_.Take()) session_->Add(std::move(sample));
    }
    finished_ = session_->Finish();
  }

  bool Finished() const { return finished_; }
  /// Set once the writer has closed the file and let go of it.
  platform::Event& Ended() { return ended_; }

 private:
  std::optional<Session> session_;
  SampleQueue queue_;
  platform::FileClaim claim_;  // Each writer holds its file until it has closed it.
  platform::Event filled_{platform::Event::kAutoReset};
  bool finished_ = false;  // Read after `ended_`.
  platform::Event ended_;
};

class Mp4Recorder final : public ComObject<IMp4Recorder> {
 public:
  ~Mp4Recorder() override { StopRunning(); }

  HRESULT WriteSample(uint32_t is_video, uint32_t size, const uint8_t* data, uint32_t time_ms, uint32_t) override {
    if (data == nullptr) return E_POINTER;
    if (!recording_) return E_UNEXPECTED;
    return Guarded([&] {
      std::optional<Sample> sample = ParseSample(is_video != 0, {data, size}, time_ms);
      if (!sample) return E_INVALIDARG;
      return recording_->Queue(std::move(*sample)) ? S_OK : E_FAIL;
    });
  }

  HRESULT SetFileName(const char* path, uint32_t size) override {
    if (path == nullptr) return E_POINTER;
    return Guarded([&] {
      path_.assign(path, std::find(path, path + size, '\0'));
      return S_OK;
    });
  }

  HRESULT Reserved() override { return E_NOTIMPL; }

  HRESULT Start() override {
    if (recording_) return E_UNEXPECTED;
    return Guarded([&] {
      // A writer that a stop let go may still be writing the file, which is then left alone.
      platform::FileClaim claim(path_, 0ms);
      if (!claim) return E_FAIL;
      // The temporary file is made now, so that a folder that cannot take it fails the start.
      platform::StagedFile staged;
      if (platform::IsFolder(path_) || (platform::IsReplaceable(path_) && !(staged = platform::StagedFile(path_))))
        return E_FAIL;
      auto recording = std::make_shared<Recording>(path_, std::move(claim), std::move(staged));
      const auto write = [recording](platform::StopToken& stop) { recording->Write(stop); };
      if (!writer_.Start("zv-mp4-record", write)) return E_FAIL;
      recording_ = std::move(recording);
      return S_OK;
    });
  }

  /// S_FALSE when the writer is stuck in the file system, and completes the file later by itself. Each further
  /// Stop then waits for that writer as long again, and answers the same way: so the caller learns when the file
  /// is whole, and another writer may have it.
  HRESULT Stop() override {
    if (!recording_) return StopLetGo();
    let_go_ = std::exchange(recording_, nullptr);
    if (!writer_.StopWithin(kStopPatience)) return S_FALSE;
    return std::exchange(let_go_, nullptr)->Finished() ? S_OK : E_FAIL;
  }

 private:
  HRESULT StopLetGo() {
    if (!let_go_) return S_FALSE;
    if (!let_go_->Ended().Wait(kStopPatience.time)) return S_FALSE;
    return std::exchange(let_go_, nullptr)->Finished() ? S_OK : E_FAIL;
  }

  /// A writer that was let go before is left to end by itself.
  void StopRunning() {
    if (recording_) Stop();
  }

  std::string path_;
  std::shared_ptr<Recording> recording_;
  // The last writer that a stop let go, until a later Stop has seen it end.
  std::shared_ptr<Recording> let_go_;
  platform::Thread writer_;
};

}  // namespace
}  // namespace zvmp::mp4

namespace zvmp {

HRESULT CoCreate3gpMp4Recorder(GUID clsid, IMp4Recorder** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_Mp4Recorder) return E_NOINTERFACE;
  return Guarded([&] {
    *out = MakeObject<mp4::Mp4Recorder>().Detach();
    return S_OK;
  });
}

}  // namespace zvmp
