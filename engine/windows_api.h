#pragma once

// How the Qt windows (the plugin libpelvane-qt.so, built from ui/ and sheets/) reach the engine:
// only through libpelvane's exports, as a host would, but under the private symbol
// version PELVANE_PRIVATE_1 (engine/libpelvane.map), never in a host's interface.
//
// To make an engine function reachable from the windows, put PELVANE_WINDOWS_API on
// its declaration in the engine's header (it must be in namespace pelvane, which the
// private version node takes), and add its decorated name with @@PELVANE_PRIVATE_1 to
// tests/abi/pelvane.exports. A function the windows call without the mark fails the
// plugin's link with "undefined reference to" that function.
#define PELVANE_WINDOWS_API __attribute__((visibility("default")))
