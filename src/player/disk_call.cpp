#include "player/disk_call.h"

#include "platform/thread.h"

namespace zvmp {
namespace {

constexpr platform::Thread::Patience kLetGo = {0ms, u"[CallDisk] The disk does not answer\n"};

}  // namespace

bool CallDisk(const std::shared_ptr<platform::Event>& cut, std::function<void()> call) {
  if (cut && cut->IsSet()) return false;
  const auto answered = std::make_shared<platform::Event>();
  platform::Thread asker;
  const auto body = [answered, call = std::move(call)](platform::StopToken&) {
    call();
    answered->Set();
  };
  if (!asker.Start("zv-disk", body)) return false;
  platform::WaitForAny({answered.get(), cut.get()}, kDiskPatience);
  if (answered->IsSet()) {
    asker.Join();
    return true;
  }
  asker.StopWithin(kLetGo);
  return false;
}

}  // namespace zvmp
