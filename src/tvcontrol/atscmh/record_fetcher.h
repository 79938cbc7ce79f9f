// The guide engine's records.
#pragma once

#include "guide/ip_service.h"
#include "platform/bytes.h"

namespace zvmp {

/// All that it takes to find one platform's guide again: an entry of a saved channel list.
struct ServiceGuideEntry {
  std::u16string platform_name;
  std::u16string folder;
  /// Its trailing value is the platform id.
  TuneLocator locator;

  /// Tells the engine which guide is meant, before a datagram or `OpenPlatform`.
  void Announce(IServiceGuideEngine& engine) const;
  /// Whether a load can open the guide again: the engine keeps it in the folder, under the platform's name.
  bool CanRestore() const { return !folder.empty() && !platform_name.empty(); }
};

Bytes WriteGuideEntries(std::span<const ServiceGuideEntry> entries);
/// The whole ones.
std::vector<ServiceGuideEntry> ReadGuideEntries(ByteSpan payload);

/// The service records that the engine had when this was made. Schedules are read when they are asked for.
class CEsgRecordFetcher final : public GuideRecordStore {
 public:
  /// `locator` is where the platform was found, if the control found it.
  CEsgRecordFetcher(IServiceGuideEngine& engine, const std::optional<TuneLocator>& locator);

  const std::optional<TuneLocator>& Locator() const { return locator_; }
  /// Whether the service stands for this record of this guide.
  bool Describes(const ServiceGuideRecord& record, CTVService& service) const;

  std::span<const ServiceGuideRecord> Records() const override { return records_; }
  std::vector<ServiceGuideScheduleEntry> ScheduleOf(const ServiceGuideRecord& record) const override;
  uint32_t PlatformOf(const ServiceGuideRecord& record) const override {
    return locator_ ? locator_->trailing_value : record.platform_id;
  }

 private:
  IServiceGuideEngine& engine_;
  const std::optional<TuneLocator> locator_;
  std::vector<ServiceGuideRecord> records_;
};

}  // namespace zvmp
