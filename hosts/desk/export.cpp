/*
 * Writes exported pages through staged files. Each output is created under a hidden name beside
 * its destination, filled through a DescriptorDevice that notices short writes, fsynced, and only
 * then renamed over the destination, after which the folder is synced. exportPdf puts one staged
 * file through writeReplacing. exportPngs keeps every page's staged file until all pages are
 * written and then commits them in one pass, so a failure or cancel before that leaves earlier
 * PNGs untouched while the destructors unlink the hidden files.
 */
#include "export.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <cerrno>
#include <cstring>
#include <memory>

#include "page_image.h"
#include "sync_folder.h"

namespace desk {

namespace fs = std::filesystem;

namespace {

// Each attempt changes only the number after the process id, so up to this many leftover or
// concurrent staged names of one destination are skipped.
constexpr int kStagingAttempts = 100;

QString unreadable(const fs::path& page) {
  return QStringLiteral("The page %1 cannot be read.").arg(QString::fromStdString(page.filename().string()));
}

QString unwritable(const QString& file, const QString& reason) {
  return QStringLiteral("The file %1 cannot be written: %2.").arg(file, reason);
}

QString cancelledText() { return QStringLiteral("The export was cancelled."); }

// Reads errno when called, so it must come right after the failing system call, before anything
// else can change errno.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }


// Writes straight to a file descriptor and remembers the first write that did not
// take every byte: a full disk or a size limit often cuts a write short without an
// error, and a QFile would let that pass.
class DescriptorDevice : public QIODevice {
 public:
  explicit DescriptorDevice(int descriptor) : descriptor_(descriptor) { open(QIODevice::WriteOnly); }
  ~DescriptorDevice() override { ::close(descriptor_); }
  DescriptorDevice(const DescriptorDevice&) = delete;
  DescriptorDevice& operator=(const DescriptorDevice&) = delete;

  bool isSequential() const override { return true; }
  bool failed() const { return failure_ != 0; }
  int descriptor() const { return descriptor_; }
  QString reason() const { return QString::fromLocal8Bit(std::strerror(failure_)); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  // Loops until every byte is written. A zero-byte write sets no errno, so it is recorded as
  // ENOSPC; once failed, every later write returns -1 and the first reason is kept.
  qint64 writeData(const char* data, qint64 length) override {
    if (failed()) return -1;
    for (qint64 left = length; left > 0;) {
      const ssize_t written = ::write(descriptor_, data, static_cast<std::size_t>(left));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failure_ = written < 0 ? errno : ENOSPC;
        setErrorString(reason());
        return -1;
      }
      data += written;
      left -= written;
    }
    return length;
  }

 private:
  int descriptor_;
  int failure_ = 0;
};

// A file written beside its destination under a hidden name, which takes the
// destination's place on commit; removed when it is not committed.
class StagedFile {
 public:
  explicit StagedFile(const QString& destination) : destination_(destination.toStdString()) {}
  // The device is reset first so the descriptor is closed before the unlink; after commit staged_
  // is empty, so the committed file is not removed.
  ~StagedFile() {
    device_.reset();
    if (!staged_.empty()) ::unlink(staged_.c_str());
  }
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool open(QString& error) {
    for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
      // For destination /out/a.pdf in process 4242, attempt 0 gives /out/.a.pdf.4242-0.part.
      const fs::path name = destination_.parent_path() / ("." + destination_.filename().string() + "." +
                                                          std::to_string(::getpid()) + "-" +
                                                          std::to_string(attempt) + ".part");
      const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      // O_EXCL makes an existing name fail with EEXIST, which moves on to the next attempt; any
      // other error stops at once, and its errno becomes the reason.
      if (descriptor < 0 && errno == EEXIST) continue;
      if (descriptor < 0) break;
      staged_ = name;
      device_ = std::make_unique<DescriptorDevice>(descriptor);
      return true;
    }
    error = unwritable(destinationText(), systemReason());
    return false;
  }

  QIODevice& device() { return *device_; }

  // Everything written reaches the disk before the file takes its place.
  bool finish(QString& error) {
    if (device_->failed()) {
      error = unwritable(destinationText(), device_->reason());
      return false;
    }
    if (::fsync(device_->descriptor()) != 0) {
      error = unwritable(destinationText(), systemReason());
      return false;
    }
    device_.reset();
    return true;
  }

  // Gives up on the file; a write that failed is the reason told, when there was one.
  bool abandon(QString& error) {
    // Always false so callers can return it directly. A device failure overwrites the error
    // `write` set, because a full disk explains a failed encode better.
    if (device_->failed()) error = unwritable(destinationText(), device_->reason());
    return false;
  }

  // Once staged_ is cleared, the destructor leaves the renamed file alone.
  bool commit(QString& error) {
    if (::rename(staged_.c_str(), destination_.c_str()) != 0) {
      error = unwritable(destinationText(), systemReason());
      return false;
    }
    staged_.clear();
    return true;
  }

  QString destinationText() const { return QString::fromStdString(destination_.string()); }

 private:
  fs::path destination_;
  fs::path staged_;
  std::unique_ptr<DescriptorDevice> device_;
};

// Renames in order and stops at the first failure, so files renamed before it stay in place. The
// folder sync makes the renames themselves durable.
bool commitAll(const std::vector<std::unique_ptr<StagedFile>>& files, const fs::path& folder, QString& error) {
  for (const auto& file : files)
    if (!file->commit(error)) return false;
  if (!syncFolder(folder)) {
    error = unwritable(QString::fromStdString(folder.string()), systemReason());
    return false;
  }
  return true;
}

}  // namespace

QString pngName(const QString& stem, int index) {
  // Stem "scan" with index 0 gives "scan-001.png". The field is three digits padded with zeros;
  // index 999 gives "scan-1000.png".
  return QStringLiteral("%1-%2.png").arg(stem).arg(index + 1, 3, 10, QLatin1Char('0'));
}

bool writeReplacing(const QString& destination, const std::function<bool(QIODevice& out, QString& error)>& write,
                    QString& error) {
  // A vector of one, so the same commitAll serves both exports.
  std::vector<std::unique_ptr<StagedFile>> files;
  files.push_back(std::make_unique<StagedFile>(destination));
  StagedFile& staged = *files.back();
  if (!staged.open(error)) return false;
  if (!write(staged.device(), error)) return staged.abandon(error);
  if (!staged.finish(error)) return false;
  return commitAll(files, fs::path(destination.toStdString()).parent_path(), error);
}

bool exportPdf(const std::vector<fs::path>& pages, const QString& file, const PdfOptions& options,
               ExportProgress& progress, QString& error) {
  // Turns the shared progress into writePdf's callbacks; they capture progress by reference and
  // are used only during this call.
  const PdfProgress told{[&progress] { return progress.cancelled(); }, [&progress] { progress.pageDone(); }};
  return writeReplacing(
      file, [&](QIODevice& out, QString& writeError) { return writePdf(pages, options, out, told, writeError); },
      error);
}

bool exportPngs(const std::vector<fs::path>& pages, const QString& folder, const QString& stem,
                ExportProgress& progress, QString& error) {
  const QDir directory(folder);
  if (!directory.exists() && !QDir().mkpath(folder)) {
    error = QStringLiteral("The folder %1 cannot be created.").arg(folder);
    return false;
  }
  std::vector<std::unique_ptr<StagedFile>> files;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (progress.cancelled()) {
      error = cancelledText();
      return false;
    }
    std::optional<PageImage> page = loadPage(pages[i]);
    if (!page) {
      error = unreadable(pages[i]);
      return false;
    }
    const int dotsPerMetre = static_cast<int>(layoutDotsPerInch(*page) / kInchesPerMetre + 0.5);
    page->image.setDotsPerMeterX(dotsPerMetre);
    page->image.setDotsPerMeterY(dotsPerMetre);
    auto staged = std::make_unique<StagedFile>(directory.filePath(pngName(stem, static_cast<int>(i))));
    if (!staged->open(error)) return false;
    // Encoded in memory first: Qt's PNG writer loses its line buffer when a write
    // fails under it, and the file's own write then tells why it failed.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    if (!page->image.save(&buffer, "PNG")) {
      error = QStringLiteral("The page %1 could not be encoded as PNG.").arg(static_cast<int>(i) + 1);
      return staged->abandon(error);
    }
    // The result is not checked here: a short write is recorded in the device and reported by
    // finish.
    staged->device().write(encoded);
    if (!staged->finish(error)) return false;
    // Kept alive until commitAll. An early return destroys them, which unlinks every hidden file
    // written so far.
    files.push_back(std::move(staged));
    progress.pageDone();
  }
  return commitAll(files, folder.toStdString(), error);
}

}  // namespace desk
