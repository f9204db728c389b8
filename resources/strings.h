/*
 * Holds the user-visible texts and profile keys as a compile-time table of number and text pairs,
 * with named constants for the numbers the engine asks for. The table is an array of StringEntry
 * kept in ascending, unique id order, which a static_assert enforces at build time. loadString
 * relies on that order to binary-search the table. The constants below only name ids, and each
 * must match a row in the table, since a number with no row makes loadString return an empty view
 * rather than fail. Several texts are printf formats taking %d or %s, so callers must supply a
 * matching argument.
 */
#pragma once

// Pelvane's string table: the texts by number. Keep the table sorted by number
// (checked at compile time) so that loadString can search it.

#include <algorithm>
#include <array>
#include <string_view>

namespace pelvane {

// One table row: a resource number and its text. The text views a string literal, so it stays
// valid for the whole program.
struct StringEntry {
  int id;
  std::string_view text;
};

// std::to_array deduces the length from the initializer, so adding a row needs no size change. The
// ids have gaps (1219 to 1240, 2292 to 2294), and an id in a gap reads back as an empty view.
inline constexpr auto kStringTable = std::to_array<StringEntry>({
    // Profile keys of a settings set: the tone groups, then the remaining fields.
    {1200, "A_bright"},
    {1201, "A_contrast"},
    {1202, "A_gamma"},
    {1203, "A_highlight"},
    {1204, "A_shadow"},
    {1205, "R_bright"},
    {1206, "R_contrast"},
    {1207, "R_gamma"},
    {1208, "R_highlight"},
    {1209, "R_shadow"},
    {1210, "G_bright"},
    {1211, "G_contrast"},
    {1212, "G_gamma"},
    {1213, "G_highlight"},
    {1214, "G_shadow"},
    {1215, "B_bright"},
    {1216, "B_contrast"},
    {1217, "B_gamma"},
    {1218, "B_highlight"},
    {1219, "B_shadow"},
    {1240, "Top"},
    {1241, "Bottom"},
    {1242, "Left"},
    {1243, "Right"},
    {1244, "Filter Type"},
    {1245, "Channel"},
    {1246, "Inversion"},
    {1247, "Color Match"},
    {1248, "resolution"},
    {1249, "scan size"},
    {1250, "compress"},
    {1251, "trimedge"},
    {1252, "Deskew"},
    {1253, "Auto Scan"},
    {1254, "Scan Page"},
    // Tool tips of the settings sheets' tool bars.
    {2260, "Preview Image"},
    {2261, "Start Scan"},
    {2262, "Calibrate Scanner"},
    {2263, "Zoom In/Out"},
    {2264, "Select Scan Range"},
    {2265, "Get Color Value"},
    {2266, "Swap Unit"},
    // Parameter recommendations: what each preset is for, and its description.
    {2270, "Recommended for: OCR and Printing"},
    {2271, "Recommended for: Small Name Cards and Logos"},
    {2272, "Recommended for: Image Editing"},
    {2273, "Recommended for: Faxing, E-mail, and File Cabinet Storage"},
    {2274, "For documents or letters that you would like to acquire for text editing and storage. This mode will "
           "allow you to easily print or OCR the active image with satisfactory results."},
    {2275, "For an image that you simply want to capture electronically without consuming valuable space on your "
           "hard drive.  Items such as receipts, notes, invoices, or articles can be quickly scanned using this "
           "mode."},
    {2276, "For scanning black and white pictures or photographs for image editing.  This mode uses the technology "
           "of Gray-Scale or color scanning to capture the various shades of a picture."},
    {2277, "For scanning small business or name cards for storage and organization."},
    // Hardware pages.
    {2280, "Scanner not detected."},
    {2281, "Make sure the scanner cable and power adapter are properly connected."},
    {2282, "Scanner ready."},
    {2283, "You are ready to use the scanner."},
    // Calibration wizard.
    {2290, "Insert a clean white paper into the scanner."},
    {2291, "When ready, press the &Next button."},
    {2292, "Make sure scanner cable is connected correctly and power is on. "},
    {2294, "The calibration data is updated successfully. You should have a better picture for the next "
           "scanning..."},
    {2295, "Press the &Finish button to complete the calibration process."},
    {2296, "The calibration process has failed. Check if the paper is inserted properly, the scanner hardware is "
           "ready or other application is using printer port."},
    {2297, "You can press the &Back button to re-calibrate the scanner or &Cancel button to exit the calibration "
           "process."},
    {2298, "The scanner is updating the image calibration data..."},
    {2299, "&Finish"},
    {2300, "&Next"},
    // Results of scanning a page.
    {2306, "Scanning process is aborted due to scanner error!"},
    {2307, "Scanning process is aborted because the scanner is either not powered or not connected to the PC "
           "properly.\nPlease check the hardware and try again."},
    {2309, "Scanning process is aborted due to\nhardware (cable and I/O port etc.) error!\nCheck if the printer "
           "mode is set correctly from within the Hardware Property Page."},
    {2310, "Scanning process aborted -- paper did not feed properly!"},
    {2312, "Scanning process is aborted due to no paper detected!"},
    {2313, "Scanning process aborted!"},
    {2314, "Scanning process is aborted due to paper jammed!\nPlease reset scanner from within Setting menu item."},
    {2315, "Can not perform this task  due to out of disk space or disk I/O error!"},
    {2316, "Printer port busy... Please scan later."},
    {2317, "Out of memory. Fail to get image."},
    // Advanced Settings dialog and list boxes of the pages.
    {2321, "None"},
    {2322, "ADF"},
    {2323, "Transparency Kit -- A4"},
    {2324, "Slide Kit"},
    {2325, "User Defined"},
    {2326, "Regular"},
    {2327, "Transparency Kit -- A5"},
    {2328, "You are using user defined scanning settings which are set from \"Advanced\" property page."},
    {2329, "Normal"},
    // Scanning dialog.
    {2331, "Abort Scanning !"},
    // Settings sheets' buttons, and named settings.
    {2333, "Apply"},
    {2334, "Save As..."},
    {2335, "Load..."},
    {2336, "Untitle"},
    {2337, "There is no such setting name."},
    {2338, "Please specify a setting name."},
    {2339, "Only %d setting names are allowed.\n Please delete some unused setting names to save this new one."},
    // Information labels and captions of the settings sheets.
    {2340, "Resolution"},
    {2341, "Free Disk Space: xxxxx MB"},
    {2342, "Free Disk Space: %d MB"},
    {2343, "Scan Settings"},
    {2345, "A setting name cannot contain any of these characters: \\ / : * ? \" < > | , ; ' ~ [ ] ="},
    // Operation progress dialogs of the bitmap files.
    {2346, "Creating thumbnail for %s"},
    {2347, "Create Thumbnail"},
    {2348, "File being copied -- %s"},
    {2349, "Copy File"},
    {2350, "Processing..."},
    {2351, "Restore Defaults"},
    {2352, "Image Size"},
    {2353, "Width"},
    {2354, "Height"},
    // Scan modes, for scanMode 1 to 4.
    {2355, "Gray"},
    {2356, "Black/White"},
    {2357, "Halftone"},
    {2358, "Color"},
    {2359, "Parameter Setting"},
    {2360, "Quillet TWAIN 32 V.2.1"},
    {2361, "Larkspire"},
    {2363, "Set User Default"},
    // A picture that cannot be read (the wizard's illustration, the preview).
    {2364, "Picture missing"},
    {2365, "Press Preview Image to show the page in the scanner."},
    // The scanning dialog's status text in a host's scan job of several sheets.
    {2366, "Sheet %d ..."},
    // Why a calibration failed; the calibration there was is kept.
    {2400, "The calibration sheet is not white: the scanner found print, a tint or uneven paper where it "
           "measures, two inches into the sheet. Insert a clean white sheet and calibrate again; the previous "
           "calibration is kept."},
    {2401, "The calibration was measured but could not be saved as %s: the disk may be full, or the "
           "directory may not be writable. The previous calibration is kept."},
    {2402, "No sheet was found for the calibration. Insert a clean white sheet and calibrate again; the "
           "previous calibration is kept."},
    {2403, "The scanner does not answer. Check that its cable is connected and that it is switched on."},
    // The wizard's failed page when the calibration failed for no fault of the sheet.
    {2410, "The calibration process has failed: the calibration data could not be saved. Make room on the disk "
           "or make the directory writable."},
    {2411, "The calibration process has failed: the scanner does not answer. Check that its cable is connected "
           "and that it is switched on."},
    {2412, "The calibration process has failed: another application is using the printer port. Close it or wait "
           "until it has finished."},
});

// Sortedness alone would allow two rows with one id. In a sorted array equal ids are neighbours,
// so adjacent_find on id finding nothing proves the ids are unique. With a duplicate, lower_bound
// would return only the first of the two rows.
static_assert(std::ranges::is_sorted(kStringTable, std::ranges::less{}, &StringEntry::id) &&
                  std::ranges::adjacent_find(kStringTable, std::ranges::equal_to{}, &StringEntry::id) ==
                      kStringTable.end(),
              "string table ids must be sorted and unique");

// The text of a string-table entry; empty when there is none.
constexpr std::string_view loadString(int id) {
  // Binary search: lower_bound yields the first row whose id is not less than the one asked for.
  // For example, 2293 lands on the 2294 row, and 9999 lands on end.
  const auto* entry = std::ranges::lower_bound(kStringTable, id, std::ranges::less{}, &StringEntry::id);
  // The row counts only when its id is exactly the one asked for, so both examples above yield an
  // empty view.
  return entry != kStringTable.end() && entry->id == id ? entry->text : std::string_view{};
}

// Numbers of the entries the engine uses by name.
inline constexpr int kToneKeyFirst = 1200;  // A_bright; five keys per tone channel
// The first twenty keys are the tone keys, laid out as channel A, R, G, B, each with bright,
// contrast, gamma, highlight and shadow in table order. Key k of channel c is kToneKeyFirst + 5 *
// c + k, so R_gamma is 1200 + 5 + 2 = 1207. The scan area's edge keys follow from 1240.
inline constexpr int kKeyTop = 1240;
inline constexpr int kKeyBottom = 1241;
inline constexpr int kKeyLeft = 1242;
inline constexpr int kKeyRight = 1243;
// The remaining profile keys run consecutively from 1244 to 1254, in table order.
inline constexpr int kKeyFilterType = 1244;
inline constexpr int kKeyChannel = 1245;
inline constexpr int kKeyInversion = 1246;
inline constexpr int kKeyColorMatch = 1247;
inline constexpr int kKeyResolution = 1248;
inline constexpr int kKeyScanSize = 1249;
inline constexpr int kKeyCompress = 1250;
inline constexpr int kKeyTrimEdge = 1251;
inline constexpr int kKeyDeskew = 1252;
inline constexpr int kKeyAutoScan = 1253;
inline constexpr int kKeyScanPage = 1254;
inline constexpr int kAbortScanningText = 2331;
// A %d format; the caller supplies the sheet's number.
inline constexpr int kScanningSheetText = 2366;
// Its text has no format argument, so it is shown as it stands.
inline constexpr int kDiskErrorText = 2315;

// Tool tips, by command: 581 Start Scan .. 587 Swap Unit.
inline constexpr int kTipPreviewImage = 2260;
// The tool tip ids are consecutive, from 2260 to 2266, in table order.
inline constexpr int kTipStartScan = 2261;
inline constexpr int kTipCalibrateScanner = 2262;
inline constexpr int kTipZoom = 2263;
inline constexpr int kTipSelectScanRange = 2264;
inline constexpr int kTipGetColorValue = 2265;
inline constexpr int kTipSwapUnit = 2266;

// Parameter recommendations.
inline constexpr int kRecommendedOcr = 2270;
// The four recommendations at 2270 to 2273 are followed by four descriptions at 2274 to 2277.
inline constexpr int kRecommendedCards = 2271;
inline constexpr int kRecommendedEditing = 2272;
inline constexpr int kRecommendedFaxing = 2273;
inline constexpr int kDescribeLetters = 2274;
inline constexpr int kDescribeDraft = 2275;
inline constexpr int kDescribePictures = 2276;
inline constexpr int kDescribeCards = 2277;
// This id lies with the list texts at 2328, not beside the other descriptions, so it cannot be
// reached by an offset from kDescribeLetters.
inline constexpr int kDescribeUserDefined = 2328;

// Hardware pages.
inline constexpr int kScannerNotDetected = 2280;
inline constexpr int kCheckCableAndPower = 2281;
// The detected and not-detected pages each take a heading and a line of advice: 2280 with 2281,
// and 2282 with 2283.
inline constexpr int kScannerReady = 2282;
inline constexpr int kReadyToUse = 2283;

// Calibration wizard.
inline constexpr int kWizardInsertWhitePaper = 2290;
inline constexpr int kWizardWhenReady = 2291;
inline constexpr int kWizardCheckCable = 2292;
// 2293 has no row, so no constant sits between kWizardCheckCable and kWizardSucceeded.
inline constexpr int kWizardSucceeded = 2294;
inline constexpr int kWizardPressFinish = 2295;
inline constexpr int kWizardFailed = 2296;
inline constexpr int kWizardBackOrCancel = 2297;
inline constexpr int kWizardUpdating = 2298;
// These texts carry an ampersand before the button's letter, as do the button names inside 2291,
// 2295 and 2297. Those texts must change together.
inline constexpr int kWizardFinish = 2299;
inline constexpr int kWizardNext = 2300;

// List texts of the pages and the Advanced Settings dialog.
inline constexpr int kNone = 2321;
inline constexpr int kPaperSourceAdf = 2322;
inline constexpr int kPaperSourceTransparencyA4 = 2323;
inline constexpr int kPaperSourceSlideKit = 2324;
// 2325 is a list entry; the user-defined description is kDescribeUserDefined at 2328.
inline constexpr int kUserDefined = 2325;
inline constexpr int kPaperRegular = 2326;
inline constexpr int kPaperSourceTransparencyA5 = 2327;
// Normal sits at 2329, after the A5 kit and the user-defined description, so the paper-source ids
// are not one consecutive run.
inline constexpr int kPaperSourceNormal = 2329;

// Settings sheets' buttons, labels and captions.
inline constexpr int kApplyText = 2333;
inline constexpr int kSaveAsText = 2334;
inline constexpr int kLoadText = 2335;
inline constexpr int kResolutionLabel = 2340;
// The same label as kFreeDiskSpaceText, with a fixed placeholder instead of a number, for when the
// free space is not known.
inline constexpr int kFreeDiskSpaceUnknownText = 2341;
// A %d format taking the free space in megabytes.
inline constexpr int kFreeDiskSpaceText = 2342;
inline constexpr int kScanSettingsCaption = 2343;
inline constexpr int kRestoreDefaultsText = 2351;
inline constexpr int kImageSizeText = 2352;
inline constexpr int kWidthText = 2353;
inline constexpr int kHeightText = 2354;
// The name of scanMode m is kScanModeNameFirst + m - 1. For example, Halftone, scanMode 3, is
// 2357, and Color, scanMode 4, is 2358.
inline constexpr int kScanModeNameFirst = 2355;  // Gray; scanMode 1 to 4 in order
inline constexpr int kParameterSettingText = 2359;
// The two caption texts at 2360 and 2361.
inline constexpr int kDalvProCaption = 2360;
inline constexpr int kPBProCaption = 2361;
inline constexpr int kSetUserDefaultText = 2363;

// Named settings.
inline constexpr int kUntitledSetName = 2336;
inline constexpr int kNoSuchSettingName = 2337;
inline constexpr int kSpecifySettingName = 2338;
// A %d format taking the number of names allowed.
inline constexpr int kTooManySettingNames = 2339;
// The listed characters are only text here; nothing in this table checks a name against them.
inline constexpr int kInvalidSettingName = 2345;

// Operation progress dialogs.
inline constexpr int kCreatingThumbnailFor = 2346;
// 2346 and 2348 are %s formats taking a file name; 2347 and 2349 are their dialog titles.
inline constexpr int kCreateThumbnail = 2347;
inline constexpr int kFileBeingCopied = 2348;
inline constexpr int kCopyFile = 2349;
inline constexpr int kProcessing = 2350;
// The 2400 block says why a calibration failed. 2401 is a %s format, and its argument names the
// file that could not be written.
inline constexpr int kCalibrationSheetNotWhite = 2400;
inline constexpr int kCalibrationNotSaved = 2401;
inline constexpr int kCalibrationNoSheet = 2402;
inline constexpr int kCalibrationNoScanner = 2403;
// 2410 to 2412 are the wizard's failed-page texts. The first two match kCalibrationNotSaved and
// kCalibrationNoScanner; 2412 covers a busy printer port.
inline constexpr int kWizardFailedNotSaved = 2410;
inline constexpr int kWizardFailedNoScanner = 2411;
inline constexpr int kWizardFailedPortBusy = 2412;

// Pictures that cannot be read.
inline constexpr int kPictureMissing = 2364;
// A hint shown with kPictureMissing when the preview has no picture to show.
inline constexpr int kPreviewPictureHint = 2365;

}  // namespace pelvane
