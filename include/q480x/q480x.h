#ifndef Q480X_Q480X_H
#define Q480X_Q480X_H

/* The contract between a front end and a model driver module: the scan-settings
   record the front end hands over, the numbers that travel in both directions, the
   buffer sizes, and the IO_ entry points the front end binds by name. Plain C with
   undecorated names; C++ front ends also get the table of entry points below. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define Q480X_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define Q480X_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#define Q480X_API __attribute__((visibility("default")))

Q480X_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the settings record is little-endian");

/* ------------------------------------------------------------------------------
   The scan-settings record: 43 signed 16-bit little-endian fields, 86 bytes, fixed
   byte for byte. The module copies it at the start of each page and never writes it. */

/* The tone controls of one channel. */
typedef struct Q480X_ChannelTone {
  int16_t bright;    /* -100..100 */
  int16_t contrast;  /* -100..100 */
  int16_t gamma;     /* gamma times 10 */
  int16_t highlight;
  int16_t shadow;
} Q480X_ChannelTone;

typedef struct Q480X_ScanSettings {
  int16_t scanMode;    /* a Q480X_MODE_ */
  int16_t scanSize;    /* paper-size preset 1..8, 0 when the area is no preset */
  int16_t resolution;  /* dots per inch */
  Q480X_ChannelTone tone[4]; /* indexed by Q480X_CHANNEL_ */
  int16_t halftone;
  int16_t reserved;    /* passed on as it is */
  int16_t compress;
  int16_t trimEdge;
  int16_t deskew;
  int16_t scanPage;
  int16_t autoScan;
  int16_t paperSource;
  int16_t qualityScan;
  int16_t threshold;
  int16_t filterType;
  int16_t inversion;
  int16_t colorMatch;
  int16_t channel;     /* a Q480X_CHANNEL_: the channel whose tone applies to all when 0 */
  int16_t top;         /* scan area in hundredths of an inch */
  int16_t left;
  int16_t bottom;
  int16_t right;
  int16_t paperType;
  int16_t exposureTime;
} Q480X_ScanSettings;

#define Q480X_SETTINGS_SIZE 86

Q480X_STATIC_ASSERT(sizeof(Q480X_ChannelTone) == 10, "a channel's tone is five fields");
Q480X_STATIC_ASSERT(offsetof(Q480X_ChannelTone, bright) == 0 && offsetof(Q480X_ChannelTone, contrast) == 2 &&
                        offsetof(Q480X_ChannelTone, gamma) == 4 && offsetof(Q480X_ChannelTone, highlight) == 6 &&
                        offsetof(Q480X_ChannelTone, shadow) == 8,
                    "tone field offsets");
Q480X_STATIC_ASSERT(sizeof(Q480X_ScanSettings) == Q480X_SETTINGS_SIZE, "the settings record is 86 bytes");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, scanMode) == 0, "scanMode");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, scanSize) == 2, "scanSize");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, resolution) == 4, "resolution");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, tone) == 6, "tone: all at 6, red 16, green 26, blue 36");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, halftone) == 46, "halftone");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, reserved) == 48, "reserved");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, compress) == 50, "compress");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, trimEdge) == 52, "trimEdge");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, deskew) == 54, "deskew");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, scanPage) == 56, "scanPage");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, autoScan) == 58, "autoScan");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, paperSource) == 60, "paperSource");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, qualityScan) == 62, "qualityScan");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, threshold) == 64, "threshold");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, filterType) == 66, "filterType");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, inversion) == 68, "inversion");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, colorMatch) == 70, "colorMatch");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, channel) == 72, "channel");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, top) == 74, "top");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, left) == 76, "left");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, bottom) == 78, "bottom");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, right) == 80, "right");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, paperType) == 82, "paperType");
Q480X_STATIC_ASSERT(offsetof(Q480X_ScanSettings, exposureTime) == 84, "exposureTime");

/* scanMode */
#define Q480X_MODE_GRAY 1
#define Q480X_MODE_BLACK_WHITE 2
#define Q480X_MODE_HALFTONE 3
#define Q480X_MODE_TRUE_COLOUR 4

/* Indexes of tone[] and values of channel. */
#define Q480X_CHANNEL_ALL 0
#define Q480X_CHANNEL_RED 1
#define Q480X_CHANNEL_GREEN 2
#define Q480X_CHANNEL_BLUE 3

/* ------------------------------------------------------------------------------
   Numbers that travel. */

/* Answers of IO_StartScan. */
#define Q480X_JOB_OPEN 1
#define Q480X_JOB_NO_SCANNER 0      /* no scanner answers on any port */
#define Q480X_JOB_PORT_BUSY (-1)    /* another program holds a printer port */
#define Q480X_JOB_NO_INTERFACE (-2) /* a scanner answers, no transfer method does */

/* Negative answers of IO_GetImageBlock (positive ones count the lines delivered). A
   front end turns -n into its scan result n, except Q480X_BLOCK_PAGE_ENDED, which
   is no error: the page has no more lines. */
#define Q480X_BLOCK_NOT_CONNECTED (-1)
#define Q480X_BLOCK_HARDWARE_ERROR (-2)
#define Q480X_BLOCK_FEED_ERROR (-3)
#define Q480X_BLOCK_ABORTED (-4)
#define Q480X_BLOCK_PAGE_ENDED (-5)
#define Q480X_BLOCK_PAPER_JAM (-6)
#define Q480X_BLOCK_DISK_ERROR (-7)
#define Q480X_BLOCK_PORT_BUSY (-8)
#define Q480X_BLOCK_OUT_OF_MEMORY (-9)

/* Capabilities asked of IO_IsCapableOf. */
#define Q480X_CAPABILITY_TRUE_COLOUR 1000
#define Q480X_CAPABILITY_ASSUMED 1001 /* counted as present where a module cannot be asked */

/* IO_GetImageBlock answers in 16 bits, so a block holds at most this many lines. */
#define Q480X_MAX_BLOCK_LINES 32767

/* Buffers the caller gives, in bytes with the terminating zero: the module writes no
   more. */
#define Q480X_MODEL_NAME_SIZE 32      /* IO_HardwareCheck's model name */
#define Q480X_INTERFACE_NAME_SIZE 8   /* its interface name: "ECP", "SPP" or "LPT" */
#define Q480X_ACCESSORY_NAME_SIZE 32  /* its accessory name */
#define Q480X_VERSION_TEXT_SIZE 4     /* each of its two version parts, "%02d" */
#define Q480X_HALFTONE_NAMES_SIZE 100 /* IO_GetHalftonePattern's names, one after the other */
#define Q480X_PATTERN_MATRIX_SIZE 64  /* IO_GetPatternData's matrix, at most 8 x 8 */
#define Q480X_TONE_TABLE_SIZE 256     /* IO_AdjustChannelValue's table */

/* The calibration the module keeps in the front end's system directory. */
#define Q480X_SHADING_FILE_NAME "q480x.shd"
#define Q480X_SHADING_FILE_SIZE 11496

/* ------------------------------------------------------------------------------
   The entry points. */

Q480X_API int IO_HasScanner(void);
Q480X_API int IO_StartScan(int unused);
Q480X_API int IO_EndScan(void);
Q480X_API int IO_StartScanPage(const void* settings, int* width, int* height);
Q480X_API short IO_GetImageBlock(unsigned char* buffer, int lines, const void* settings, int width, int height);
Q480X_API void IO_EndScanPage(void);
Q480X_API int IO_FeedPage(void);
Q480X_API int IO_ProcessPaperJam(void);
Q480X_API int IO_IsPaperOn(void);
Q480X_API void IO_ResetHardware(void);
Q480X_API int IO_CalibrateScanner(int unused);
Q480X_API int IO_ResolutionInfo(short* max, short* min, short* step);
Q480X_API short IO_GetPreviewResolution(void);
Q480X_API int IO_HardwareCheck(char* modelName, char* interfaceName, char* accessoryName, char* versionMajor,
                               char* versionMinor, short* portBase, short* value7, short* value8);
Q480X_API void* IO_GetHalftonePattern(char* names, short* count);
Q480X_API int IO_GetPatternData(int pattern, unsigned char* matrix, short* width, short* height);
Q480X_API int IO_AdjustChannelValue(unsigned char* table, int brightness, int contrast, int gamma, int highlight,
                                    int shadow);
Q480X_API int IO_IsCapableOf(int capability);
Q480X_API short IO_GetPaperNames(char* names);
Q480X_API short IO_GetFilterNames(char* names);
Q480X_API int IO_IsADFAttached(void);
Q480X_API int IO_IsTransA4Attached(void);
Q480X_API int IO_IsTransA5Attached(void);
Q480X_API int IO_IsSlideAttached(void);

/* Why the last IO_CalibrateScanner of this process answered as it did, for the
   front end's message: an entry beyond those Pelvane binds by table, looked up by
   name. The shading file is rewritten only on Q480X_CALIBRATED. */
#define Q480X_CALIBRATED 1
#define Q480X_CALIBRATION_NO_SCANNER 0     /* no scanner answered */
#define Q480X_CALIBRATION_NO_SHEET (-1)    /* no sheet in the feeder, or it left too soon */
#define Q480X_CALIBRATION_NOT_WHITE (-2)   /* the sheet is not a clean white sheet */
#define Q480X_CALIBRATION_NOT_SAVED (-3)   /* measured, but the shading file could not be written */
#define Q480X_CALIBRATION_PORT_BUSY (-4)   /* another program holds a printer port */
Q480X_API int IO_CalibrationResult(void);

/* A front end's choice of the port service the module reaches the ports through:
   "sim" (the virtual scanner), "ppdev" or "direct" (real ports); null chooses
   nothing. It must come before the first call that reaches a port: it ranks below
   Q480X_PORT_SERVICE in the environment and above the module's configuration file.
   Answers the name of the service in force, which nothing changes once a port has
   been reached; the text lasts until the next call. An entry beyond those Pelvane
   binds by table, looked up by name. */
Q480X_API const char* IO_ChoosePortService(const char* name);

/* Entry points that other model drivers may offer and Q480X does not export. */
typedef int (*IO_TrueColorFn)(void);
typedef int (*IO_DoCalibrationFn)(void);

#ifdef __cplusplus
}

#include <algorithm>
#include <cstdint>
#include <type_traits>

namespace q480x {

// The 26 entry points a front end binds by name, in binding order, each null when
// the module does not export it.
struct EntryPoints {
  decltype(&::IO_StartScan) startScan = nullptr;
  decltype(&::IO_EndScan) endScan = nullptr;
  decltype(&::IO_ResetHardware) resetHardware = nullptr;
  decltype(&::IO_ProcessPaperJam) processPaperJam = nullptr;
  IO_TrueColorFn trueColor = nullptr;
  decltype(&::IO_StartScanPage) startScanPage = nullptr;
  decltype(&::IO_EndScanPage) endScanPage = nullptr;
  decltype(&::IO_ResolutionInfo) resolutionInfo = nullptr;
  IO_DoCalibrationFn doCalibration = nullptr;
  decltype(&::IO_CalibrateScanner) calibrateScanner = nullptr;
  decltype(&::IO_FeedPage) feedPage = nullptr;
  decltype(&::IO_IsPaperOn) isPaperOn = nullptr;
  decltype(&::IO_GetImageBlock) getImageBlock = nullptr;
  decltype(&::IO_GetHalftonePattern) getHalftonePattern = nullptr;
  decltype(&::IO_GetPatternData) getPatternData = nullptr;
  decltype(&::IO_AdjustChannelValue) adjustChannelValue = nullptr;
  decltype(&::IO_HardwareCheck) hardwareCheck = nullptr;
  decltype(&::IO_HasScanner) hasScanner = nullptr;
  decltype(&::IO_IsCapableOf) isCapableOf = nullptr;
  decltype(&::IO_IsADFAttached) isADFAttached = nullptr;
  decltype(&::IO_IsTransA4Attached) isTransA4Attached = nullptr;
  decltype(&::IO_IsTransA5Attached) isTransA5Attached = nullptr;
  decltype(&::IO_IsSlideAttached) isSlideAttached = nullptr;
  decltype(&::IO_GetPaperNames) getPaperNames = nullptr;
  decltype(&::IO_GetFilterNames) getFilterNames = nullptr;
  decltype(&::IO_GetPreviewResolution) getPreviewResolution = nullptr;

  // Calls `visit(name, entry)` for every entry in binding order, with the exported name.
  template <typename Visitor>
  void forEachEntry(Visitor&& visit) {
    visit("IO_StartScan", startScan);
    visit("IO_EndScan", endScan);
    visit("IO_ResetHardware", resetHardware);
    visit("IO_ProcessPaperJam", processPaperJam);
    visit("IO_TrueColor", trueColor);
    visit("IO_StartScanPage", startScanPage);
    visit("IO_EndScanPage", endScanPage);
    visit("IO_ResolutionInfo", resolutionInfo);
    visit("IO_DoCalibration", doCalibration);
    visit("IO_CalibrateScanner", calibrateScanner);
    visit("IO_FeedPage", feedPage);
    visit("IO_IsPaperOn", isPaperOn);
    visit("IO_GetImageBlock", getImageBlock);
    visit("IO_GetHalftonePattern", getHalftonePattern);
    visit("IO_GetPatternData", getPatternData);
    visit("IO_AdjustChannelValue", adjustChannelValue);
    visit("IO_HardwareCheck", hardwareCheck);
    visit("IO_HasScanner", hasScanner);
    visit("IO_IsCapableOf", isCapableOf);
    visit("IO_IsADFAttached", isADFAttached);
    visit("IO_IsTransA4Attached", isTransA4Attached);
    visit("IO_IsTransA5Attached", isTransA5Attached);
    visit("IO_IsSlideAttached", isSlideAttached);
    visit("IO_GetPaperNames", getPaperNames);
    visit("IO_GetFilterNames", getFilterNames);
    visit("IO_GetPreviewResolution", getPreviewResolution);
  }

  // Binds every entry through `lookup(name)`, which answers the symbol's address or null.
  template <typename Lookup>
  void bind(Lookup&& lookup) {
    forEachEntry([&](const char* name, auto& entry) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(lookup(name));
    });
  }
};

inline constexpr int kEntryPointCount = 26;

// The size of the record's scan area at its resolution, truncated: what
// IO_StartScanPage reports, and what a front end takes when a module reports none.
struct AreaSize {
  int width;   // pixels per line
  int height;  // lines
};

constexpr AreaSize areaSize(const Q480X_ScanSettings& s) {
  return {s.resolution * (s.right - s.left) / 100, s.resolution * (s.bottom - s.top) / 100};
}

// How many lines a front end asks of IO_GetImageBlock at a time. Every reader of pages
// asks blocks of this size, so each page costs the module the same number of round
// trips whoever reads it.
struct BlockPlan {
  std::uint32_t blockBytes = 0;  // the block buffer's size
  int linesPerBlock = 0;         // lines asked for per block; never a divisor of the height
};

inline constexpr std::uint32_t kBlockCap = 2000000;
inline constexpr std::uint32_t kLargeBlock = 500000;
inline constexpr std::uint32_t kSmallestBlock = 40000;

// The whole page in one block, or a fifteenth of the page capped at 2,000,000 bytes,
// at least 40,000, and a tenth of the page when a fifteenth lies between 40,000 and
// 500,000.
constexpr BlockPlan planBlocks(int height, int bytesPerLine, bool wholePage) {
  if (height <= 0 || bytesPerLine <= 0) return {};
  const std::uint32_t page = static_cast<std::uint32_t>(height) * static_cast<std::uint32_t>(bytesPerLine);
  BlockPlan plan;
  if (wholePage) {
    plan.blockBytes = page;
  } else {
    const std::uint32_t fifteenth = std::min(page / 15, kBlockCap);
    if (fifteenth >= kLargeBlock)
      plan.blockBytes = fifteenth;
    else if (fifteenth < kSmallestBlock)
      plan.blockBytes = kSmallestBlock;
    else
      plan.blockBytes = page / 10;
  }
  plan.linesPerBlock = static_cast<int>(plan.blockBytes / static_cast<std::uint32_t>(bytesPerLine));
  if (plan.linesPerBlock > 0 && height % plan.linesPerBlock == 0) --plan.linesPerBlock;
  return plan;
}

}  // namespace q480x
#endif

#endif
