// What the recorder's writer is given when it falls behind.

#include "mp4_recorder/sample_queue.h"

#include <gmock/gmock.h>

#include "support/heard_lines.h"

namespace zvmp::mp4 {
namespace {

using test::HeardLines;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr int kKeyFrameInterval = 5;

/// Of a stream with a key frame every fifth picture, all of one size, and sound frames of another.
Sample Picture(int64_t number) {
  return {.is_video = true,
          .time_ms = number * 40,
          .header = {.key_frame = number % kKeyFrameInterval == 0},
          .frame = Bytes(1000)};
}

Sample Sound(int64_t number) { return {.time_ms = number * 40, .frame = Bytes(100)}; }

class Mp4Queue : public testing::Test {
 protected:
  Mp4Queue() { SetLogListener(log_); }
  ~Mp4Queue() override { SetLogListener(nullptr); }

  /// "k" for a key frame that is queued, "p" for another picture, "a" for sound, "-" for a drop.
  std::string Push(const Sample& sample) {
    if (!queue_.Push(sample)) return "-";
    return !sample.is_video ? "a" : sample.header.key_frame != 0 ? "k" : "p";
  }

  // Room for four pictures, or three and a sound frame.
  SampleQueue queue_{4 * SizeOf(Picture(0)), "/recordings/clip.mp4"};
  const std::shared_ptr<HeardLines> log_ = std::make_shared<HeardLines>();
};

TEST_F(Mp4Queue, DropsPicturesUpToTheNextKeyFrameAndSaysSoOnceForEachRunOfDrops) {
  // The writer is held: the queue fills, and what comes after is dropped, the key frame too.
  std::string outcomes;
  for (int n = 0; n < 6; ++n) outcomes += Push(Picture(n));
  outcomes += Push(Sound(5));
  EXPECT_EQ(outcomes, "kppp---");
  ASSERT_THAT(log_->Lines(), ElementsAre(HasSubstr("/recordings/clip.mp4")));

  // The writer catches up. Sound that fits is queued, and pictures only from the next key frame on, all in the
  // same run of drops.
  EXPECT_EQ(queue_.Take().size(), 4u);
  outcomes.clear();
  for (int n = 6; n < 12; ++n) {
    outcomes += Push(Picture(n));
    outcomes += Push(Sound(n));
  }
  EXPECT_EQ(outcomes, "-a-a-a-akapa");
  EXPECT_EQ(log_->Lines().size(), 1u);
  // A second run, in which sound that still fits is queued.
  outcomes = Push(Picture(12));
  outcomes += Push(Sound(12));
  EXPECT_EQ(outcomes, "-a");
  EXPECT_EQ(log_->Lines().size(), 2u);

  const std::vector<Sample> written = queue_.Take();
  const auto first_picture = std::ranges::find(written, true, &Sample::is_video);
  ASSERT_NE(first_picture, written.end());
  EXPECT_EQ(first_picture->time_ms, Picture(10).time_ms);
  EXPECT_EQ(first_picture->header.key_frame, 1u);
}

}  // namespace
}  // namespace zvmp::mp4
