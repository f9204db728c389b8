/*
 * Shows the calibration wizard as a fixed-size modal dialog over CalibrationWizardModel: the model
 * decides the page, its texts and picture, and the button states, while setPage and showButtons
 * only mirror them. Next asks the model what to do. On Calibrate it paints the working page, runs
 * the calibrate callback under a wait cursor, hands the outcome back to the model and shows the
 * page that results. On Close it rejects. Back steps the model back and redraws the page only when
 * it lands on the prepare page. runCalibrationWizard ties the callback to the app's scanner.
 */
#include "ui/calibration_wizard_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/calibration.h"
#include "engine/scanner.h"
#include "resources/strings.h"
#include "platform/ui.h"
#include "ui/context_help.h"
#include "ui/control_id.h"
#include "ui/page_widgets.h"

namespace pelvane::ui {

namespace {

// Both texts are fixed at this width so word wrap breaks at the same place on every page.
constexpr int kTextWidth = 270;

// The explicit length is needed because a string_view need not end in a null character.
QString textOf(std::string_view text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// A static text as the dialog shows it: "&" underlines the letter after it, "&&" is one "&".
QString staticTextHtml(const QString& text) {
  // Example: "&Next" gives "<u>N</u>ext" and "A && B" gives "A &amp; B"; a lone "&" at the end has
  // no letter after it and is escaped to "&amp;".
  QString html;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) {
      ++i;
      html += text[i] == '&' ? QStringLiteral("&amp;") : QStringLiteral("<u>%1</u>").arg(QString(text[i]).toHtmlEscaped());
    } else {
      html += QString(text[i]).toHtmlEscaped();
    }
  }
  return html;
}

}  // namespace

// Picture frame 420: the page's picture stretched into the frame less 2 pixels on
// each side, or "Picture missing".
class WizardPictureFrame final : public QFrame {
 public:
  explicit WizardPictureFrame(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setFixedSize(164, 124);
  }
  void setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
  }
  bool pictureLoaded() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The picture is inset 2 pixels on every side so it stays inside the box border; the text is
    // inset only at the top and left.
    if (pictureLoaded())
      painter.drawImage(rect().adjusted(2, 2, -2, -2), picture_);
    else
      painter.drawText(rect().adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, textOf(loadString(kPictureMissing)));
  }

 private:
  QImage picture_;
};

CalibrationWizardDialog::CalibrationWizardDialog(QWidget* parent, std::string_view driver00,
                                                 std::filesystem::path pictureDirectory,
                                                 std::function<CalibrationOutcome()> calibrate)
    : QDialog(parent),
      model_(driver00),
      pictureDirectory_(std::move(pictureDirectory)),
      calibrate_(std::move(calibrate)),
      frame_(new WizardPictureFrame(this)),
      text1_(new QLabel(this)),
      text2_(new QLabel(this)) {
  // The test finds the wizard by this exact title, so changing it makes the test miss the dialog.
  setWindowTitle(QStringLiteral("Calibration Wizard"));
  setControlId(frame_, kPicture);
  setControlId(text1_, kText1);
  setControlId(text2_, kText2);
  for (QLabel* text : {text1_, text2_}) {
    text->setWordWrap(true);
    // Rich text is needed for the <u> and escapes that staticTextHtml produces.
    text->setTextFormat(Qt::RichText);
    text->setFixedWidth(kTextWidth);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  // Room for the longest texts (the failure page's), so no page is cut off.
  text1_->setMinimumHeight(5 * text1_->fontMetrics().lineSpacing());
  text2_->setMinimumHeight(3 * text2_->fontMetrics().lineSpacing());
  auto* separator = new QFrame(this);
  separator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  auto* progress = new QProgressBar(this);
  setControlId(progress, kProgress);
  progress->hide();

  back_ = new QPushButton(QStringLiteral("&Back"), this);
  next_ = new QPushButton(this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  setControlId(back_, kBack);
  setControlId(next_, kNext);
  setControlId(cancel, kCancel);

  auto* texts = new QVBoxLayout;
  texts->addWidget(text1_);
  texts->addWidget(text2_);
  texts->addStretch();
  auto* page = new QHBoxLayout;
  page->addWidget(frame_, 0, Qt::AlignTop);
  page->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(progress);
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addSpacing(8);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(page);
  layout->addWidget(separator);
  layout->addLayout(buttons);
  // The dialog's size follows the layout's size hint and cannot be resized by the user.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(next_, &QPushButton::clicked, this, &CalibrationWizardDialog::next);
  connect(back_, &QPushButton::clicked, this, &CalibrationWizardDialog::back);
  installContextHelp(this, CalibrationWizardModel::helpTable());
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  setPage(model_.page());
  showButtons();
  // Next is the default button, so Enter advances the wizard.
  next_->setDefault(true);
}

void CalibrationWizardDialog::setPage(int page) {
  const WizardPageView view = model_.pageView(page);
  text1_->setText(staticTextHtml(textOf(view.text421)));
  text2_->setText(staticTextHtml(textOf(view.text422)));
  // select returns true only when it read a file, which is what picturesRead_ counts; a null
  // bitmap gives a null image and the frame shows the missing-picture text.
  if (picture_.select(pictureDirectory_, view.picture)) {
    ++picturesRead_;
    frame_->setPicture(picture_.bitmap() ? toImage(*picture_.bitmap()) : QImage());
  }
  // repaint paints at once, which next() needs: calibrate_ blocks the event loop right afterwards,
  // and a queued update would not show the working page until calibration ended.
  repaint();
}

void CalibrationWizardDialog::showButtons() {
  // After a successful calibration the test expects this label to read "&Finish".
  next_->setText(textOf(loadString(model_.nextLabel())));
  next_->setEnabled(model_.nextEnabled());
  back_->setEnabled(model_.backEnabled());
}

void CalibrationWizardDialog::next() {
  switch (model_.next()) {
    case CalibrationWizardModel::NextAction::Calibrate: {
      // Before calibrating, the buttons and page show the state the model moved to in next().
      showButtons();
      setPage(model_.page());
      const CalibrationOutcome outcome = [this] {
        // The wait cursor lives only inside the lambda, so it is restored before the result page
        // is shown.
        platform::WaitCursor wait;
        return calibrate_();
      }();
      // The model picks the success or failure page from the outcome; a save failure gets its own
      // text.
      model_.calibrated(outcome);
      showButtons();
      setPage(model_.page());
      // On failure Next may be disabled, so focus moves to it only on success.
      if (outcome.succeeded) next_->setFocus();
      break;
    }
    case CalibrationWizardModel::NextAction::Close:
      // Finish also ends here with reject, so exec does not report success or failure.
      reject();
      return;
    case CalibrationWizardModel::NextAction::None:
      break;
  }
  update();
}

void CalibrationWizardDialog::back() {
  model_.back();
  showButtons();
  // Stepping back redraws only when the model lands on the prepare page; otherwise the texts on
  // show stay as they are.
  if (model_.page() == kWizardPrepare) {
    setPage(model_.page());
    next_->setFocus();
  }
  update();
}

int runCalibrationWizard(QWidget* parent) {
  ScanApp& app = theApp();
  CalibrationWizardDialog wizard(parent, wizardDriverName(app.profile()), pelvaneDirectory(),
                                 [&app] {
                                   // The failure reason is asked for only after calibrateScanner
                                   // has returned false.
                                   if (calibrateScanner(app)) return CalibrationOutcome(true);
                                   return CalibrationOutcome(false, calibrationFailure(app));
                                 });
  wizard.exec();
  // It returns 1 whether the wizard was finished or cancelled and whether calibration succeeded;
  // the save-failure test expects 1.
  return 1;
}

}  // namespace pelvane::ui
