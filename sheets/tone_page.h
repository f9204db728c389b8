#pragma once

// The rules of the tone filter pages, "Filters" (Quillet) and "Tools"
// (Larkspire): the channel, the five tone sliders of the channel's ChannelTone,
// inversion, the filter type, Reset and the tone curves drawn from the driver's
// own tables.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sheets/page_support.h"
#include "engine/scanner.h"
#include "pelvane/gdi.h"

namespace pelvane {

namespace tone_id {
inline constexpr int kChannelAll = 1081;  // then R, G, B
inline constexpr int kChannelLabel = 1057;
inline constexpr int kInversion = 1026;
inline constexpr int kFilter = 1069;
inline constexpr int kFilterLabel = 1101;
inline constexpr int kCurve = 1032;
inline constexpr int kReset = 1033;
}  // namespace tone_id

inline constexpr std::array<std::string_view, 4> kChannelTexts{"All", "R", "G", "B"};

// One of the five tone sliders: its controls, range, ticks and the field it edits.
struct ToneSlider {
  int slider;
  int text;
  int label;
  std::string_view labelText;
  int minimum;
  int maximum;
  int tick;
  std::int16_t ChannelTone::*field;
  std::string_view badChannel;  // shown when the channel is out of range
};

inline constexpr std::array<ToneSlider, 5> kToneSliders{{
    {1023, 1019, 1113, "Brightness:", -100, 100, 20, &ChannelTone::bright, "coding error # 9606171637"},
    {1024, 1020, 1114, "Contrast:", -100, 100, 20, &ChannelTone::contrast, "coding error # 9606171648"},
    {1025, 1021, 1115, "Gamma:", 1, 99, 9, &ChannelTone::gamma, "coding error # 9606171638"},
    {1028, 1022, 1045, "Highlight:", 1, 255, 16, &ChannelTone::highlight, "coding error # 9606171639"},
    {1027, 1031, 1046, "Shadow:", 0, 254, 16, &ChannelTone::shadow, "coding error # 9606171640"},
}};

// A slider's value as its text shows it.
std::string toneSliderText(const ToneSlider& slider, int position);

// One tone curve: the points of its polyline in the frame and its pen.
struct ToneCurve {
  COLORREF pen;
  std::vector<std::pair<int, int>> points;
};

// What the page's controls show.
struct ToneView {
  bool colourChannels = false;  // "R", "G", "B" enabled
  int channel = 0;
  bool inversion = false;
  int filterSelection = 0;
  std::array<int, 5> positions{};
  std::array<std::string, 5> texts;
};

class TonePageModel {
 public:
  // Works on `settings` (the sheet hands in ScanApp's) with the bound `driver`.
  TonePageModel(ScanSettings& settings, const DriverTable& driver, PageStyle style, RedrawRequest redraw);

  PageStyle style() const { return style_; }
  // "None" and the driver's filter names.
  const std::vector<std::string>& filterItems() const { return filterItems_; }

  // The page became active: the controls filled from the settings; the channel
  // handler runs for the channel in force.
  ToneView show();
  // A channel radio (0..3) was clicked.
  ToneView chooseChannel(int channel);
  // Slider `index` of kToneSliders moved to `position`; `tracking` while the thumb is
  // dragged (the preview redraws only when the drag ends). The value text to show.
  std::string sliderMoved(std::size_t index, int position, bool tracking);
  void setInversion(bool checked);
  // The page is left: the list's position (and on the Quillet page the check box).
  void leave(int filterSelection, bool inversionChecked);
  // Reset Parameters (Quillet page): neutral tones, no filter, no inversion.
  ToneView reset();

  // The curves of the channel in force for a frame of `width` x `height`:
  // one black curve for "All", else red, green and blue.
  std::vector<ToneCurve> curves(int width, int height) const;
  // The background of the curve frame: light gray inset by 2 pixels.
  static constexpr COLORREF kCurveBackground = rgbColor(192, 192, 192);

  std::span<const HelpEntry> helpTable() const;

 private:
  ToneView view() const;
  ToneCurve curve(int number, int width, int height) const;
  void redraw() const;

  ScanSettings& settings_;
  const DriverTable& driver_;
  PageStyle style_;
  RedrawRequest redraw_;
  std::vector<std::string> filterItems_;
};

}  // namespace pelvane
