#include "si/epg/service_class.h"

#include "framework/containers.h"

namespace zvmp::si {
namespace {

constexpr uint32_t kAudioTypes[] = {kStreamMpeg1Audio, kStreamMpeg2Audio, kStreamAacAdts, kStreamAacLatm,
                                    kStreamAc3};
constexpr uint32_t kMainVideoTypes[] = {kStreamMpeg1Video, kStreamMpeg2Video, kStreamH264};
constexpr uint32_t kOtherVideoTypes[] = {kStreamMpeg4Video, kStreamVideo42};
constexpr uint32_t kOtherPlayableVideoTypes[] = {kStreamVideo42, kStreamVideo43};

bool HasStreamOf(const EpgServiceInfo& service, std::span<const uint32_t> types) {
  return std::ranges::any_of(
      service.streams, [types](const EpgStreamInfo& stream) { return ContainsValue(types, stream.stream_type); });
}

bool HasAudio(const EpgServiceInfo& service) {
  return HasStreamOf(service, kAudioTypes) || std::ranges::any_of(service.streams, [](const EpgStreamInfo& stream) {
           return stream.stream_type == kStreamPrivateData && stream.detail.kind == EpgDetailKind::kAc3;
         });
}

}  // namespace

EpgServiceClass ClassifyService(const EpgServiceInfo& service) {
  if (HasStreamOf(service, kMainVideoTypes)) return EpgServiceClass::kTv;
  if (!HasAudio(service)) return EpgServiceClass::kOther;
  return HasStreamOf(service, kOtherVideoTypes) ? EpgServiceClass::kOtherVideo : EpgServiceClass::kRadio;
}

bool IsService(EpgServiceInfo& service) {
  service.service_class = ClassifyService(service);
  if (service.service_class == EpgServiceClass::kOther) return false;
  service.scrambled = service.scrambled || std::ranges::any_of(service.streams, &EpgStreamInfo::scrambled);
  return true;
}

bool HasAudioOrVideo(const EpgServiceList& list) {
  return std::ranges::any_of(list.services, [](const EpgServiceNode& node) {
    return HasAudio(node.info) || HasStreamOf(node.info, kMainVideoTypes) ||
           HasStreamOf(node.info, kOtherPlayableVideoTypes);
  });
}

}  // namespace zvmp::si
