/*
 * Takes blocks from the tuner, either pushed by the driver or read in a loop on its own thread,
 * and delivers them to the clients whose data is on. Each block gets a rising number as it
 * arrives. SwitchOff and Seek first wait for a running read and then record the last number, so
 * that older blocks can be recognised and dropped at delivery. On a shared tuner Deliver either
 * splits the block by PID or offers it whole to each client.
 */
#include "source/tuner/data_feed.h"

#include <utility>

namespace zvmp::source {
namespace {

// On a shared tuner with none of these standards, Deliver gives every client the whole block.
constexpr SourceCaps kSplitStandards = kCapDvbt | kCapIsdbt | kCapTdmb | kCapAtsc | kCapCttb;

constexpr uint32_t kDefaultReadIntervalMs = 5;
constexpr uint32_t kDefaultIdleIntervalMs = 20;
constexpr Milliseconds kRepeatInterval = 10ms;

}  // namespace

bool DataFeed::Start() {
  const TunerFeatures features = driver_.Features();
  pushed_ = (features.more_flags & TunerFeatures::kAlwaysPushes) != 0 ||
            (features.flags & TunerFeatures::PushFlag(driver_.Standard())) != 0;
  if (pushed_) {
    const TunerPushCallback push = {OnPush, this};
    return driver_.Set(TunerProperty::Of(TunerPropertyId::kDataCallback, push)) == TunerResult::kOk;
  }
  return thread_.Start(
      "zv-tuner-read", [this](platform::StopToken& stop) { ReadLoop(stop); },
      driver_.IsShared() ? platform::Priority::kHigh : platform::Priority::kNormal);
}

void DataFeed::Stop() {
  // Comes first, because Offer may be waiting to repeat a refused block, and the thread could not
  // end before that wait does.
  stopping_.Set();
  if (pushed_) driver_.Set({TunerPropertyId::kDataCallback});
  thread_.Stop();
}

void DataFeed::SwitchOn(TunerClient& client, TunerDataCallback callback) {
  const CAutoLock lock(switch_lock_);
  client.data.Set(callback);
  // The exchange makes a repeated SwitchOn for the same client count once. The driver is called
  // for the first client, when the count goes from 0 to 1, and not for the second.
  if (!client.data_on.exchange(true) && clients_on_++ == 0) driver_.Call(&ITuner::EnableData);
}

void DataFeed::SwitchOff(TunerClient& client) {
  bool was_on = false;
  {
    const CAutoLock lock(switch_lock_);
    client.data.Set({});
    was_on = client.data_on.exchange(false);
    if (was_on && --clients_on_ == 0) driver_.Call(&ITuner::DisableData);
  }
  if (was_on) {
    // Done after switch_lock_ is released, as a call that is awaited may need that lock. If the
    // running read brings block 41, 41 becomes the last stale block, and the client's data starts
    // again at 42 at the earliest.
    AwaitCalls(&read_);
    client.last_stale_block = last_block_.load();
  }
  client.data.Await();
}

TunerResult DataFeed::Seek(const TunerProperty& position) {
  // Raised before the wait, so that ReadOnce begins no new driver read while the position changes.
  ++seeks_running_;
  AwaitCalls(&read_);
  const uint64_t last_block = last_block_;
  const TunerResult result = driver_.Set(position);
  // Set just on success, so a failed seek discards nothing, and before the counter drops, so that
  // reading resumes with the new limit in place. With 41 as the last block, a repeated offer of 41
  // ends and 42 is delivered.
  if (result == TunerResult::kOk) last_block_before_seek_ = last_block;
  --seeks_running_;
  if (result != TunerResult::kOk) return result;
  const ClientList::Snapshot clients = clients_.All();
  for (const auto& client : *clients) client->data.Await();
  return result;
}

void DataFeed::BeforeDriverEvent() {
  // `read_` belongs to the reading thread, so an event from another thread must leave it alone.
  // The later reset in ReadOnce then has no effect.
  if (thread_.IsCurrent()) read_.reset();
}

int32_t DataFeed::OnPush(void* context, uint8_t* data, uint32_t size) {
  auto& feed = *static_cast<DataFeed*>(context);
  const uint64_t number = ++feed.last_block_;
  if (data == nullptr || !feed.driver_.IsRunning()) return feed.driver_.IsShared() ? 0 : -1;
  // Pushes may come from several threads, and the splitter and reader lists serve one delivery at
  // a time.
  const CAutoLock lock(feed.push_lock_);
  return feed.Deliver({data, size}, number);
}

void DataFeed::ReadLoop(platform::StopToken& stop) {
  Bytes storage(kTunerBlockSize);
  const TunerBuffer buffer = {.data = storage.data(), .capacity = kTunerBlockSize};
  TunerReadPlan read = {kDefaultReadIntervalMs, buffer};
  TunerIdlePlan idle = {kDefaultIdleIntervalMs, kTunerBlockSize};
  if (driver_.Call(&ITuner::PrepareRead, &read, &idle) != TunerResult::kOk) {
    // A driver that fails may already have changed the plans, so the defaults are put back.
    read.interval_ms = kDefaultReadIntervalMs;
    idle.interval_ms = kDefaultIdleIntervalMs;
  }
  while (stop.SleepFor(Milliseconds(ReadOnce(buffer) ? read.interval_ms : idle.interval_ms))) {
  }
}

bool DataFeed::ReadOnce(const TunerBuffer& buffer) {
  if (!driver_.IsRunning()) return false;
  TunerBuffer request = buffer;
  uint32_t length = buffer.capacity;
  // Entered before the seek counter is looked at: either this read sees the seek and does not call
  // the driver, or the seek sees this read and waits for it.
  read_.emplace(&read_);
  const TunerResult result =
      seeks_running_ == 0 ? driver_.Call(&ITuner::ReadTS, &request, &length) : TunerResult::kRefused;
  // Counted before the read scope ends, so whoever awaited the read finds its number in
  // last_block_. Failed and refused reads use up numbers too.
  const uint64_t number = ++last_block_;
  read_.reset();
  if (result != TunerResult::kOk || length == 0 || length > buffer.capacity) return false;
  Deliver({buffer.data, length}, number);
  return true;
}

int32_t DataFeed::Deliver(MutableByteSpan block, uint64_t number) {
  const ClientList::Snapshot clients = clients_.All();
  if (clients->empty()) return 0;
  if (!driver_.IsShared()) {
    const TunerClient& client = *clients->front();
    // A block that was read has no way back to the tuner, so it waits for its user as on a shared tuner.
    if (!pushed_) {
      Offer(client, block, number);
      return 1;
    }
    return client.data.CallIf([&] { return IsDue(client, number); }, block.data(),
                              static_cast<uint32_t>(block.size()), false);
  }
  if (!driver_.Serves(kSplitStandards)) {
    for (const auto& client : *clients) Offer(*client, block, number);
    return 1;
  }
  // The splitter may hold the start of a packet from the previous block. If that block was 41 and
  // the seek limit is 41, the rest of the packet will never come, so the piece is dropped.
  if (std::exchange(last_block_split_, number) <= last_block_before_seek_) splitter_.DropCarry();
  readers_.clear();
  readers_pids_.clear();
  for (const auto& client : *clients) {
    if (!IsDue(*client, number)) continue;
    // The two lists run in parallel, because the splitter names a reader by its index. The plain
    // pointers stay valid through the snapshot in `clients`.
    readers_.push_back(client.get());
    readers_pids_.push_back(client->pids.Get());
  }
  splitter_.Split(block, readers_pids_,
                  [&](size_t reader, ByteSpan packets) { Offer(*readers_[reader], packets, number); });
  return 1;
}

void DataFeed::Offer(const TunerClient& client, ByteSpan data, uint64_t number) {
  const auto wanted = [&] { return IsDue(client, number); };
  if (!wanted()) return;
  uint32_t repeat = 0;
  if (driver_.Get(TunerProperty::Of(TunerPropertyId::kRepeatBlocks, &repeat)) != TunerResult::kOk) repeat = 0;
  while (client.data.CallIf(wanted, data.data(), static_cast<uint32_t>(data.size()), repeat != 0) == 0) {
    // CallIf also answers 0 when there is no callback or the block is no longer due, so both are
    // checked here to tell them from a refusal. With a repeat count of 0 a block is offered once;
    // otherwise it is offered again every 10 ms until it is taken, out of date, or the feed stops.
    if (repeat == 0 || !wanted() || !client.data.Get() || stopping_.Wait(kRepeatInterval)) return;
  }
}

}  // namespace zvmp::source
