/*
 * Sets up and drives a complete receiver for tests. A Bench prepares the module folder, the folder
 * that stands for the air and the shared device manager; a Receiver then creates one player on it
 * and pairs it with a scripted engine. Opening gives the control and scan interfaces that the
 * later steps use, so the usual order is Open, Scan, Select, Play. Player operations finish
 * through events, so the helpers start one and then wait in the EventLog for its outcome. The
 * guide readers turn the COM enumerations into plain vectors and strings that a test can compare.
 */
#include "receiver/receiver.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "guide/enumerator.h"
#include "platform/file.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;

}  // namespace

Bench::Bench(int speed) {
  setenv("ZVMP_AIR", air.Path().c_str(), 1);
  setenv("ZVMP_AIR_SPEED", std::to_string(speed).c_str(), 1);
  platform::SetExecutableFolder(folder.Wide());
  Install("tuners/ZvFileTuner.dll");
}

// The manager is stopped while the folders and the scripted modules still exist. As the last
// declared of the COM and folder members, manager_ is also released before them.
Bench::~Bench() {
  if (manager_) manager_->Stop();
  platform::SetExecutableFolder({});
}

void Bench::Broadcast(uint32_t frequency_khz, ByteSpan capture, const std::string& extension) {
  // An existing file is overwritten in place and cut to length afterwards, so a capture of equal
  // size never makes the file shorter for whoever has it open.
  platform::File file(air.Narrow() + std::to_string(frequency_khz) + extension, platform::File::kOpenOrCreate);
  EXPECT_TRUE(file.Write(capture) && file.Truncate(capture.size()));
}

// Removes only a ".ts" capture; one broadcast with another extension stays.
void Bench::TakeOffAir(uint32_t frequency_khz) { fs::remove(air / (std::to_string(frequency_khz) + ".ts")); }

void Bench::Install(const fs::path& module) {
  fs::create_directories((folder / module).parent_path());
  // Throws if the link exists already, so a module can be installed once per Bench. The
  // constructor has already installed the file tuner.
  fs::create_symlink(BinFolder() / module, folder / module);
}

ISourceDeviceManager& Bench::Manager() {
  if (!manager_) {
    EXPECT_EQ(CoCreateZVSourceDeviceManager(IID_ISourceDeviceManager, manager_.PutVoid(), nullptr), S_OK);
    EXPECT_EQ(manager_->Start(0), S_OK);
  }
  return *manager_;
}

ComPtr<ISourceContext> Bench::Context(uint32_t type, size_t nth) {
  ComPtr<IEnumSourceContext> contexts;
  Manager().EnumSourceContexts(type, contexts.Put());
  for (ComPtr<ISourceContext> context; contexts->Next(1, context.Put(), nullptr) == S_OK;) {
    // The counter goes down only on a matching type, as && stops earlier otherwise. With nth = 1
    // the first match is passed over and the second returned.
    if (ValueOf(*context, &ISourceContext::GetType) == type && nth-- == 0) return context;
  }
  return nullptr;
}

Receiver::Receiver(Bench& bench) : bench_(bench) {
  EXPECT_EQ(CoCreateZVMediaPlayer(IID_IMediaPlayerControl, player.PutVoid()), S_OK);
  player->Advise(0, events.Get());
  settings = player.As<IPlayerSettings>();
  // Engines are paired by order of construction: the first Receiver of a Bench gets engine 0, the
  // second engine 1.
  engine = &bench.modules.Engine(bench.players_++);
}

Receiver::~Receiver() {
  player->Close();
  events->SetHandler(nullptr);
}

HRESULT Receiver::Open(ISourceContext* context, const char16_t* path) {
  if (const HRESULT result = player->Open(context, nullptr, path, 0, nullptr); Failed(result)) return result;
  player->GetControl(control.Put());
  scan = control.As<IChannelScan>();
  if (sets_work_folder) {
    EXPECT_EQ(settings->SetSettingString(kSettingWorkFolder, bench_.work.Wide().c_str()), S_OK);
  }
  // Success of the call above only means that opening has begun; the connection's own result comes
  // with this event. E_PENDING tells a test that none came.
  const auto connected = events->Await(ZVMP_EV_DTV_ConnectResult);
  return connected ? ResultFromParam(connected->p1) : E_PENDING;
}

void Receiver::Scan(uint32_t start, uint32_t end, uint32_t step) {
  ASSERT_EQ(scan->ScanRange(start, end, step, 0, nullptr), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_ScanComplete));
}

void Receiver::Select(ITVService* service) {
  ASSERT_NE(service, nullptr);
  ASSERT_EQ(scan->SelectService(service), S_OK);
  ASSERT_TRUE(events->Await(ZVMP_EV_DTV_TuneDone, 0));
}

void Receiver::Play() {
  ASSERT_EQ(player->Play(), S_OK);
  // Looks at bytes the engine has kept, so it can't succeed with only_drains set, where the engine
  // discards them.
  ASSERT_TRUE(Eventually([this] { return engine->ReceivedSize() > 0; }));
}

std::vector<ComPtr<ITVService>> Receiver::Services() const {
  const auto guide = ObjectOf(*control, &IDigitalTVControl::GetProgramGuide);
  std::vector<ComPtr<ITVService>> services;
  // The list's size is the next index, and a null service ends the loop. Adopt takes over the
  // reference that GetService returned.
  while (ITVService* service = guide->GetService(static_cast<int32_t>(services.size()))) {
    services.push_back(ComPtr<ITVService>::Adopt(service));
  }
  return services;
}

std::vector<std::u16string> Receiver::Names() const {
  std::vector<std::u16string> names;
  for (const auto& service : Services()) names.push_back(NameOf(*service));
  return names;
}

ComPtr<ITVService> Receiver::Service(std::u16string_view name) const {
  for (const auto& service : Services()) {
    if (NameOf(*service) == name) return service;
  }
  return nullptr;
}

std::u16string NameOf(ITVService& service) { return TextOf(service, &ITVService::GetText2).value_or(u""); }

std::u16string LocatorTextOf(ITVService& service) { return TextOf(service, &ITVService::GetText3).value_or(u""); }

std::vector<std::u16string> TitlesOf(ITVService& service) {
  std::vector<std::u16string> titles;
  const auto programs = ObjectOf(service, &ITVService::EnumPrograms);
  while (const auto program = NextItem(programs.Get()))
    titles.push_back(TextOf(*program, &ITVProgram::GetName).value_or(u""));
  return titles;
}

}  // namespace zvmp::test
