#pragma once

#include <cmath>

// Peak signal-to-noise ratio in dB of levels against the levels they should be.
class SquaredError {
 public:
  void add(double level, double expected) {
    sum_ += (level - expected) * (level - expected);
    ++count_;
  }
  double psnr() const {
    const double mse = count_ ? sum_ / static_cast<double>(count_) : 0;
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
  }

 private:
  double sum_ = 0;
  long count_ = 0;
};
