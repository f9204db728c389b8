/*
 * Keeps one DriverState per process in a function-local static; resetting releases its page reader
 * before restoring defaults.
 */
#include "driver/driver_state.h"

namespace q480x::driver {

namespace {

DriverState& theState() {
  static DriverState state;
  return state;
}

}  // namespace

DriverState& driverState() { return theState(); }

void resetDriverState() {
  DriverState& state = theState();
  state.page.release();
  state = DriverState{};
}

}  // namespace q480x::driver
