// The components of a service, in the records of the engine.
#pragma once

#include <vector>

#include "zvmp/guide.h"
#include "zvmp/modules/engine.h"
#include "zvmp/tv_control.h"

namespace zvmp {

class ServiceLayout {
 public:
  explicit ServiceLayout(ITVService& service);

  bool HasVideo() const;

  /// These write the entries that there are components for, and leave the others.
  void FillServiceRecord(EngineServiceRecord& record) const;
  void FillCodecLists(EngineCodecLists& lists) const;
  void FillStreamDescriptors(IDigitalTVControl& control, EngineStreamDescriptors& descriptors) const;

 private:
  struct Stream {
    ComPtr<IComponent> component;
    ComponentCategory category;
    EngineCodec codec;
    uint32_t pid;
  };

  /// Calls `visit(stream, index)` for as many streams of these categories as a list of the engine's holds.
  template <typename Visit>
  void ForEach(std::initializer_list<ComponentCategory> categories, Visit visit) const;

  std::vector<Stream> streams_;
};

}  // namespace zvmp
