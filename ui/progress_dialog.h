#pragma once

// The operation progress dialog (resource 131): a line of text, a percentage, a
// progress bar and, when cancellable, "&Cancel". Enter, Escape and Cancel all set
// the cancel flag and leave the dialog open; the worker sees it at its next update.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelvane::ui {

class OperationProgressDialog final : public QDialog {
  Q_OBJECT

 public:
  enum Control { kText = 1002, kPercent = 1001, kProgress = 1000, kCancel = 2 };

  OperationProgressDialog(QWidget* parent, bool cancellable);

  void setMessage(const QString& text);
  // Shows the percentage; false once cancelled, and then nothing changes.
  bool update(int percent);
  bool cancelled() const { return cancelled_; }

 public slots:
  void accept() override;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void centreOnParent();

  bool cancellable_;
  bool cancelled_ = false;
  QLabel* text_;
  QLabel* percent_;
  QProgressBar* progress_;
  QPushButton* cancel_;
};

}  // namespace pelvane::ui
