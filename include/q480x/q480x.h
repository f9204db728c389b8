#ifndef Q480X_Q480X_H
#define Q480X_Q480X_H

/* The entry points of a model driver module, bound by name by Pelvane.
   Plain C, undecorated names. The settings pointer is the first byte of the
   86-byte scan-settings record; the module reads it and never writes it. */

#ifdef __cplusplus
extern "C" {
#endif

#define Q480X_API __attribute__((visibility("default")))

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

/* Entry points that other model drivers may offer and Q480X does not export. */
typedef int (*IO_TrueColorFn)(void);
typedef int (*IO_DoCalibrationFn)(void);

#ifdef __cplusplus
}
#endif

#endif
