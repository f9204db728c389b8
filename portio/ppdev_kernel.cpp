/*
 * Forwards the PpdevSystem calls to the real system calls, turning each failure into a negative
 * errno and retrying ioctl and read when a signal interrupts them. One shared instance serves the
 * whole process.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "portio/ppdev.h"

namespace portio {

namespace {

class KernelPpdev final : public PpdevSystem {
 public:
  int open(const std::string& path) override {
    // O_CLOEXEC keeps the device descriptor out of programs started through exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
  }

  void close(int fd) override { ::close(fd); }

  int ioctl(int fd, unsigned long request, void* argument) override {
    int result;
    do {
      result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    // errno is read right after the failing call, before anything can change it.
    return result == 0 ? 0 : -errno;
  }

  long read(int fd, void* buffer, std::size_t size) override {
    ssize_t n;
    do {
      n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n >= 0 ? static_cast<long>(n) : -errno;
  }

  bool exists(const std::string& path) override { return ::access(path.c_str(), F_OK) == 0; }
};

}  // namespace

std::shared_ptr<PpdevSystem> kernelPpdev() {
  // Made once on first call and shared by every caller afterwards.
  static const auto system = std::make_shared<KernelPpdev>();
  return system;
}

}  // namespace portio
