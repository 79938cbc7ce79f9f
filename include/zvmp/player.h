// The media player, through which the host plays one source at a time.
//
// Threads. Any thread may call any operation; those that change the state take turns. Events arrive on the player's
// notifier thread, on the thread whose call caused them, or on a thread of the source or the engine (events.h).
// A sink may call the player, Close and Open included, with two limits that keep threads from waiting for each
// other. A call that cannot wait for its turn (always on an engine's thread, and on a source's thread after 2 s) is
// carried out later on the notifier thread and answers S_OK if it is Play, Pause, Resume, Stop or Close, and is
// otherwise refused with E_ACCESSDENIED. And while the player is being closed, a sink can change nothing.
#pragma once

#include "zvmp/enumerator.h"
#include "zvmp/event_sink.h"
#include "zvmp/player_settings.h"
#include "zvmp/tv_control.h"

namespace zvmp {

struct EngineVideoFrame;
struct ISourceContext;

/// The engine cannot play this source.
inline constexpr HRESULT ZVMP_E_MEDIA_UNSUPPORTED = MakeResult(0x80040FFF);

enum PlayerState : int32_t {
  kPlayerClosed = -1,
  kPlayerOpen = 0,  ///< Connected, and not yet played.
  kPlayerStopped = 1,
  kPlayerPaused = 2,
  kPlayerPlaying = 3,
  kPlayerRecording = 4,
  kPlayerTimeShift = 5,
  kPlayerTimeShiftPaused = 6,
};

// User operations. Each state allows some. One that is already in effect answers S_FALSE; one that is not allowed
// answers E_ACCESSDENIED, and `ZVMP_EV_PLAYER_OperationRefused` follows on the notifier thread.
inline constexpr uint32_t ZVMP_UOP_PLAY = 0x1;
inline constexpr uint32_t ZVMP_UOP_CHAPTERPLAY = 0x2;
inline constexpr uint32_t ZVMP_UOP_TITLEPLAY = 0x4;
inline constexpr uint32_t ZVMP_UOP_STOP = 0x8;
inline constexpr uint32_t ZVMP_UOP_GOUP = 0x10;
inline constexpr uint32_t ZVMP_UOP_TIMESEARCH = 0x20;
inline constexpr uint32_t ZVMP_UOP_PREVPG = 0x40;
inline constexpr uint32_t ZVMP_UOP_NEXTPG = 0x80;
inline constexpr uint32_t ZVMP_UOP_FORWARDSCAN = 0x100;
inline constexpr uint32_t ZVMP_UOP_BACKWARDSCAN = 0x200;
inline constexpr uint32_t ZVMP_UOP_TITLEMENU = 0x400;
inline constexpr uint32_t ZVMP_UOP_ROOTMENU = 0x800;
inline constexpr uint32_t ZVMP_UOP_SUBPICTUREMENU = 0x1000;
inline constexpr uint32_t ZVMP_UOP_AUDIOMENU = 0x2000;
inline constexpr uint32_t ZVMP_UOP_ANGLEMENU = 0x4000;
inline constexpr uint32_t ZVMP_UOP_CHAPTERMENU = 0x8000;
inline constexpr uint32_t ZVMP_UOP_RESUME = 0x10000;
inline constexpr uint32_t ZVMP_UOP_PAUSE = 0x20000;
inline constexpr uint32_t ZVMP_UOP_RECORD = 0x40000;
inline constexpr uint32_t ZVMP_UOP_RECORD_STOP = 0x80000;
inline constexpr uint32_t ZVMP_UOP_TIMESHIFT = 0x100000;
inline constexpr uint32_t ZVMP_UOP_SNAPSHOT = 0x200000;
inline constexpr uint32_t ZVMP_UOP_TIMESHIFT_STOP = 0x400000;
inline constexpr uint32_t ZVMP_UOP_STEPFRAME = 0x800000;
inline constexpr uint32_t ZVMP_UOP_THUMBNAIL = 0x1000000;
inline constexpr uint32_t ZVMP_UOP_SEEK = 0x2000000;

/// Speeds are thousandths of this.
inline constexpr int32_t kNormalSpeed = 1000;

/// The player's class id too.
inline constexpr GUID IID_IMediaPlayerControl = MakeGuid("362F979E-3CE2-4205-AEE9-BB9FFD8C4ABB");

/// The host must call `Close` before its last release: an open player and its source hold each other.
struct IMediaPlayerControl : IEventSource {
  static constexpr GUID kIid = IID_IMediaPlayerControl;

  /// Closes any earlier source and connects this one. `path` names the file or stream of a media source. Without a
  /// window the picture goes to the rectangle of `SetVideoWindow`. The sink, which may be null, is advised, and
  /// stays so after Close. A local file that is no media fails here; a missing one fails at `Play`.
  virtual HRESULT Open(ISourceContext* context, WindowHandle window, const char16_t* path, uintptr_t cookie,
                       IEventSink* sink) = 0;
  /// Never fails. Events that were posted and not yet delivered are dropped.
  virtual HRESULT Close() = 0;
  /// The control of the open source, for scanning, tuning and the guide. E_NOINTERFACE while closed.
  virtual HRESULT GetControl(IDigitalTVControl** out) = 0;
  /// A `PlayerState`.
  virtual HRESULT GetState(int32_t* state) = 0;
  /// The `ZVMP_UOP_` flags allowed now and, unless that pointer is null, those that the player has at all.
  virtual HRESULT GetUOPs(uint32_t* allowed, uint32_t* supported) = 0;

  /// Also resumes, and returns to normal speed. A live source needs a service in its guide. Neither this nor `Stop`
  /// is allowed while recording or time shifting.
  virtual HRESULT Play() = 0;
  virtual HRESULT Pause() = 0;
  /// At the speed that was last set.
  virtual HRESULT Resume() = 0;
  virtual HRESULT Stop() = 0;

  /// At least three words, of which the engine gets the first and the third in place of a window, until Close.
  /// `size` is in bytes. E_POINTER without an engine, as for the next.
  virtual HRESULT SetDisplayTarget(const uintptr_t* block, uint32_t size) = 0;
  /// The rectangle counts only without a window.
  virtual HRESULT SetVideoWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height) = 0;

  /// E_NOTIMPL.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT Reserved3() = 0;

  /// What `Pause` and `Resume` do during time shift, without touching the engine.
  virtual HRESULT PauseLive() = 0;
  virtual HRESULT ResumeLive() = 0;
  /// What the open source would allow in that state.
  virtual uint32_t GetUOPsForState(int32_t state) = 0;
  /// Offers a picture to a snapshot that waits for one, as the engine does. `*size` is `sizeof *frame`.
  virtual HRESULT DeliverSnapshotFrame(const EngineVideoFrame* frame, const uint32_t* size, void* extra) = 0;
};

inline constexpr GUID IID_ITrickPlay = MakeGuid("B22C2249-3632-4A98-B310-FAFF7AC06059");

/// For local files.
struct ITrickPlay : IUnknown {
  static constexpr GUID kIid = IID_ITrickPlay;

  /// While paused, the speed is kept for `Resume`.
  virtual HRESULT ForwardScan(uint32_t speed) = 0;
  virtual HRESULT BackwardScan(uint32_t speed) = 0;
  /// While paused.
  virtual HRESULT StepFrame() = 0;
};

inline constexpr GUID IID_IPlaybackPosition = MakeGuid("F34DB231-581B-4A87-918C-9A3C7425E4D7");

/// Answered only while a stored or a network source is open. Times are spans, whose date fields are 0.
struct IPlaybackPosition : IUnknown {
  static constexpr GUID kIid = IID_IPlaybackPosition;

  /// A paused file stays paused, but a stored broadcast plays on.
  virtual HRESULT Seek(SYSTEMTIME target) = 0;
  /// 0 when unknown.
  virtual HRESULT GetDuration(SYSTEMTIME* duration) = 0;
  /// S_FALSE and 0 before Play and after Stop.
  virtual HRESULT GetPosition(SYSTEMTIME* position) = 0;
  /// Shows the picture of a stopped file at that time. With `snapshot` it is written to the snapshot folder
  /// instead.
  virtual HRESULT GetThumbnail(SYSTEMTIME target, uint32_t snapshot) = 0;
};

inline constexpr GUID IID_ISnapshot = MakeGuid("673DE305-4EDD-4615-B5B2-0B62525ABB21");

struct ISnapshot : IUnknown {
  static constexpr GUID kIid = IID_ISnapshot;

  /// Has the next picture written to the snapshot folder as a bitmap; the `ZVMP_EV_SNAPSHOT_` events tell how that
  /// went. S_FALSE while one is being written.
  virtual HRESULT TakeSnapshot() = 0;
};

inline constexpr GUID IID_IRecording = MakeGuid("EAB3097A-2558-4784-8833-DF8F0984AC4D");

inline constexpr uint32_t kRecordTransportStream = 0;
inline constexpr uint32_t kRecordMp4 = 1;

/// Records the live service that plays, as the `ZVMP_PROP_RECORD_` settings say.
struct IRecording : IUnknown {
  static constexpr GUID kIid = IID_IRecording;

  /// Settings are read here, and a change applies to the next recording. A limit or a failure is reported once, by
  /// a `ZVMP_EV_RECORD_` event, and the player then stops the recording itself.
  virtual HRESULT StartRecording() = 0;
  /// Returns when all is written and the file is closed: S_OK. A writer that is stuck in the file system, as on a
  /// share that has stopped answering, is waited for 2 s and then left to finish by itself: S_FALSE, which is no
  /// failure, and the late `ZVMP_EV_RECORD_FileClosed` of a transport stream says when the file is whole (unless
  /// the player has been closed meanwhile). Called from one of the recorder's own events it returns at once, and
  /// the rest follows.
  virtual HRESULT StopRecording() = 0;
  /// `*format` is always 0; `extension` has room for `kMaxPath` characters.
  virtual HRESULT GetRecordingFormat(uint32_t* format, char16_t* extension) = 0;
  /// The extension, without its dot ("mp4"), is for `kRecordMp4`, and null means "3gp". E_FAIL while recording.
  virtual HRESULT SetRecordingFormat(uint32_t format, const char16_t* extension) = 0;
};

inline constexpr GUID IID_ITimeShift = MakeGuid("62019F65-0B37-41D4-8380-84DDE62A16C1");

/// Answered only while a live source is open. Positions are distances behind the live broadcast. Each time is given
/// as a span, in milliseconds, or both; either pointer may be null.
struct ITimeShift : IUnknown {
  static constexpr GUID kIid = IID_ITimeShift;

  /// `flags` is 0 or `kTimeShiftStartPaused`.
  virtual HRESULT StartTimeShift(uint32_t flags) = 0;
  /// Returns to the live broadcast.
  virtual HRESULT StopTimeShift() = 0;
  virtual HRESULT GetTimeShiftDuration(SYSTEMTIME* time, int32_t* milliseconds) = 0;
  virtual HRESULT GetTimeShiftPosition(SYSTEMTIME* time, int32_t* milliseconds) = 0;
  virtual HRESULT SeekTimeShift(const SYSTEMTIME* time, int32_t milliseconds) = 0;
};

inline constexpr GUID IID_IEqualizer = MakeGuid("D087164B-4307-4275-B799-BD67A2864BD4");

/// Ten bands, with gains in dB. A null pointer or a band that does not exist gives E_INVALIDARG. Every change is
/// reported as `ZVMP_EV_PLAYER_EqualizerChanged`; without an engine it is kept, and answers E_UNEXPECTED.
struct IEqualizer : IUnknown {
  static constexpr GUID kIid = IID_IEqualizer;

  virtual HRESULT GetBandCount(uint32_t* count) = 0;
  /// Advice only: gains are not checked.
  virtual HRESULT GetGainRange(int32_t* minimum, int32_t* maximum, int32_t* neutral) = 0;
  /// The first `count` bands. The names, such as "1KHz", are constants.
  virtual HRESULT GetBands(uint32_t count, const char16_t** names, int32_t* gains) = 0;
  virtual HRESULT SetBands(uint32_t count, const int32_t* gains) = 0;
  virtual HRESULT GetBand(uint32_t index, const char16_t** name, int32_t* gain) = 0;
  virtual HRESULT SetBand(uint32_t index, int32_t gain) = 0;
  virtual HRESULT EnableEqualizer(uint32_t enable) = 0;
  virtual HRESULT GetEqualizerPreset(uint32_t* preset) = 0;
  /// 0 (flat) to 23 set the gains; another number leaves them.
  virtual HRESULT SetEqualizerPreset(uint32_t preset) = 0;
};

inline constexpr GUID IID_IExternalSubtitle = MakeGuid("16DC9E90-2B75-42F5-BEFC-7D2F317828F2");
/// An external subtitle answers this with its `IEventSource`.
inline constexpr GUID IID_ISubtitleEventSource = MakeGuid("D106C518-2F17-4247-9A98-5F425D70B657");

/// A subtitle file.
struct IExternalSubtitle : IUnknown {
  static constexpr GUID kIid = IID_IExternalSubtitle;

  virtual HRESULT GetName(char16_t* buffer, uint32_t* length) = 0;
  /// A word of the host's. A change is reported as `ZVMP_EV_CMD_SubtitleAttributeChanged`.
  virtual HRESULT SetAttribute(uint32_t attribute) = 0;
  virtual HRESULT GetAttribute(uint32_t* attribute) = 0;
  virtual HRESULT SetEnabled(uint32_t enabled) = 0;
  virtual HRESULT GetEnabled(uint32_t* enabled) = 0;
};

inline constexpr GUID IID_IEnumMediaComponents = MakeGuid("DA20DF6A-41A3-4680-99DF-0CB8BC475148");

/// Walks the list as it was when the enumerator was made or last reset, as does `IEnumObjects`.
struct IEnumMediaComponents : IEnumerator<IEnumMediaComponents, IExternalSubtitle> {
  static constexpr GUID kIid = IID_IEnumMediaComponents;
};

inline constexpr GUID IID_IMediaComponents = MakeGuid("AEAC9A0C-5D42-47ED-AF30-B605A806DA53");

/// The external subtitles, which Close removes.
struct IMediaComponents : IUnknown {
  static constexpr GUID kIid = IID_IMediaComponents;

  /// A file that is listed already, in any letter case, is only enabled or disabled, and the answer is S_FALSE.
  virtual HRESULT AddExternalSubtitle(const char16_t* file, uint32_t enable, IExternalSubtitle** out) = 0;
  /// E_FAIL when it is not listed.
  virtual HRESULT RemoveComponent(IExternalSubtitle* component) = 0;
  virtual HRESULT EnumComponents(IEnumMediaComponents** out) = 0;
};

inline constexpr GUID IID_IMediaObject = MakeGuid("71BFB52B-4054-4045-B419-D89A7180A61C");

/// One of a group of alternatives.
struct IMediaObject : IUnknown {
  static constexpr GUID kIid = IID_IMediaObject;

  virtual HRESULT GetGroupKey(uint32_t* key) = 0;
  /// The player calls neither.
  virtual HRESULT Reserved1() = 0;
  virtual HRESULT Reserved2() = 0;
  virtual HRESULT SetDeselected(uint32_t deselected, uint32_t group_key) = 0;
};

inline constexpr GUID IID_IEnumObjects = MakeGuid("12A6DC0C-AE59-4859-A1F9-F8C7F94DE895");

struct IEnumObjects : IEnumerator<IEnumObjects, IUnknown> {
  static constexpr GUID kIid = IID_IEnumObjects;
};

inline constexpr GUID IID_IMediaObjects = MakeGuid("1850D56E-9BC0-4A6E-996A-0D8F0EC33B02");

/// No source adds to this list at present.
struct IMediaObjects : IUnknown {
  static constexpr GUID kIid = IID_IMediaObjects;

  virtual HRESULT EnumObjects(IEnumObjects** out) = 0;
  /// Deselects the listed objects of its group.
  virtual HRESULT SelectObject(IMediaObject* object) = 0;
};

/// Makes a player, which answers the interfaces of this header and of player_settings.h. `iid` must be
/// `IID_IMediaPlayerControl` (else E_FAIL), and a null `out` gives E_INVALIDARG. It succeeds without the engine
/// module too, but such a player cannot play.
ZVMP_EXPORT HRESULT CoCreateZVMediaPlayer(const GUID& iid, void** out);

}  // namespace zvmp
