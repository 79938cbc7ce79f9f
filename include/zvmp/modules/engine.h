// The contract of the audio/video engine module, which demultiplexes, decodes and presents what the player opens.
//
// Life of an instance: Initialize; any number of (RegisterCallBack, Open, transport calls, Close); Destroy. The
// configuration may be set and read at any time in between, also while closed, and is kept. The player makes one
// transport call at a time, but configuration, positions and PushData come from any thread, a callback's included.
// Stop and Close wait for the engine's threads, and no callback is made once they have returned.
//
// The player looks an entry point up when it needs it, and takes a missing one as having answered `ZVMP_E_FAIL`.
#pragma once

#include "zvmp/modules/engine_metadata.h"
#include "zvmp/stream_info.h"

namespace zvmp {

using EngineHandle = void*;
using MetadataHandle = void*;

/// The answers of `ZV_Player_Open` that the host sees as `ZVMP_E_MEDIA_UNSUPPORTED`.
inline constexpr ModuleResult ZVMP_E_BAD_MEDIA = 0x80000004;
inline constexpr ModuleResult ZVMP_E_NO_DECODER = 0x8000000B;

// What `ZV_Player_Open` is given. For anything but a broadcast it is a file's path (`EngineDelivery::kStored`), or
// the extension of a network stream, which may be empty and follows `kEngineUrlStreamPrefix` when the stream's
// length is known and its data comes by `ZV_Player_PushData`. A stored broadcast is `kStored` too, so an engine
// tests for these names first. The player leaves out an extension that would make a network stream one of these
// names, or that begins with the prefix when the length is not known: whatever else it is given is a stream.
inline constexpr char16_t kEngineUrlTransportStream[] = u"ts";
inline constexpr char16_t kEngineUrlRtp[] = u"rtp";
inline constexpr char16_t kEngineUrlCmmb[] = u"cmb";
inline constexpr char16_t kEngineUrlDab[] = u"stream:dab";
inline constexpr char16_t kEngineUrlUnknown[] = u"unknown";
inline constexpr char16_t kEngineUrlStreamPrefix[] = u"stream:";

/// The value is one 32-bit word unless another type is named; the size argument is its `sizeof`.
enum class EngineConfig : uint32_t {
  kVideoOutput = 0x10000000,     ///< 0 or 1. Frames are reported either way.
  kVideoRectangle = 0x10000001,  ///< `EngineRectangle`.
  kDisplayMode = 0x10000002,
  kWindow = 0x10000003,         ///< `WindowHandle`, which may be null. A refusal fails the open.
  kPictureAdjust = 0x10000004,  ///< `EnginePictureAdjust`; a get is given the bit and fills in the value.
  kHostDisplayOption = 0x1000000C,
  kDisplayOption = 0x1000000D,
  kDisplayOption2 = 0x1000000E,

  kAudioOutput = 0x10001000,  ///< 0 or 1.
  kVolume = 0x10001002,       ///< 0 to 100.
  kMute = 0x10001003,
  kAudioOutputMode = 0x10001004,
  kEqualizerEnable = 0x10001005,
  kEqualizer = 0x10001006,  ///< `EngineEqualizer`.

  kSubtitleOutput = 0x10002000,  ///< 0 or 1.
  kCaptionList = 0x10002001,     ///< `EngineCaptionList`; read only.
  kCaptionIndex = 0x10002002,    ///< -1 for none.
  kFontFolder = 0x10002003,      ///< `char16_t[kMaxPath]`.
  kSegmentMode = 0x10002004,     ///< ISDB-T: 1 one segment, 2 full, 0 unknown.

  kAudioIndex = 0x10003005,      ///< Among the audio streams.
  kSubtitleIndex = 0x10003006,   ///< -1 for none.
  kStreamsChanged = 0x10003007,  ///< 1: ask `service_info` again.
  kKeepBuffers = 0x10003008,     ///< 1 before a start at which the player's buffer was not emptied.

  kMediaInfo = 0x10004000,     ///< `EngineMediaInfo`; read only.
  kState = 0x10004002,         ///< `EngineState`; read only.
  kLanguage = 0x10004003,      ///< Preferred ISO 639-2 code, its first letter in bits 16 to 23.
  kSourceParams = 0x10004004,  ///< Three words of the source's.
  kRate = 0x10004006,          ///< For FastForward and FastScan; 1000 is normal speed.
  kDirection = 0x10004007,     ///< Negative while scanning backward; read only.
  kDelivery = 0x10004008,      ///< `EngineDelivery`. A refusal fails the open.
  kModuleFolder = 0x1000400A,  ///< `char16_t[kMaxPath + 1]`.
  kStreams = 0x1000400F,       ///< `EngineStream[]`; read only. The size argument counts entries and may be 0.
  kStreamLength = 0x10004011,  ///< The low word of a network stream's length in bytes.

  /// Words 0 and 2 of the host's display target. The data pointer is the word itself, not its address.
  kDisplayTarget0 = 0x10005000,
  kDisplayTarget2 = 0x10005001,
};

enum class EngineState : uint32_t {
  kClosed = 0,
  kStopped = 1,  ///< Also just opened.
  kPaused = 2,
  kPlaying = 3,
  kFastForward = 4,
  kFastScan = 5,
  kEnded = 6,  ///< Optional; the player starts it like a stopped engine.
};

enum class EngineDelivery : uint32_t { kUnknown = 0, kStored = 1, kNetwork = 2, kLive = 3 };

/// The audio codes run on to 0x10016 and the video codes to 0x2000A; those that the library has no use for itself
/// have no name. The host is given a GUID for each.
enum class EngineCodec : uint32_t {
  kNone = 0,
  kMpegAudio = 0x10001,  ///< Layers 1 to 3.
  kAmr = 0x10002,
  kAmrWideband = 0x10003,
  kAac = 0x10004,
  kAsfAudio = 0x10005,
  kAc3 = 0x10007,
  kCmmbAudio = 0x1000A,
  kAacLatm = 0x10012,
  kMpeg1Video = 0x20001,
  kMpeg2Video = 0x20002,
  kMpeg4Video = 0x20003,
  kH263 = 0x20004,
  kH264 = 0x20005,
  kAsfVideo = 0x20006,
  kCaption = 0x30001,
  kDvbSubtitle = 0x30002,
  kTextSubtitle = 0x30003,
  kOther = 0xFFFFFFFF,
};

inline constexpr uint32_t kEngineMaxStreams = 32;
inline constexpr uint32_t kEngineEqualizerBands = 10;
inline constexpr uint32_t kEngineSpectrumBands = 32;

struct EngineRectangle {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint32_t reserved[2] = {};
};
static_assert(sizeof(EngineRectangle) == 24);

struct EnginePictureAdjust {
  uint32_t bit = 0;  ///< One of `EnginePictureAdjustReport::mask`.
  int32_t value = 0;
};

struct EngineEqualizer {
  uint32_t enabled = 0;
  std::array<int32_t, kEngineEqualizerBands> gains = {};  ///< In dB, from 31 Hz to 16 kHz.
};
static_assert(sizeof(EngineEqualizer) == 44);

struct EngineCaptionList {
  struct Entry {
    uint32_t language = 0;  ///< 1 English, 2 French, 3 Chinese, 4 Japanese, 5 Portuguese.
    uint32_t reserved = 0;
    char name[32] = {};  ///< UTF-8.
  };

  uint32_t count = 0;
  Entry entries[kEngineMaxStreams] = {};
};
static_assert(sizeof(EngineCaptionList) == 1284);

struct EngineMediaInfo {
  int32_t stream = -1;  ///< Given by the player: the media as a whole.
  uint32_t reserved1 = 0;
  uint32_t duration_ms = 0;  ///< 0 when unknown.
  uint32_t reserved3[9] = {};
  uint32_t audio_streams = 0;
  uint32_t video_streams = 0;
  uint32_t subtitle_streams = 0;
};
static_assert(sizeof(EngineMediaInfo) == 60);

enum class EngineStreamKind : uint32_t { kAudio = 1, kVideo = 2, kSubtitle = 3 };

struct EngineStream {
  EngineStreamKind kind = {};
  EngineCodec codec = {};
  uint32_t reserved[2] = {};
  uint32_t duration_ms = 0;
  char name[72] = {};  ///< UTF-8.
  /// Video: aspect ratio x and y (both 0 for square pixels), width, height, frames in 100 s.
  /// Audio: sample rate, unused, channels, bits per sample, unused.
  uint32_t parameters[5] = {};
};
static_assert(sizeof(EngineStream) == 112);

/// For `ZV_Player_SetPositionEx`. All but the target arrive as all ones when the source does not know them.
struct EngineSeekRecord {
  uint64_t target_ms = 0;
  std::array<uint8_t, 16> source_info = {};
  int64_t byte_offset = 0;  ///< Written by the engine: where the source is to go on.
};
static_assert(sizeof(EngineSeekRecord) == 32);

// The records of the callbacks.

enum class FrameLayout : uint32_t { kNoVideo = 0, kYuv420 = 1, kNv12 = 6 };

struct EngineVideoFrame {
  FrameLayout layout = {};
  uint32_t width = 0;
  uint32_t packed_size = 0;  ///< For `kNv12`.
  uint32_t reserved3 = 0;
  uint32_t heights[3] = {};  ///< Of the planes; the first is the picture's.
  uint32_t strides[3] = {};
  const uint8_t* planes[3] = {};
  uint32_t reserved13 = 0;
};
ZVMP_ASSERT_SIZE_32(EngineVideoFrame, 56);

struct EngineAudioFrame {
  uint32_t reserved = 0;
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  uint32_t bit_rate = 0;
  uint32_t bits_per_sample = 0;
  uint8_t spectrum[kEngineSpectrumBands] = {};
};
static_assert(sizeof(EngineAudioFrame) == 52);

enum class RawFrameKind : uint32_t {
  kYuv420 = 1,
  kFormat = 3,     ///< No picture: `planes[0]` and `format_value` are two words for the host.
  kConverted = 5,  ///< Already in 32-bit pixels.
};

struct EngineRawFrame {
  RawFrameKind kind = {};
  const uint8_t* planes[3] = {};
  uint32_t format_value = 0;
  uint32_t reserved[2] = {};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t strides[3] = {};
  uint8_t key_v = 0;  ///< Pixels of this colour become transparent.
  uint8_t key_u = 0;
  uint8_t key_y = 0;
};
ZVMP_ASSERT_SIZE_32(EngineRawFrame, 52);

/// What `service_info` is asked for. The engine zeroes the record.
enum class ServiceInfoKind : uint32_t {
  kPids = 1,         ///< `EngineServiceRecord`; with room for exactly two, also that of an ISDB-T partner service.
  kCodecs = 2,       ///< `EngineCodecLists`.
  kDescriptors = 3,  ///< `EngineStreamDescriptors`.
};

/// The streams of the current service. Each list ends at its first PID of 0.
struct EngineServiceRecord {
  uint32_t video_pids[kEngineMaxStreams] = {};
  EngineCodec video_codecs[kEngineMaxStreams] = {};
  uint32_t audio_pids[kEngineMaxStreams] = {};
  EngineCodec audio_codecs[kEngineMaxStreams] = {};
  uint32_t subtitle_pids[kEngineMaxStreams] = {};
  EngineCodec subtitle_codecs[kEngineMaxStreams] = {};
  uint32_t ancillary_pages[kEngineMaxStreams] = {};  ///< Both of DVB subtitles only.
  uint32_t composition_pages[kEngineMaxStreams] = {};
  uint32_t text_pid = 0;
  uint32_t pcr_pid = 0;  ///< All ones for a service without components.
};
static_assert(sizeof(EngineServiceRecord) == 1032);

struct EngineCodecLists {
  EngineCodec video[kEngineMaxStreams] = {};
  EngineCodec audio[kEngineMaxStreams] = {};
};
static_assert(sizeof(EngineCodecLists) == 256);

struct EngineStreamDescriptors {
  struct List {
    EngineCodec codecs[kEngineMaxStreams] = {};
    StreamDescriptor formats[kEngineMaxStreams] = {};
  };

  List video;
  List audio;
  uint32_t reserved = 0;
};
ZVMP_ASSERT_SIZE_32(EngineStreamDescriptors, 4868);

enum class EngineEvent : uint32_t {
  kEndOfPlay = 4,         ///< `EngineEndOfPlay`, or null. The player then stops the engine from another thread.
  kReady = 5,             ///< Once for each Open, when `kMediaInfo` and `kStreams` are known.
  kVideoReport = 7,       ///< Any data. Like `kComponentMissing` for video, but the player goes on expecting it.
  kPictureAdjust = 8,     ///< `EnginePictureAdjustReport`.
  kComponentMissing = 9,  ///< A word: `EngineComponent`.
  kComponentsChanged = 10,
  kSeekSource = 12,   ///< A word: the byte offset from which pushed data should go on, after a flush.
  kAudioReport = 17,  ///< As `kVideoReport`.
  kNotice = 18,
};

/// The player knows the kinds 0 to 5.
enum class EngineComponent : uint32_t { kVideo = 1, kAudio = 3, kSubtitle = 5 };

struct EngineEndOfPlay {
  uint32_t which_end = 0;  ///< 1 and 2 reach the host as they are, anything else as 3.
  int32_t speed = 0;
};

struct EnginePictureAdjustReport {
  uint32_t mask = 0;  ///< Of the bits 1, 2, 4, 8 and 32.
  int32_t minimum = 0;
  int32_t maximum = 0;
};

/// The engine copies the table when it is registered. An entry may be null. What a callback is given need only be
/// valid during the call. A callback may set and read the configuration, but makes no transport call.
struct EngineCallbackTable {
  /// Pulls at most `*size` bytes. Above 0: that many are at `*data` until the next call. 0: none yet, so sleep and
  /// retry. -1, given once: the end. `first` is 0, but for "rtp" it is 0 for audio and 1 for video, and for "cmb"
  /// it is the address of the data pointer, with `data` unused. Data may begin only after Open and Play returned.
  int32_t (*read_data)(uintptr_t first, uint32_t* size, const uint8_t** data, void* context) = nullptr;
  /// Every block that was read, for the recorder.
  HRESULT (*ts_data)(const uint32_t* size, const uint8_t* const* data, void* context) = nullptr;
  void* unused2 = nullptr;
  /// Every picture, and one for each ShowNextFrame. `*size` is `sizeof *frame`.
  HRESULT (*video_frame)(const EngineVideoFrame* frame, const uint32_t* size, void* extra, void* context) = nullptr;
  HRESULT (*audio_frame)(const EngineAudioFrame* frame, const uint32_t* count, void* extra,
                         void* context) = nullptr;
  void* unused5 = nullptr;
  void* unused6 = nullptr;
  /// 0 when `record` was filled.
  ModuleResult (*service_info)(void* record, const uint32_t* size, const ServiceInfoKind* kind,
                               void* context) = nullptr;
  ModuleResult (*event)(const EngineEvent* code, const void* data, const uint32_t* size, void* context) = nullptr;
  /// Coded samples, for 3GP/MP4 recording; engine_sample.h says what ours hold. `time_ms` may be null.
  HRESULT (*audio_sample)(uint32_t size, const uint8_t* const* data, const uint32_t* time_ms,
                          void* context) = nullptr;
  HRESULT (*video_sample)(uint32_t size, const uint8_t* const* data, const uint32_t* time_ms,
                          void* context) = nullptr;
  /// For a host that draws the picture itself. `*size` is `sizeof *frame`.
  ModuleResult (*raw_frame)(const EngineRawFrame* frame, const uint32_t* size, void* extra,
                            void* context) = nullptr;
  void* context = nullptr;
};
ZVMP_ASSERT_SIZE_32(EngineCallbackTable, 52);

/// The sizes with which `ZV_Player_PushData` carries no data. A flush says that the source has been moved; an
/// engine that asked for the move takes no data until then.
inline constexpr int32_t kPushEndOfStream = -1;
inline constexpr int32_t kPushFlush = -2;

enum class MetadataType : uint32_t {
  kTrack = 1,
  kTitle = 2,
  kArtist = 3,
  kAlbum = 4,
  kYear = 5,
  kGenre = 6,
  kComment = 7,
  kPicture = 8,
};

// The entry points. `ZVMP_OK` is success.

ZVMP_EXPORT ModuleResult ZV_Player_Initialize(EngineHandle* engine);
ZVMP_EXPORT ModuleResult ZV_Player_Destroy(EngineHandle* engine);
ZVMP_EXPORT ModuleResult ZV_Player_SetConfig(EngineHandle engine, EngineConfig id, const void* data, uint32_t size);
ZVMP_EXPORT ModuleResult ZV_Player_GetConfig(EngineHandle engine, EngineConfig id, void* out, uint32_t size);
ZVMP_EXPORT ModuleResult ZV_Player_RegisterCallBack(EngineHandle engine, const EngineCallbackTable* table);

/// Probes a file at once, but never waits for a stream's data; nor does Play.
ZVMP_EXPORT ModuleResult ZV_Player_Open(EngineHandle engine, const char16_t* url);
/// In any state, also after a failed Open.
ZVMP_EXPORT ModuleResult ZV_Player_Close(EngineHandle engine);
/// Goes to normal speed from any open state.
ZVMP_EXPORT ModuleResult ZV_Player_Play(EngineHandle engine);
/// Drops all that was read of a stream.
ZVMP_EXPORT ModuleResult ZV_Player_Stop(EngineHandle engine);
/// Also from `kStopped`.
ZVMP_EXPORT ModuleResult ZV_Player_Pause(EngineHandle engine);
ZVMP_EXPORT ModuleResult ZV_Player_Resume(EngineHandle engine);
/// While stopped or paused.
ZVMP_EXPORT ModuleResult ZV_Player_ShowNextFrame(EngineHandle engine);
/// Both play at `EngineConfig::kRate`: every frame, or key frames in the direction +1 or -1.
ZVMP_EXPORT ModuleResult ZV_Player_FastForward(EngineHandle engine);
ZVMP_EXPORT ModuleResult ZV_Player_FastScan(EngineHandle engine, int32_t direction);

/// Media time; for a broadcast, the time played since the last Stop.
ZVMP_EXPORT ModuleResult ZV_Player_GetPosition(EngineHandle engine, uint32_t* milliseconds);
/// Seeks in a file. It may come while the engine is closed.
ZVMP_EXPORT ModuleResult ZV_Player_SetPosition(EngineHandle engine, uint32_t milliseconds);
/// Seeks in a network stream, which the player then moves to the record's byte offset.
ZVMP_EXPORT ModuleResult ZV_Player_SetPositionEx(EngineHandle engine, EngineSeekRecord* record);

/// Offers stream data in place of `read_data`. What `*taken` leaves over is offered again.
ZVMP_EXPORT ModuleResult ZV_Player_PushData(EngineHandle engine, const uint8_t* data, int32_t size,
                                            uint32_t* taken);
/// Adds a subtitle file. An empty name drops all of them.
ZVMP_EXPORT ModuleResult ZV_Player_External_Subtitle_Open(EngineHandle engine, const char16_t* file);

/// Null when the file cannot be read. The player does not look at `*status`.
ZVMP_EXPORT MetadataHandle ZV_MetaData_Create(const char16_t* file, uint32_t* status);
/// Null when the file has no such tag.
ZVMP_EXPORT const EngineMetadataItem* ZV_MetaData_GetDataByType(MetadataHandle metadata, MetadataType type);
ZVMP_EXPORT ModuleResult ZV_MetaData_Release(MetadataHandle metadata);

}  // namespace zvmp
