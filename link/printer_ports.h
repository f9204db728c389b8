#pragma once

// The module holds "LPT1".."LPT3" exclusively while it works with the scanner, so no
// other program drives the printer ports meanwhile.

namespace q480x {

// Claims the three printer ports in order; a port that does not exist is skipped.
// When another program holds one, the ports already claimed are let go and the
// answer is false. Ports this process already holds stay held.
bool ClaimPrinterPorts();
// Lets go of every printer port held.
void ReleasePrinterPorts();
bool PrinterPortsHeld();

}  // namespace q480x
