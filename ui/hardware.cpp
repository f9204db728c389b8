/*
 * Builds a page of caption and value label pairs from kFields and fills the values from a hardware
 * check. The constructor creates a value label for each field the page style shows and records it
 * in fields_ by id. checkHardware runs runHardwareCheck and writes each HardwareTexts member,
 * reached through the field's member pointer, into the matching label. Hardware and PBHardware
 * differ only in the style they pass, which picks the caption texts, the help table and which
 * fields exist.
 */
#include "ui/hardware.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "sheets/sheet_engine.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace id = hardware_id;

namespace {

// A display field: its id, its label (id and the text of each page), the text it
// shows, and whether the Larkspire page has it.
struct HardwareField {
  int id;
  int labelId;
  std::string_view quilletLabel;
  std::string_view larkspireLabel;
  std::string HardwareTexts::*text;
  bool onLarkspire;
};

// The order here is the row order on the page; a labelId of 0 gives a caption label without a
// control id.
constexpr std::array<HardwareField, 10> kFields{{
    {id::kModel, 1105, "Model :", "Model:", &HardwareTexts::model, true},
    {id::kFirmware, 1106, "Firmware Version :", "Firmware Version :", &HardwareTexts::firmware, true},
    {id::kInterface, 1049, "Scanner Interface Mode :", "Interface Mode :", &HardwareTexts::interfaceName, true},
    {id::kPort, 1108, "Port Address :", "Port Address :", &HardwareTexts::port, true},
    {id::kDma, 1050, "Direct Memory Access (DMA) :", "", &HardwareTexts::dma, false},
    {id::kAccessory, 1051, "Attachment :", "", &HardwareTexts::accessory, false},
    {id::kIrq, 0, "Interrupt Request (IRQ) :", "", &HardwareTexts::irq, false},
    {id::kFreeMemory, 1052, "Free Virtual Memory :", "Free Virtual Memory :", &HardwareTexts::freeMemory, true},
    {id::kStatus, 1110, "Status:", "Status:", &HardwareTexts::status, true},
    {id::kExplanation, 0, "", "", &HardwareTexts::explanation, true},
}};

}  // namespace

HardwarePage::HardwarePage(const PageContext& context, PageStyle style)
    : SheetPage(QStringLiteral("Hardware"), context), driver_(sheet::driver()), style_(style) {
  const bool quillet = style == PageStyle::Quillet;
  auto* layout = new QGridLayout(this);
  int row = 0;
  for (const HardwareField& spec : kFields) {
    // On the Larkspire style, fields with onLarkspire false get no label and no fields_ entry, so
    // checkHardware skips them.
    if (!quillet && !spec.onLarkspire) continue;
    auto* value = makeLabel(this, spec.id, "");
    fields_[spec.id] = value;
    // The explanation has no caption and spans both columns, wrapping long text.
    if (spec.id == id::kExplanation) {
      value->setWordWrap(true);
      layout->addWidget(value, row++, 0, 1, 2);
      continue;
    }
    QLabel* label = spec.labelId ? makeLabel(this, spec.labelId, quillet ? spec.quilletLabel : spec.larkspireLabel)
                                 : new QLabel(qText(spec.quilletLabel), this);
    layout->addWidget(label, row, 0);
    layout->addWidget(value, row++, 1);
    if (spec.id == id::kIrq) {  // the IRQ is set but not shown
      label->hide();
      value->hide();
    }
  }
  auto* check = makeButton(this, id::kCheck, "Check");
  connect(check, &QPushButton::clicked, this, &HardwarePage::checkHardware);
  layout->addWidget(check, row++, 1, Qt::AlignRight);
  // Column 1 takes the spare width and the empty row after the button takes the spare height, so
  // the rows stay at the top.
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(row, 1);
}

std::optional<HelpEntry> HardwarePage::helpTopic(int controlId) const {
  return findHelp(hardwareHelpTable(style_), controlId);
}

void HardwarePage::checkHardware() {
  const HardwareTexts texts = runHardwareCheck(driver_, availablePagingBytes());
  for (const HardwareField& spec : kFields) {
    // Fields absent from fields_ in this style are skipped, so parts of the check result may never
    // be shown.
    if (auto found = fields_.find(spec.id); found != fields_.end()) found->second->setText(qText(texts.*spec.text));
  }
}

Hardware::Hardware(const PageContext& context) : HardwarePage(context, PageStyle::Quillet) {}

PBHardware::PBHardware(const PageContext& context) : HardwarePage(context, PageStyle::Larkspire) {}

}  // namespace pelvane::ui
