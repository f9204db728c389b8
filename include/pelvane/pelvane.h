#pragma once

// The host interface of libpelvane.so. Hosts bind these functions by their
// (C++-mangled) names, so every parameter and result width is part of the interface.

#include <cstdint>

#include "pelvane/export.h"

using HostWindow = void*;  // a host's QWidget*, or null

#pragma pack(push, 1)
struct RGBTRIPLE {
  std::uint8_t rgbtBlue;
  std::uint8_t rgbtGreen;
  std::uint8_t rgbtRed;
};
#pragma pack(pop)
static_assert(sizeof(RGBTRIPLE) == 3);

class Palette;        // a 256-entry logical palette (pelvane/gdi.h)
class DeviceContext;  // a drawing surface: a memory raster or a window (pelvane/gdi.h)

// Scanner: initialisation, settings sheet, calibration, scanning.
PELVANE_EXPORT int SCAN_ScanInit(const char* hostName);
PELVANE_EXPORT void SCAN_ScanExit();
PELVANE_EXPORT short SCAN_ShowPropertyPage(HostWindow window, int flag);
PELVANE_EXPORT int SCAN_DoCalibration(HostWindow window);
// Calibrates without a window, as the wizard's Next does, for hosts that show none:
// a white sheet must be in the feeder. 1 when calibrated, 0 when it failed (no
// driver bound, no sheet, the printer port busy).
PELVANE_EXPORT int SCAN_CalibrateScanner();
PELVANE_EXPORT int SCAN_StartScan(HostWindow window);
PELVANE_EXPORT void SCAN_EndScan();
PELVANE_EXPORT std::int32_t SCAN_ScanOnePageToFile(const char* bmpFile, RGBTRIPLE* thumbnail);
PELVANE_EXPORT void SCAN_SaveSettingValues();
PELVANE_EXPORT int SCAN_LoadSettingValues(short kind);
PELVANE_EXPORT int SCAN_GetScanErrorString(int result, char* text);
PELVANE_EXPORT int SCAN_IsPaperOn();
PELVANE_EXPORT int SCAN_GetCompressFlag();
PELVANE_EXPORT void SCAN_SetCompressFlag(int flag);
PELVANE_EXPORT short SCAN_GetScanMode();
PELVANE_EXPORT void SCAN_SetScanMode(short mode);
PELVANE_EXPORT short SCAN_GetResolution();
PELVANE_EXPORT void SCAN_SetResolution(short dpi);
PELVANE_EXPORT int SCAN_GetTrimEdgeFlag();
PELVANE_EXPORT void SCAN_SetTrimEdgeFlag(int flag);
PELVANE_EXPORT int SCAN_GetDeskewFlag();
PELVANE_EXPORT int SCAN_GetScanPageFlag();
PELVANE_EXPORT void SCAN_SetScanPageFlag(int flag);
PELVANE_EXPORT short SCAN_GetPaperSource();
PELVANE_EXPORT void SCAN_ResetHardware();
PELVANE_EXPORT void SCAN_ProcessPaperJam();
PELVANE_EXPORT int SCAN_GetModel(char* text, int length);
PELVANE_EXPORT void SCAN_GetVersion(char* text);
PELVANE_EXPORT int SCAN_IsCapableOf(short capability);
PELVANE_EXPORT int SCAN_ResolutionInfo(short* max, short* min, short* step);
PELVANE_EXPORT int SCAN_GetImageInfo(std::int32_t* width, std::int32_t* height, std::int32_t* bytesPerLine);
PELVANE_EXPORT int SCAN_IsADFAttached();
PELVANE_EXPORT int SCAN_IsTransA4Attached();
PELVANE_EXPORT int SCAN_IsTransA5Attached();
PELVANE_EXPORT int SCAN_IsSlideAttached();
PELVANE_EXPORT short SCAN_GetPaperNames(char* names);
PELVANE_EXPORT short SCAN_GetFilterNames(char* names);

// Bitmap files: utilities, transforms and the thumbnail database.
PELVANE_EXPORT short WriteNullBMP(const char* file, short bits, short dpi, int width, int height);
PELVANE_EXPORT unsigned short GetBMPBytesPerLine(int bits, int width);
PELVANE_EXPORT int ThuncateBitmapFile(const char* file, int lines, unsigned char* scratch, int scratchSize);
PELVANE_EXPORT int HasFreeSpace(unsigned int bytes);
PELVANE_EXPORT void CreateMyPalette(Palette* palette);
PELVANE_EXPORT void CreateGrayPalette(Palette* palette);
PELVANE_EXPORT int DoCopyFile(const char* source, const char* destination, HostWindow parent);
PELVANE_EXPORT int ImageType(const char* file);  // an IMAGETYPE
PELVANE_EXPORT void GetPathFromFullPath(const char* path, char* out);
PELVANE_EXPORT void GetFileNameFromFullPath(const char* path, char* out);
PELVANE_EXPORT void FlipBMPBlock(unsigned char* firstLine, int lines, int bytesPerLine);
PELVANE_EXPORT int DoCreateThumbNailFromDC(DeviceContext* source, int left, int top, int right, int bottom,
                                           RGBTRIPLE* image, int unused);
PELVANE_EXPORT int DoRotateBmpFileL90(const char* file, HostWindow parent);
PELVANE_EXPORT int DoRotateBmpFileR90(const char* file, HostWindow parent);
PELVANE_EXPORT int DoRotateBmpFile180(const char* file, HostWindow parent);
PELVANE_EXPORT int DoVMirror(const char* file, HostWindow parent);
PELVANE_EXPORT int DoHMirror(const char* file, HostWindow parent);
PELVANE_EXPORT void DoThumbNailRecordSwap(const char* file, int from, int to);
PELVANE_EXPORT int DoRotateThumbnail(const char* file, int index, RGBTRIPLE* image, int type);
