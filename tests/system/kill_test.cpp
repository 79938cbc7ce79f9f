// The host is killed at random moments while it records and saves (see kill_host.cpp). Each time, what it left
// must be sound: the channel list loads as the one saved last or the one being saved, every cached section that is
// whole has its CRC, every transport-stream recording is whole packets that libav reads to their end, and every MP4
// recording, from the moment its file exists, opens in libav, which reads its packets up to the last whole
// fragment. ZVMP_KILLS sets how many times, ZVMP_KILL_SEED the moments.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <random>
#include <thread>

#include <gmock/gmock.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "broadcast/demo/demo.h"
#include "broadcast/tables.h"
#include "system/live_host.h"
#include "zvmp/guide.h"

namespace zvmp::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kTsPacketSize = 188;
constexpr uint32_t kDemoServices = 5;
constexpr size_t kEitRecordHeaderSize = 28;
constexpr size_t kSectionHeaderSize = 3;
constexpr size_t kCrcSize = 4;
// The host's lines: "scanning", then "selecting", "saving" and "saved" for each channel. Every kill falls among
// its first four channels; every second one soon after a "saving", where a save is most likely under way.
constexpr int kChannelsBeforeKill = 4;
constexpr int kLinesOfAChannel = 3;
constexpr int kLinesBeforeKill = 1 + kChannelsBeforeKill * kLinesOfAChannel;
constexpr int kMostMicrosecondsAfterLine = 30000;
constexpr int kMostMicrosecondsIntoASave = 3000;

uint32_t FromEnvironment(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

/// What the host said about its saves.
struct Saves {
  std::optional<int> done;     // The current service of the last save that finished.
  std::optional<int> pending;  // One that began and did not say that it finished.

  void Hear(std::string_view line) {
    if (line.starts_with("saving ")) pending = std::atoi(line.data() + 7);
    if (line.starts_with("saved ")) done = std::atoi(line.data() + 6), pending.reset();
  }
};

/// What the checks saw, for the figures.
struct Tally {
  uint32_t lists = 0;
  uint32_t during_save = 0;
  uint32_t recordings = 0;
  uint32_t cut_recordings = 0;
  uint64_t packets = 0;
  uint32_t mp4_recordings = 0;
  uint64_t mp4_packets = 0;
  uint32_t temporaries = 0;  // Of recordings that the kill cut before their files had their names.
};

/// Runs the host until it has said `lines` lines and `microseconds` more have passed, then kills it.
void RunAndKill(const fs::path& work, int lines, int microseconds, Saves& saves) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  std::string program = BinFolder() / "kill_host", folder = work;
  char* argv[] = {program.data(), folder.data(), nullptr};
  pid_t child = 0;
  const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  FILE* out = fdopen(pipe_ends[0], "r");
  if (error != 0) std::fclose(out);
  ASSERT_EQ(error, 0);

  char line[256];
  for (int heard = 0; heard < lines && std::fgets(line, sizeof line, out) != nullptr; ++heard) {
    saves.Hear(line);
  }
  std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  while (std::fgets(line, sizeof line, out) != nullptr) saves.Hear(line);
  std::fclose(out);
  EXPECT_TRUE(WIFSIGNALED(status)) << "the host ended by itself with " << WEXITSTATUS(status);
}

/// What is on disk now is what the next run replaces.
void ExpectChannelListLoads(const TempFolder& work_folder, Saves& saves, Tally& tally) {
  Host host(work_folder);
  IChannelScan& scan = host.Scan();
  const HRESULT loaded = scan.LoadChannelList(work_folder.Wide().c_str());
  if (!saves.done && loaded == S_FALSE) return;  // Killed before its first save reached the disk.
  ASSERT_EQ(loaded, S_OK);
  ++tally.lists;
  int32_t current = -1;
  EXPECT_EQ(scan.GetCurrentService(&current, nullptr), S_OK);
  EXPECT_TRUE(current == saves.done || current == saves.pending) << current;
  saves = {.done = current};
  ComPtr<IEnumTVServices> services;
  ASSERT_EQ(scan.EnumServices(services.Put()), S_OK);
  uint32_t count = 0;
  EXPECT_EQ(services->GetCount(&count), S_OK);
  EXPECT_EQ(count, kDemoServices) << "the section cache did not replay";
}

uint32_t ReadLe32(const Bytes& bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

bool IsWholeSection(ByteSpan section) {
  if (section.size() < kSectionHeaderSize + kCrcSize) return false;
  const size_t length = kSectionHeaderSize + ((size_t{section[1]} & 0x0F) << 8 | section[2]);
  const ByteSpan crc = section.last(kCrcSize);
  const uint32_t stored = uint32_t{crc[0]} << 24 | uint32_t{crc[1]} << 16 | uint32_t{crc[2]} << 8 | crc[3];
  return length == section.size() && broadcast::Crc32(section.first(section.size() - kCrcSize)) == stored;
}

/// Each file holds a whole section; the events' file holds whole records up to one that may be cut.
void ExpectCachedSectionsWhole(const fs::path& cache) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(cache)) {
    const std::string name = entry.path().filename();
    if (!entry.is_regular_file() || name.starts_with('.')) continue;
    ++files;
    const Bytes content = ReadFile(entry.path());
    if (name != "EIT.scb") {
      EXPECT_TRUE(IsWholeSection(content)) << entry.path();
      continue;
    }
    for (size_t offset = 0; offset + kEitRecordHeaderSize <= content.size();) {
      const size_t name_size = 2 * size_t{ReadLe32(content, offset + 12)};
      const size_t section_size = ReadLe32(content, offset + 20);
      const size_t section_offset = offset + kEitRecordHeaderSize + name_size;
      if (section_offset + section_size > content.size()) break;
      EXPECT_TRUE(IsWholeSection(ByteSpan(content).subspan(section_offset, section_size))) << offset;
      offset = section_offset + section_size;
    }
  }
  EXPECT_GT(files, 0u);
}

/// The index at its start, and its fragments after it, the last of which may be cut. A file that the kill found
/// before its index is still under its temporary name.
void ExpectMp4Plays(const fs::path& path, Tally& tally) {
  AVFormatContext* file = nullptr;
  ASSERT_GE(avformat_open_input(&file, path.c_str(), nullptr, nullptr), 0) << path << " has no index";
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(file, packet) >= 0) {
    ++tally.mp4_packets;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&file);
  ++tally.mp4_recordings;
}

/// Whole packets from the first byte, a cut one at most at the end, and libav reads them through.
void ExpectRecordingsPlay(const fs::path& records, Tally& tally) {
  av_log_set_level(AV_LOG_QUIET);
  for (const auto& entry : fs::directory_iterator(records)) {
    if (entry.path().filename().string().starts_with('.')) {
      ++tally.temporaries;
      continue;
    }
    if (entry.path().extension() == ".mp4") {
      ExpectMp4Plays(entry.path(), tally);
      continue;
    }
    const Bytes content = ReadFile(entry.path());
    const size_t packets = content.size() / kTsPacketSize;
    for (size_t packet = 0; packet < packets; ++packet) {
      ASSERT_EQ(content[packet * kTsPacketSize], 0x47) << entry.path() << " packet " << packet;
    }
    ++tally.recordings;
    tally.cut_recordings += content.size() % kTsPacketSize != 0;
    tally.packets += packets;
    if (packets == 0) continue;
    AVFormatContext* file = nullptr;
    ASSERT_GE(avformat_open_input(&file, entry.path().c_str(), nullptr, nullptr), 0) << entry.path();
    AVPacket* packet = av_packet_alloc();
    int result = 0;
    while ((result = av_read_frame(file, packet)) >= 0) av_packet_unref(packet);
    EXPECT_EQ(result, AVERROR_EOF) << entry.path();
    av_packet_free(&packet);
    avformat_close_input(&file);
  }
  fs::remove_all(records);
}

TEST(Kill, WhatTheHostSavedAndRecordedSurvivesItsBeingKilled) {
  const uint32_t kills = FromEnvironment("ZVMP_KILLS", 10);
  const uint32_t seed = FromEnvironment("ZVMP_KILL_SEED", 17);
  const TempFolder air, work;
  broadcast::WriteDemo("dvb-t", air.Path(), broadcast::MakeTime(2026, 1, 31, 20));
  setenv("ZVMP_AIR", air.Path().c_str(), 1);
  setenv("ZVMP_AIR_SPEED", "8", 1);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> lines(1, kLinesBeforeKill), channels(0, kChannelsBeforeKill - 1);
  std::uniform_int_distribution<int> microseconds(0, kMostMicrosecondsAfterLine),
      into_save(0, kMostMicrosecondsIntoASave);

  // The saves of one run replace those of the run before.
  Saves saves;
  Tally tally;
  for (uint32_t kill = 0; kill < kills; ++kill) {
    SCOPED_TRACE(testing::Message() << "kill " << kill << " of seed " << seed);
    if (kill % 2 == 0) {
      RunAndKill(work.Path(), lines(random), microseconds(random), saves);
    } else {
      RunAndKill(work.Path(), 1 + kLinesOfAChannel * channels(random) + 2, into_save(random), saves);
    }
    tally.during_save += saves.pending.has_value();
    ExpectChannelListLoads(work, saves, tally);
    if (saves.done) ExpectCachedSectionsWhole(work / "EPG");
    if (fs::exists(work / "records")) ExpectRecordingsPlay(work / "records", tally);
    if (HasFatalFailure()) return;
  }
  size_t litter = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
    litter += entry.path().filename().string().starts_with('.');
  std::cout << kills << " kills, " << tally.during_save << " of them during a save: " << tally.lists
            << " channel lists loaded, " << litter + tally.temporaries << " temporary files left, "
            << tally.recordings << " recordings of " << tally.packets << " whole packets, " << tally.cut_recordings
            << " of them cut inside a packet, " << tally.mp4_recordings << " MP4 recordings of "
            << tally.mp4_packets << " packets\n";
}

}  // namespace
}  // namespace zvmp::test
