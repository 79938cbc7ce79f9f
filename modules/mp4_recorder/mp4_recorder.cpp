// The recorder module: it holds samples back until it knows the tracks, which a file must list at its start.
#include <algorithm>
#include <vector>

#include "mp4_file.h"
#include "platform/file_system.h"
#include "zvmp/com_object.h"
#include "zvmp/modules/recorder.h"

namespace zvmp::mp4 {
namespace {

// After so long without the other kind of sample, a service is taken not to have it.
constexpr int64_t kTrackWaitMs = 3000;
constexpr size_t kMostHeldBytes = 16 << 20;

/// From Start to Stop.
class Session {
 public:
  explicit Session(std::string path) : path_(std::move(path)) {}

  bool Add(Sample sample) {
    if (failed_) return false;
    if (file_) {
      failed_ = !file_->Write(sample);
      return !failed_;
    }
    has_video_ |= sample.is_video;
    if (sample.is_video && sample.header.key_frame == 0 && First(true) == nullptr) return true;
    held_bytes_ += sample.frame.size() + sample.config.size() + sizeof sample;
    held_.push_back(std::move(sample));
    if (KnowsTracks()) Begin();
    return !failed_;
  }

  /// A recording without a sample leaves no file.
  bool Finish() {
    if (!file_ && !held_.empty()) Begin();
    if (file_) return file_->Finish() && !failed_;
    platform::DeleteFile(path_);
    return !failed_;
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
    file_ = Mp4File::Create(path_, First(true), First(false));
    failed_ = !file_ || !std::ranges::all_of(held_, [this](const Sample& sample) { return file_->Write(sample); });
    held_ = {};
  }

  const std::string path_;
  std::vector<Sample> held_;
  size_t held_bytes_ = 0;
  bool has_video_ = false;
  std::unique_ptr<Mp4File> file_;
  bool failed_ = false;
};

class Mp4Recorder final : public ComObject<IMp4Recorder> {
 public:
  ~Mp4Recorder() override { Stop(); }

  HRESULT WriteSample(uint32_t is_video, uint32_t size, const uint8_t* data, uint32_t time_ms, uint32_t) override {
    if (data == nullptr) return E_POINTER;
    if (!session_) return E_UNEXPECTED;
    return Guarded([&] {
      std::optional<Sample> sample = ParseSample(is_video != 0, {data, size}, time_ms);
      if (!sample) return E_INVALIDARG;
      return session_->Add(std::move(*sample)) ? S_OK : E_FAIL;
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
    if (session_) return E_UNEXPECTED;
    return Guarded([&] {
      if (!platform::File(path_, platform::File::kCreate)) return E_FAIL;
      session_.emplace(path_);
      return S_OK;
    });
  }

  HRESULT Stop() override {
    if (!session_) return S_FALSE;
    const HRESULT result = Guarded([&] { return session_->Finish() ? S_OK : E_FAIL; });
    session_.reset();
    return result;
  }

 private:
  std::string path_;
  std::optional<Session> session_;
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
