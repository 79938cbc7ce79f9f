// The options of the media player: numbered settings, and configuration sets named by GUID.
#pragma once

#include "zvmp/unknown.h"

namespace zvmp {

// Each is a number in a range, one of a list of values, or a text of fewer than `kMaxPath` characters. Values last
// for the player's life. Ids that are not named here (12, 13, 19, 20) belong to the control of the open source.
inline constexpr uint32_t ZVMP_PROP_DISPLAY_MODE = 1;    ///< 0 to 2, at first 1.
inline constexpr uint32_t ZVMP_PROP_DISPLAY_OPTION = 2;  ///< 0 to 3.
/// The first of `kPictureAdjustSettings` ids, each of which exists once the engine has said that it supports it.
inline constexpr uint32_t ZVMP_PROP_PICTURE_ADJUST = 3;
inline constexpr uint32_t kPictureAdjustSettings = 5;
inline constexpr uint32_t ZVMP_PROP_AUDIO_OUTPUT_MODE = 9;  ///< 0 both channels, 1 the first, 2 the second.
inline constexpr uint32_t ZVMP_PROP_VOLUME = 10;            ///< 0 to 100, at first 50.
inline constexpr uint32_t ZVMP_PROP_MUTE = 11;
inline constexpr uint32_t ZVMP_PROP_RECORD_FOLDER = 14;      ///< At first the module folder, as are 18 and 21.
inline constexpr uint32_t ZVMP_PROP_RECORD_FILE_SIZE = 15;   ///< MB in each part: 1 to 4096, at first 700.
inline constexpr uint32_t ZVMP_PROP_RECORD_TOTAL_SIZE = 16;  ///< MB in all parts.
inline constexpr uint32_t ZVMP_PROP_RECORD_ENCRYPT = 17;
inline constexpr uint32_t ZVMP_PROP_SNAPSHOT_FOLDER = 18;
inline constexpr uint32_t ZVMP_PROP_TIMESHIFT_FOLDER = 21;  ///< This and the next can be set only while open.
inline constexpr uint32_t ZVMP_PROP_TIMESHIFT_LENGTH = 22;  ///< Seconds: 0 to 3600, at first 1200.
inline constexpr uint32_t ZVMP_PROP_SUBTITLE_ENABLE = 23;   ///< At first 1.
inline constexpr uint32_t ZVMP_PROP_METADATA_PICTURE_FOLDER = 24;  ///< While empty, cover pictures stay in memory.
inline constexpr uint32_t ZVMP_PROP_RAW_FRAME_MODE = 25;           ///< A `RawFrameMode`.
/// While empty, recordings are named by service and date. "clip.ts" always gives clip000.ts, clip001.ts and so on,
/// and replaces earlier files of those names. A name without a dot is refused.
inline constexpr uint32_t ZVMP_PROP_RECORD_FILE_NAME = 26;
inline constexpr uint32_t ZVMP_PROP_SUBTITLE_FONT_FOLDER = 27;   ///< At first "fonts" beside the executable.
inline constexpr uint32_t ZVMP_PROP_DISPLAY_OPTION_2 = 28;       ///< 0 to 2.
inline constexpr uint32_t ZVMP_PROP_RECORD_MIN_FREE_SPACE = 29;  ///< MB.

/// What `ZVMP_EV_PLAYER_RawFrame` carries. Its p1 is always the address of three plane pointers.
enum RawFrameMode : int32_t {
  kRawFramesOff = 0,
  /// The `planes` of an `EngineRawFrame` (zvmp/modules/engine.h); p2 is 1, or 0 for a frame without a size.
  kRawFramesPlanar = 1,
  /// One plane of B, G, R and alpha bytes; p2 is width << 16 | height.
  kRawFramesBgra = 2,
};

inline constexpr GUID IID_IPlayerSettings = MakeGuid("DFA6A579-A96E-4F1A-A16B-C412A6372E01");

/// An id that neither the player nor its control has gives E_NOINTERFACE where values or a range are asked for, and
/// E_NOTIMPL otherwise. A set that is refused, or cannot be put into effect, leaves the old value. A folder need
/// not exist yet, but a file in its place gives `ZVMP_EV_DTV_FolderSettingInvalid` and E_FAIL.
struct IPlayerSettings : IUnknown {
  static constexpr GUID kIid = IID_IPlayerSettings;

  /// `*count` enters as the room in the array. S_FALSE when that was used up.
  virtual HRESULT GetSettingIds(uint32_t* count, uint32_t* ids) = 0;
  virtual HRESULT GetSettingValues(uint32_t id, uint32_t* count, uint32_t* values) = 0;
  virtual HRESULT GetSettingRange(uint32_t id, int32_t* minimum, int32_t* maximum, int32_t* fallback) = 0;
  virtual HRESULT GetSettingValue(uint32_t id, int32_t* value) = 0;
  virtual HRESULT SetSettingValue(uint32_t id, int32_t value) = 0;
  /// `*length` enters as the room in the buffer and leaves as the text's length; 0 and E_OUTOFMEMORY when the text
  /// and its terminator do not fit.
  virtual HRESULT GetSettingString(uint32_t id, uint32_t* length, char16_t* buffer) = 0;
  virtual HRESULT SetSettingString(uint32_t id, const char16_t* text) = 0;
};

// The configuration sets, each with its indexes. A value is a 32-bit word unless another type is named.

/// Index 0 keeps the value pointer itself. It cannot be read back.
inline constexpr GUID ZVMP_CFG_HostContext = MakeGuid("9E033AAA-B0C7-435E-A871-EFD81B909A0D");

/// A program that the parental settings block stays off whatever is wanted here. A get asks the engine, and answers
/// S_FALSE with what is wanted when it cannot tell.
inline constexpr GUID ZVMP_CFG_Outputs = MakeGuid("A2E40CFD-1E7E-4BB5-924F-ACA36E809AB7");
inline constexpr uint32_t kOutputAudio = 0;
inline constexpr uint32_t kOutputVideo = 1;
inline constexpr uint32_t kOutputAudioFormatReports = 2;  ///< `ZVMP_EV_PLAYER_AudioFormat` for each frame.

/// Passed to the engine and back.
inline constexpr GUID ZVMP_CFG_DisplayOption = MakeGuid("253ECDAB-C0A5-45DE-B38F-6587F70C8F90");
inline constexpr uint32_t kDisplayOptionReserved = 0;  ///< E_NOINTERFACE.
inline constexpr uint32_t kDisplayOptionEngine = 1;

inline constexpr GUID ZVMP_CFG_PlaySpeed = MakeGuid("B3EFC9DB-A006-498E-9E08-8CADD1DF13BE");
inline constexpr uint32_t kPlaySpeedCurrent = 0;  ///< Signed, never 0; a get gives 0 and S_FALSE unless it plays.
inline constexpr uint32_t kPlaySpeedForwardThreshold = 1;  ///< Above it only key frames are shown; at first 1001.
inline constexpr uint32_t kPlaySpeedBackwardThreshold = 2;

/// Index 0 switches the equalizer, and with it `ZVMP_EV_PLAYER_AudioSpectrum`, whose p1 points to 32 words.
inline constexpr GUID ZVMP_CFG_AudioSpectrum = MakeGuid("9FBB99BD-77D4-466C-9E83-59F28926746D");

/// Write only: the key of the encrypted recordings that start from now on. Whichever it is, it is written in the
/// clear to a file beside each part.
inline constexpr GUID ZVMP_CFG_RecordingKey = MakeGuid("5C1F6E42-8B7D-4A39-9E60-D2A47B31C8F5");
inline constexpr uint32_t kRecordingKeyFixed = 0;   ///< 16 bytes.
inline constexpr uint32_t kRecordingKeyRandom = 1;  ///< Any value: back to a new random key for each recording.

/// Read only.
inline constexpr GUID ZVMP_CFG_MediaInfo = MakeGuid("1222EC68-1F45-47B7-99F8-36913729215A");
inline constexpr uint32_t kMediaInfoAudioStream = 1;  ///< The first stream's record (zvmp/stream_info.h).
inline constexpr uint32_t kMediaInfoVideoStream = 2;
inline constexpr uint32_t kMediaInfoAudioSeconds = 6;
inline constexpr uint32_t kMediaInfoVideoSeconds = 7;
inline constexpr uint32_t kMediaInfoMetadata = 8;  ///< `MediaMetadata`; of a local file only, as is the next.
inline constexpr uint32_t kMediaInfoPicture = 9;   ///< `MediaPicture`, without a path.

/// What `ZVMP_EV_PLAYER_AudioFormat` points to.
struct AudioFormat {
  uint32_t sample_rate = 0;
  uint32_t channels = 0;
  uint32_t bits_per_sample = 0;
  uint32_t bit_rate = 0;
};

/// A cover picture. Its bytes are the player's until the next Open or Close.
struct MediaPicture {
  uint32_t type = 0;               ///< 1 JPEG, 2 PNG, 0 another.
  const char16_t* path = nullptr;  ///< Its file; without a picture folder, a "MetaDataPic:" name for `data`.
  uint32_t size = 0;
  const uint8_t* data = nullptr;
};
ZVMP_ASSERT_SIZE_32(MediaPicture, 16);

/// A file's tags; null for those it lacks. All pointers are the player's until the next such query, Open or Close.
struct MediaMetadata {
  uint32_t reserved = 0;
  int32_t track = 0;  ///< -1 when the tag is no number.
  const char16_t* title = nullptr;
  const char16_t* artist = nullptr;
  const char16_t* album = nullptr;
  const char16_t* year = nullptr;
  const char16_t* genre = nullptr;
  const char16_t* comment = nullptr;
  uint32_t has_picture = 0;
  const MediaPicture* picture = nullptr;
};
ZVMP_ASSERT_SIZE_32(MediaMetadata, 40);

inline constexpr GUID IID_IPlayerConfig = MakeGuid("0E771B95-F0FC-44C7-8842-0C3372CE50C7");

/// An unknown set gives E_PROP_SET_UNSUPPORTED, an unknown index E_PROP_ID_UNSUPPORTED.
struct IPlayerConfig : IUnknown {
  static constexpr GUID kIid = IID_IPlayerConfig;

  virtual HRESULT SetConfig(GUID set, uint32_t index, const void* value) = 0;
  /// `*size` is the room at `value`: E_OUTOFMEMORY when it is too small, or not exactly that of a stream record.
  virtual HRESULT GetConfig(GUID set, uint32_t index, void* value, uint32_t* size) = 0;
};

}  // namespace zvmp
