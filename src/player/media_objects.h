// The player's list of selectable objects.
#pragma once

#include "player/copy_enumerator.h"
#include "player/player_core.h"

namespace zvmp {

class MediaObjects final : public PlayerPart<IMediaObjects> {
 public:
  explicit MediaObjects(PlayerCore& core) : PlayerPart(core) {}

  HRESULT EnumObjects(IEnumObjects** out) override {
    return StoreNew<CEnumObjects>(out, u"CEnumObjects class", list_);
  }

  // Makes `object` the one selected in its group: the listed members with the same key are told 1
  // (deselected) first, and only then is `object` told 0. It need not be in the list itself.
  HRESULT SelectObject(IMediaObject* object) override {
    if (object == nullptr) return E_POINTER;
    return Guarded([&] {
      const uint32_t key = ValueOf(*object, &IMediaObject::GetGroupKey);
      for (const auto& listed : list_->Get()) {
        const auto other = listed.As<IMediaObject>();
        // Entries that are not media objects are skipped, as is `object`, which must not be
        // deselected here.
        if (other && other != object && ValueOf(*other, &IMediaObject::GetGroupKey) == key)
          other->SetDeselected(1, key);
      }
      object->SetDeselected(0, key);
      return S_OK;
    });
  }

 private:
  const std::shared_ptr<SharedList<IUnknown>> list_ = std::make_shared<SharedList<IUnknown>>();
};

}  // namespace zvmp
