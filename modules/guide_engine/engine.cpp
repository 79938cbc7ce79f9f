// A service-guide engine for a simulated ATSC-M/H guide. docs/ip-datacast.md says what it reads and writes.

#include "guide_engine/carousel.h"
#include "guide_engine/guide.h"
#include "platform/file_system.h"
#include "platform/format.h"
#include "platform/thread.h"
#include "zvmp/com_object.h"

namespace zvmp::guide_engine {
namespace {

constexpr Milliseconds kWatchInterval = 250ms;
constexpr uint32_t kWholeScan = 100;
constexpr size_t kLongestNameInPath = 48;
// In the engine's own folder, where a selected service's description is written.
constexpr std::u16string_view kDescriptionFolderName = u"sdp";

std::optional<std::string> ReadGuideFile(const std::u16string& path) {
  const auto content = platform::ReadWholeFile(path, kLargestGuide);
  return content ? std::optional(std::string(AsText(*content))) : std::nullopt;
}

/// Fills as much of the room as there are items.
template <typename Items, typename Out, typename Convert>
ModuleResult HandOut(const Items& items, uint32_t* count, Out* out, Convert convert) {
  // The count goes in as the room and comes out as the number written: room for 10 and 3 items
  // gives 3, room for 2 gives 2. Items left over are no failure.
  if (count == nullptr || out == nullptr) return ZVMP_E_INVALIDARG;
  *count = static_cast<uint32_t>(std::min<size_t>(*count, items.size()));
  std::ranges::transform(std::span(items).first(*count), out, convert);
  return ZVMP_OK;
}

/// Reports with its lock held, which the contract allows since the callback neither waits nor calls back.
class Engine final : public ComObject<IServiceGuideEngine> {
 public:
  ModuleResult Start(const EngineStartRecord* record) override {
    if (record == nullptr || record->folder == nullptr || !record->on_event) return ZVMP_E_INVALIDARG;
    return Locked([&] {
      on_event_ = record->on_event;
      own_folder_ = WithSeparator(record->folder);
      is_fed_ = false;
      // Before the watcher starts, so that its first look compares with this guide and does not
      // report it as a change.
      ReadOwnFolder();
      return watcher_.Start("zv-guide-watch", [this](platform::StopToken& stop) { Watch(stop); }) ? ZVMP_OK
                                                                                                  : ZVMP_E_FAIL;
    });
  }

  ModuleResult Stop(uint32_t) override {
    // Outside the lock, because Watch takes the same lock on its own thread: waiting for that
    // thread with the lock held could last for ever.
    watcher_.Stop();
    return Locked([&] {
      on_event_ = {};
      return ZVMP_OK;
    });
  }

  ModuleResult Prepare(uint32_t) override {
    return Locked([&] {
      is_fed_ = true;
      carousel_ = {};
      // Drops the guide held so far. Feed then answers with failure until a complete text has come
      // in, or OpenPlatform has found a stored one.
      Adopt(std::nullopt, 0);
      return ZVMP_OK;
    });
  }

  ModuleResult SetParameter(ServiceGuideParameter id, const void* value, uint32_t size) override {
    if (value == nullptr) return ZVMP_E_INVALIDARG;
    const auto set_text = [&](std::u16string& field) {
      // The value points to a pointer to the text, so the size is that of the pointer and not of
      // the text. The field keeps a copy.
      if (size != sizeof(const char16_t*)) return ZVMP_E_INVALIDARG;
      field = TextOrEmpty(*static_cast<const char16_t* const*>(value));
      return ZVMP_OK;
    };
    return Locked([&] {
      switch (id) {
        case ServiceGuideParameter::kFolder: return set_text(store_folder_);
        case ServiceGuideParameter::kPlatformName: return set_text(platform_name_);
        case ServiceGuideParameter::kDatagram:
          return size == sizeof(ServiceGuideDatagram) ? Feed(*static_cast<const ServiceGuideDatagram*>(value))
                                                      : ZVMP_E_INVALIDARG;
      }
      return ZVMP_E_UNSUPPORTED;
    });
  }

  ModuleResult OpenPlatform(uint32_t platform_id) override {
    return Locked([&] {
      // Replaces the guide even when nothing can be read, which leaves an empty one under the new
      // platform. The folder and the platform name both go into the path, so they have to be set
      // before this call.
      Adopt(store_folder_.empty() ? std::nullopt : ReadGuideFile(StorePath(platform_id)), platform_id);
      return text_ ? ZVMP_OK : ZVMP_E_FAIL;
    });
  }

  ModuleResult StartScan() override {
    return Locked([&] {
      ReadOwnFolder();
      const auto count = static_cast<uint32_t>(guide_.multiplexes.size());
      // Three multiplexes report 33, 66 and 100. With none the loop does not run, so nothing is
      // divided by zero and only the completion is reported. The channel lies inside guide_, so
      // the pointer holds only until the next Adopt.
      for (uint32_t i = 0; i < count; ++i)
        Report(ServiceGuideEvent::kScanProgress, (i + 1) * kWholeScan / count, &guide_.multiplexes[i].channel);
      Report(ServiceGuideEvent::kScanComplete);
      return ZVMP_OK;
    });
  }

  ModuleResult GetRecordCount(uint32_t, uint32_t* count) override {
    if (count == nullptr) return ZVMP_E_INVALIDARG;
    // The guide may change between this call and GetRecords, which is why that one limits itself
    // to the room it is given.
    return Locked([&] {
      *count = static_cast<uint32_t>(guide_.services.size());
      return ZVMP_OK;
    });
  }

  ModuleResult GetRecords(uint32_t, uint32_t* count, ServiceGuideRecord* records) override {
    const auto record_of = [this](const Service& service) { return RecordOf(service, platform_id_); };
    return Locked([&] { return HandOut(guide_.services, count, records, record_of); });
  }

  ModuleResult GetRecordBody(uint32_t first_id, uint32_t second_id, uint32_t* count, uint32_t, uint32_t,
                             ServiceGuideScheduleEntry* entries) override {
    return Locked([&] {
      // Points into guide_, which Adopt replaces, so it must not be used after the lock is
      // released.
      const Service* service = guide_.Find(first_id, second_id);
      return service != nullptr ? HandOut(service->programs, count, entries, EntryOf) : ZVMP_E_FAIL;
    });
  }

  ModuleResult SelectService(uint32_t first_id, uint32_t second_id, uint32_t) override {
    return Locked([&] {
      const Service* service = guide_.Find(first_id, second_id);
      if (service == nullptr) return ZVMP_E_FAIL;
      const std::u16string folder = SubFolder(own_folder_, kDescriptionFolderName);
      platform::CreateFolder(folder);
      const platform::NativePath path(Format(u"%s%u_%u.sdp", folder, first_id, second_id));
      // The description is kept as it was given out, so that Watch can tell whether a later guide
      // changes it.
      selection_ = {first_id, second_id, SdpOf(*service)};
      if (platform::ReplaceFile(path, AsBytes(selection_->sdp)) != platform::FileStatus::kOk) return ZVMP_E_FAIL;
      ServiceDescriptionEvent description;
      CopyText(path.Text(), description.sdp_path);
      // Comes after the file is written, so that the receiver can open it at once. The record is
      // on the stack and lasts only for the callback.
      Report(ServiceGuideEvent::kServiceDescribed, 0, &description);
      return ZVMP_OK;
    });
  }

  ModuleResult StopService(uint32_t, uint32_t) override {
    return Locked([&] {
      selection_.reset();
      return ZVMP_OK;
    });
  }

 private:
  // Holds the ids and not a pointer to the service, because a selection outlives the guide in
  // which it was made. Watch looks it up again in the new one.
  struct Selection {
    uint32_t first_id;
    uint32_t second_id;
    std::string sdp;
  };

  template <typename Work>
  ModuleResult Locked(Work work) {
    // The mutex is not recursive: work that runs in here must not call Locked again. Report,
    // Adopt, ReadOwnFolder, Feed and StorePath take no lock themselves and count on the caller to
    // hold it.
    const std::lock_guard lock(mutex_);
    return static_cast<ModuleResult>(Guarded([&] { return static_cast<HRESULT>(work()); }));
  }

  void Report(ServiceGuideEvent event, uint32_t value = 0, const void* data = nullptr) const {
    // Before Start and after Stop there is no callback, and events are dropped.
    if (on_event_) on_event_.function(on_event_.context, event, value, data);
  }

  void Adopt(std::optional<std::string> text, uint32_t platform_id) {
    // Parsed before the text is moved away. No text gives the guide of an empty one, and text_
    // still tells the two cases apart.
    guide_ = ParseGuide(text.value_or(""));
    text_ = std::move(text);
    platform_id_ = platform_id;
  }

  /// Whether the guide there differs from the one held.
  bool ReadOwnFolder() {
    auto text = ReadGuideFile(own_folder_ + u"guide.txt");
    // Compares the whole content. When nothing can be read where a text was held, that is a change
    // as well, and empties the guide.
    if (text == text_) return false;
    Adopt(std::move(text), 0);
    return true;
  }

  void Watch(platform::StopToken& stop) {
    while (stop.SleepFor(kWatchInterval)) {
      Locked([&] {
        // The flag is tested first: ReadOwnFolder would replace a guide that came from the
        // control.
        if (is_fed_ || !ReadOwnFolder()) return ZVMP_OK;
        Report(ServiceGuideEvent::kScheduleChanged);
        const Service* selected = selection_ ? guide_.Find(selection_->first_id, selection_->second_id) : nullptr;
        // A change that leaves the selected description as it was brings the first event only, and
        // so does a guide in which the service is gone.
        if (selected != nullptr && SdpOf(*selected) != selection_->sdp) Report(ServiceGuideEvent::kSelectAgain);
        return ZVMP_OK;
      });
    }
  }

  ModuleResult Feed(const ServiceGuideDatagram& datagram) {
    if (datagram.data == nullptr) return ZVMP_E_INVALIDARG;
    if (auto text = carousel_.Add({datagram.data, datagram.size})) {
      // Without the file the guide still serves, until the channel list is loaded again.
      if (!store_folder_.empty()) platform::ReplaceFile(StorePath(datagram.platform_id), AsBytes(*text));
      Adopt(std::move(text), datagram.platform_id);
    }
    // Success means that some guide is held, not that this datagram completed one: further parts
    // of a new version answer with success while the old guide still serves.
    return text_ ? ZVMP_OK : ZVMP_E_FAIL;
  }

  /// The name goes in as hexadecimal digits, so that a broadcast cannot choose the path.
  std::u16string StorePath(uint32_t platform_id) const {
    std::u16string path = Format(u"%splatform_%u_", WithSeparator(store_folder_), platform_id);
    // Platform 7 with the name "AB" gives platform_7_4142.txt. The limit counts UTF-8 bytes, so
    // there are at most 96 digits. Without the cast, a byte above 0x7F would be widened as a
    // negative number where char is signed, and give more than two digits.
    for (const char byte : ToUtf8(platform_name_).substr(0, kLongestNameInPath))
      path += Format(u"%02x", static_cast<uint8_t>(byte));
    return path + u".txt";
  }

  // Guards the fields below except watcher_, which Stop uses without it.
  std::mutex mutex_;
  decltype(EngineStartRecord::on_event) on_event_;
  std::u16string own_folder_;
  std::u16string store_folder_;
  std::u16string platform_name_;
  /// From the first `Prepare` on, the guide comes from the control and not from the engine's own folder.
  bool is_fed_ = false;
  Carousel carousel_;
  std::optional<std::string> text_;
  Guide guide_;
  uint32_t platform_id_ = 0;
  std::optional<Selection> selection_;
  // Declared last and so destroyed first, while the fields that Watch uses are still there.
  platform::Thread watcher_;
};

}  // namespace
}  // namespace zvmp::guide_engine

namespace zvmp {

HRESULT CoCreateServiceGuideEngine(const GUID& iid, void** out) {
  return CreateInstance<guide_engine::Engine>(iid, out);
}

}  // namespace zvmp
