// Every event code, with its two parameters as (p1, p2); one that is not named is 0.
//
// The device manager and the contexts raise the source events. All others reach the sinks of the player.
#pragma once

#include <cstdint>

namespace zvmp {

// Sources. The manager's arrive on the thread of its enumeration or of the driver that noticed a change, a
// context's on that context's worker.
inline constexpr uint32_t ZVMP_EV_SRC_ContextAdded = 0x10001;
inline constexpr uint32_t ZVMP_EV_SRC_ContextRemoved = 0x10002;   ///< (0, ISourceContext*)
inline constexpr uint32_t ZVMP_EV_SRC_EnumerationDone = 0x10003;  ///< (number of contexts, or a failure)
inline constexpr uint32_t ZVMP_EV_SRC_DeviceCreated =
    0x10004;                                                ///< (the device or null, where its CA controller is)
inline constexpr uint32_t ZVMP_EV_SRC_TuneDone = 0x10005;   ///< (result)
inline constexpr uint32_t ZVMP_EV_SRC_ResetDone = 0x10006;  ///< (result)
/// From a source device, when its driver says so.
inline constexpr uint32_t ZVMP_EV_SRC_DeviceChanged = 0x10007;

// The player. These arrive on its notifier thread or on that of the call that caused them; those marked "engine" on
// a thread of the engine.
inline constexpr uint32_t ZVMP_EV_PLAYER_StateChanged = 0x20001;      ///< (new state)
inline constexpr uint32_t ZVMP_EV_PLAYER_UopMaskChanged = 0x20002;    ///< (the operations now allowed)
inline constexpr uint32_t ZVMP_EV_PLAYER_VolumeChanged = 0x20003;     ///< (volume)
inline constexpr uint32_t ZVMP_EV_PLAYER_RunStateChanged = 0x20004;   ///< Play ran to an end: (speed, which end)
inline constexpr uint32_t ZVMP_EV_PLAYER_VideoSizeChanged = 0x20005;  ///< (width, height); (0, 0) without video
inline constexpr uint32_t ZVMP_EV_PLAYER_FrameFormat = 0x20006;       ///< Engine.
inline constexpr uint32_t ZVMP_EV_PLAYER_OperationRefused = 0x20007;  ///< (the operation's flag, state)
inline constexpr uint32_t ZVMP_EV_PLAYER_SpeedChanged = 0x20008;      ///< (signed speed; 1000 is normal)
inline constexpr uint32_t ZVMP_EV_PLAYER_FirstVideoFrame = 0x20009;
inline constexpr uint32_t ZVMP_EV_PLAYER_FirstAudioFrame = 0x2000A;
inline constexpr uint32_t ZVMP_EV_PLAYER_VideoStreams = 0x2000B;     ///< (count, records)
inline constexpr uint32_t ZVMP_EV_PLAYER_AudioStreams = 0x2000C;     ///< (count, records)
inline constexpr uint32_t ZVMP_EV_PLAYER_ComponentReport = 0x2000D;  ///< Engine: (0, 1 to 6)
inline constexpr uint32_t ZVMP_EV_PLAYER_RawFrame = 0x2000E;  ///< Engine: (planes, see the raw-frame setting)
inline constexpr uint32_t ZVMP_EV_PLAYER_FirstData = 0x2000F;
inline constexpr uint32_t ZVMP_EV_PLAYER_AudioFormat = 0x20010;       ///< Engine.
inline constexpr uint32_t ZVMP_EV_PLAYER_AudioSpectrum = 0x20011;     ///< Engine.
inline constexpr uint32_t ZVMP_EV_PLAYER_EqualizerChanged = 0x20012;  ///< (enabled, preset)
inline constexpr uint32_t ZVMP_EV_PLAYER_EngineEvent18 = 0x20014;     ///< Engine.
inline constexpr uint32_t ZVMP_EV_PLAYER_SubtitleStreams = 0x20015;   ///< (count, records)
inline constexpr uint32_t ZVMP_EV_PLAYER_TimeRange = 0x30019;  ///< What is buffered: (SYSTEMTIME*, SYSTEMTIME*)

// The TV source control. These arrive on the thread that did the work: the caller's, the context's worker, the scan
// thread, the guide's monitor, the notifier or a thread of the control or the tuner.
inline constexpr uint32_t ZVMP_EV_DTV_ConnectBegin = 0x30001;
inline constexpr uint32_t ZVMP_EV_DTV_ConnectResult = 0x30002;  ///< (result); may come before Open returns
inline constexpr uint32_t ZVMP_EV_DTV_DisconnectBegin = 0x30003;
inline constexpr uint32_t ZVMP_EV_DTV_DisconnectEnd = 0x30004;
inline constexpr uint32_t ZVMP_EV_DTV_ScanProgress = 0x30005;  ///< A scan began.
inline constexpr uint32_t ZVMP_EV_DTV_ScanStepDone = 0x30006;
inline constexpr uint32_t ZVMP_EV_DTV_ScanFailed = 0x30007;
inline constexpr uint32_t ZVMP_EV_DTV_ScanComplete = 0x30008;
inline constexpr uint32_t ZVMP_EV_DTV_TuneBegin = 0x30009;
inline constexpr uint32_t ZVMP_EV_DTV_TuneDone = 0x3000A;             ///< (0, or 1 after a failure)
inline constexpr uint32_t ZVMP_EV_DTV_BroadcastTimeUpdate = 0x3000B;  ///< (0, SYSTEMTIME*)
inline constexpr uint32_t ZVMP_EV_DTV_SignalStatusChanged =
    0x3000C;  ///< (2 for a stored source, first status word)
inline constexpr uint32_t ZVMP_EV_DTV_ComponentsChanged = 0x3000D;
inline constexpr uint32_t ZVMP_EV_DTV_ProgramBlocked = 0x3000E;  ///< By the parental settings.
inline constexpr uint32_t ZVMP_EV_DTV_ProgramAllowed = 0x3000F;
inline constexpr uint32_t ZVMP_EV_DTV_ComponentSelected = 0x30010;
inline constexpr uint32_t ZVMP_EV_DTV_SignalQuality = 0x30011;  ///< (level)
inline constexpr uint32_t ZVMP_EV_DTV_StreamConnecting = 0x30012;
inline constexpr uint32_t ZVMP_EV_DTV_StreamConnected = 0x30013;
inline constexpr uint32_t ZVMP_EV_DTV_StreamNotice402 =
    0x30014;  ///< This and the next three: the driver's own notices.
inline constexpr uint32_t ZVMP_EV_DTV_StreamNotice404 = 0x30015;
inline constexpr uint32_t ZVMP_EV_DTV_StreamNotice405 = 0x30016;
inline constexpr uint32_t ZVMP_EV_DTV_StreamNotice406 = 0x30017;
inline constexpr uint32_t ZVMP_EV_DTV_StreamLost = 0x30018;   ///< What arrived is played; then the player stops.
inline constexpr uint32_t ZVMP_EV_DTV_DeviceLevel = 0x3001A;  ///< (level, flag)
inline constexpr uint32_t ZVMP_EV_DTV_CaInfoAvailable = 0x3001B;
inline constexpr uint32_t ZVMP_EV_DTV_CaInfoUnavailable = 0x3001C;
inline constexpr uint32_t ZVMP_EV_DTV_SignalTestResult = 0x3001D;
inline constexpr uint32_t ZVMP_EV_DTV_RelocationStarted = 0x3001E;
inline constexpr uint32_t ZVMP_EV_DTV_RelocationPassBegin = 0x3001F;
inline constexpr uint32_t ZVMP_EV_DTV_RelocationFound = 0x30020;
inline constexpr uint32_t ZVMP_EV_DTV_RelocationNotFound = 0x30021;
inline constexpr uint32_t ZVMP_EV_DTV_RelocationKnownFrequencies = 0x30022;  ///< (kHz, channel)
inline constexpr uint32_t ZVMP_EV_DTV_RelocationFullSweep = 0x30023;         ///< (kHz, channel)
inline constexpr uint32_t ZVMP_EV_DTV_CurrentServiceRemoved = 0x30024;
inline constexpr uint32_t ZVMP_EV_DTV_ProgramSetChanging = 0x30025;
inline constexpr uint32_t ZVMP_EV_DTV_ProgramSetUpdated = 0x30026;

// The program guide. Changes of the list arrive on the thread that made them, changes of the present program on the
// guide's monitor.
inline constexpr uint32_t ZVMP_EV_PGD_UpdateBegin = 0x40001;
inline constexpr uint32_t ZVMP_EV_PGD_ServiceAdd = 0x40002;     ///< (number of services)
inline constexpr uint32_t ZVMP_EV_PGD_ServiceRemove = 0x40003;  ///< (number of services)
inline constexpr uint32_t ZVMP_EV_PGD_ServiceSort = 0x40004;    ///< (number of services)
inline constexpr uint32_t ZVMP_EV_PGD_ProgramUpdate = 0x40007;  ///< (number of programs, ITVService*)
inline constexpr uint32_t ZVMP_EV_PGD_UpdateEnd = 0x4000B;
inline constexpr uint32_t ZVMP_EV_PGD_ServiceUpdate = 0x4000C;           ///< (service number)
inline constexpr uint32_t ZVMP_EV_PGD_ScrambledProgramChange = 0x4000D;  ///< (service number, program id)
inline constexpr uint32_t ZVMP_EV_PGD_ProgramChange = 0x4000E;           ///< (service number, program id)
inline constexpr uint32_t ZVMP_EV_PGD_ProgramName = 0x4000F;  ///< (service number, the program's third text)
/// Every service of the multiplex that is tuned has its present and following programs and its schedule, and the
/// guide holds them: (number of services). A transport-stream control raises it at each refresh that finds so.
inline constexpr uint32_t ZVMP_EV_PGD_ProgramsComplete = 0x40010;

// Conditional access and emergency alerts, on the thread that received them or on the alert monitor.
inline constexpr uint32_t ZVMP_EV_CAS_StatusChanged = 0x50002;  ///< (ICAStatus*)
inline constexpr uint32_t ZVMP_EV_EAS_AlertReceived = 0x60001;  ///< (the alert)

// The system, on the notifier thread.
inline constexpr uint32_t ZVMP_EV_SYS_PowerStatus = 0x70005;  ///< (three words, the last of them again)
inline constexpr uint32_t ZVMP_EV_SYS_FreeMemory = 0x70006;   ///< (KB)

// Recording, on the recorder's writer or the thread that starts or stops it.
inline constexpr uint32_t ZVMP_EV_RECORD_FileOpened = 0x80001;  ///< (file name)
inline constexpr uint32_t ZVMP_EV_RECORD_DiskFull = 0x80002;    ///< (file name, or null)
inline constexpr uint32_t ZVMP_EV_RECORD_TotalLimit = 0x80003;
inline constexpr uint32_t ZVMP_EV_RECORD_FolderFailed = 0x80004;
/// (file name; of a transport stream, the bytes of the stream that the part lacks because its writer fell too far
/// behind, 0 when it is whole)
inline constexpr uint32_t ZVMP_EV_RECORD_FileClosed = 0x80005;
inline constexpr uint32_t ZVMP_EV_RECORD_OpenFailed = 0x80007;  ///< (folder or file name)
inline constexpr uint32_t ZVMP_EV_RECORD_WriteFailed = 0x80008;

// Time shift, on the thread that starts it.
inline constexpr uint32_t ZVMP_EV_DTV_TimeShiftFolderFallback = 0x90001;  ///< (folder)

// What a customer message asks of the host, on the notifier thread.
inline constexpr uint32_t ZVMP_EV_HOST_Hide = 0xA0004;
inline constexpr uint32_t ZVMP_EV_HOST_Show = 0xA0005;
inline constexpr uint32_t ZVMP_EV_HOST_Quit = 0xA0006;
inline constexpr uint32_t ZVMP_EV_HOST_FileSwitch = 0xA0007;

// Snapshots, on the snapshot writer or the notifier thread.
inline constexpr uint32_t ZVMP_EV_SNAPSHOT_Started = 0xB0001;            ///< (file name)
inline constexpr uint32_t ZVMP_EV_SNAPSHOT_Finished = 0xB0002;           ///< (file name; null after a failure, why)
inline constexpr uint32_t ZVMP_EV_SNAPSHOT_ThumbnailStarted = 0xB0004;   ///< (file name)
inline constexpr uint32_t ZVMP_EV_SNAPSHOT_ThumbnailFinished = 0xB0005;  ///< (file name; null after a failure, why)
inline constexpr uint32_t ZVMP_EV_SNAPSHOT_NoVideo = 0xB0006;

// Why `ZVMP_EV_SNAPSHOT_Finished` or `ThumbnailFinished` names no file: its second parameter, 0 with a file.
inline constexpr uint32_t ZVMP_SNAPSHOT_NoPicture = 1;    ///< the player stopped or closed before a picture came
inline constexpr uint32_t ZVMP_SNAPSHOT_Busy = 2;         ///< the picture before was still being written
inline constexpr uint32_t ZVMP_SNAPSHOT_NoName = 3;       ///< no current service or snapshot folder to name it by
inline constexpr uint32_t ZVMP_SNAPSHOT_BadPicture = 4;   ///< the picture could not be read or converted
inline constexpr uint32_t ZVMP_SNAPSHOT_WriteFailed = 5;  ///< the file could not be made or written
inline constexpr uint32_t ZVMP_SNAPSHOT_Stopped = 6;      ///< a stop or a Close came while it was written

// Settings, on the caller's thread.
inline constexpr uint32_t ZVMP_EV_DTV_FolderSettingInvalid = 0xC0001;  ///< (setting id, 2)

// The codes from here on pass between the player, the controls and the devices. Some reach the host too, which
// should ignore them.
inline constexpr uint32_t ZVMP_EV_InternalBase = 0xF0000;
inline constexpr uint32_t ZVMP_EV_InternalLast = 0xFFFFF;

/// The codes of this range reach the host as the commands from `ZVMP_EV_HOST_First` on.
inline constexpr uint32_t ZVMP_EV_GUI_First = 0xF1001;
inline constexpr uint32_t ZVMP_EV_GUI_Last = 0xF1FFF;
inline constexpr uint32_t ZVMP_EV_HOST_First = 0xA0001;

// Requests to the player.
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerStop = 0xF2001;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerPlay = 0xF2002;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerPause = 0xF2003;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerResume = 0xF2004;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerAudioOff = 0xF2005;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerAudioOn = 0xF2006;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerVideoOff = 0xF2007;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerVideoOn = 0xF2008;
inline constexpr uint32_t ZVMP_EV_CMD_ResetEnginePosition = 0xF2009;
inline constexpr uint32_t ZVMP_EV_CMD_EngineStreamsChanged = 0xF200A;
inline constexpr uint32_t ZVMP_EV_CMD_MediaPlayerFileSeek = 0xF200B;  ///< (signed seconds)
inline constexpr uint32_t ZVMP_EV_CMD_ApplySettings = 0xF200C;
inline constexpr uint32_t ZVMP_EV_CMD_SubtitleEnabled = 0xF200D;           ///< (IExternalSubtitle*)
inline constexpr uint32_t ZVMP_EV_CMD_SubtitleDisabled = 0xF200E;          ///< (IExternalSubtitle*)
inline constexpr uint32_t ZVMP_EV_CMD_SubtitleAttributeChanged = 0xF200F;  ///< (IExternalSubtitle*)
inline constexpr uint32_t ZVMP_EV_CMD_RefreshState = 0xF2010;
inline constexpr uint32_t ZVMP_EV_CMD_StopRecording = 0xF2011;
inline constexpr uint32_t ZVMP_EV_CMD_StopTimeShift = 0xF2012;
inline constexpr uint32_t ZVMP_EV_CMD_SeekSource = 0xF2013;  ///< (the two words of a byte offset)
inline constexpr uint32_t ZVMP_EV_CMD_RefreshComponents = 0xF2014;
inline constexpr uint32_t ZVMP_EV_CMD_PartnerSelect = 0xF2015;  ///< (whether a flush empties the media buffers)
inline constexpr uint32_t ZVMP_EV_CMD_FlushMediaBuffers = 0xF2016;
inline constexpr uint32_t ZVMP_EV_CMD_RefreshSuperimpose = 0xF2017;
inline constexpr uint32_t ZVMP_EV_CMD_CurrentProgramChanged = 0xF2018;

// Status and questions. An answer is written through the parameters before the fire returns.
inline constexpr uint32_t ZVMP_EV_DTV_CaptionListQuery = 0xF3001;  ///< (CaptionInfoRecord*, uint32_t* selected)
inline constexpr uint32_t ZVMP_EV_DTV_Connected = 0xF3002;         ///< (the extension of recordings)
inline constexpr uint32_t ZVMP_EV_DTV_SourceParams = 0xF3003;      ///< (three words for the engine)
inline constexpr uint32_t ZVMP_EV_DTV_BmlEngineStart = 0xF3004;    ///< (BmlEngineInit*)
inline constexpr uint32_t ZVMP_EV_DTV_PowerStatusWord = 0xF3005;   ///< (0, packed status)
inline constexpr uint32_t ZVMP_EV_DTV_IdList = 0xF3006;            ///< (a PID to open, its kind)
inline constexpr uint32_t ZVMP_EV_DTV_Envelope = 0xF3007;          ///< Post this: (code, const EnvelopeParams*)
inline constexpr uint32_t ZVMP_EV_DTV_StreamUrl = 0xF3008;         ///< (text, length)
inline constexpr uint32_t ZVMP_EV_DTV_ScanStatus = 0xF3009;
inline constexpr uint32_t ZVMP_EV_DTV_ByteRange = 0xF300C;  ///< (const uint32_t* mode, two 64-bit positions)
inline constexpr uint32_t ZVMP_EV_DTV_TimeBaseChanged = 0xF300D;
inline constexpr uint32_t ZVMP_EV_DTV_BroadcastTime = 0xF300E;     ///< (the two words of a FILETIME)
inline constexpr uint32_t ZVMP_EV_DTV_QueryPlayerState = 0xF300F;  ///< (int32_t* state)
inline constexpr uint32_t ZVMP_EV_DTV_StreamInfo = 0xF3010;
inline constexpr uint32_t ZVMP_EV_DTV_SubtitleListChanged = 0xF3011;
inline constexpr uint32_t ZVMP_EV_DTV_SuperimposeInfo = 0xF3012;
inline constexpr uint32_t ZVMP_EV_DTV_PictureAdjustReport = 0xF3013;
inline constexpr uint32_t ZVMP_EV_DTV_UseDataSourceCallback = 0xF3014;  ///< (1 or 0)
inline constexpr uint32_t ZVMP_EV_DTV_ServiceRemoved = 0xF3015;         ///< (ITVService*)

// Notices to the control.
inline constexpr uint32_t ZVMP_EV_TUNER_EndOfStream = 0xF4001;
inline constexpr uint32_t ZVMP_EV_TUNER_SelectService = 0xF4002;  ///< (ITVService*, or null for the current one)
inline constexpr uint32_t ZVMP_EV_ENG_PlayStarting = 0xF4004;     ///< Before every Play opens the engine.
inline constexpr uint32_t ZVMP_EV_ENG_PlayStarted = 0xF4005;      ///< After it.
inline constexpr uint32_t ZVMP_EV_TUNER_StartOffset = 0xF4006;    ///< The stream's length: (high word, low word)
inline constexpr uint32_t ZVMP_EV_TUNER_SegmentHint = 0xF4007;    ///< (0 to 2)
inline constexpr uint32_t ZVMP_EV_CMD_PluginReady = 0xF4009;      ///< (the customisation plug-in)
inline constexpr uint32_t ZVMP_EV_TUNER_CaInfoChanged = 0xF400A;  ///< (1 when there is CA information)
inline constexpr uint32_t ZVMP_EV_TUNER_MonitorAlarm = 0xF400B;   ///< (2)

}  // namespace zvmp
