#pragma once

// The wire as text, one line per call on a PortDevice, so that exchanges can be kept
// as golden files and compared request by request:
//   open DRIVERX.VXD -> ok
//   attach "_Default30" -> ok 4 $s1
//   claim $s1 1 0 378 3 0 0 0 -> ok 24 1 0 0 $t1 0 0
//   submit $s1 3/3 data=0 : W2=08 W2=00 W2=04 -> ok
//   submit $s1 3/3 data=2000 : B1 WAIT20/1 END -> ok count=1
//   submit $s1 1/1 data=0 : R0 -> ok e0=5a
//   release $s1 $t1 0 0 -> ok 0
//   close
// Every input byte shows: header fields that are not as always show raw, entries
// that do not fit their kind show as their eight words, a data area that is not
// zero shows in hex. Session ids and tokens show as $sN / $tN in the order the
// service first handed them out, so that traces do not depend on their values.
// Entries: Rn read, Wn=vv write, Bn block read, WAITmm/l wait, END, "-" unused.
// Answers of a submit list what the service changed: status, count, eN (value of
// entry N), @offset (any other word) and data (the data area up to the last byte the
// service changed, in hex, runs of four or more equal bytes as "xx*count", chunks
// joined by '.').

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link/port_session.h"

namespace q480x::test {

class PortTrace {
 public:
  std::vector<std::string> lines;

  std::string renderRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize) const;
  // Also learns the session ids and tokens the answer hands out.
  std::string renderAnswer(std::uint32_t code, bool done, const std::uint8_t* in, const std::uint8_t* out,
                           std::uint32_t outSize, std::uint32_t returned);

 private:
  std::string session(std::uint32_t value) const;
  std::string token(std::uint32_t value) const;
  std::map<std::uint32_t, std::string> sessions_;
  std::map<std::uint32_t, std::string> tokens_;
};

// Wraps every device `inner` makes in one that writes each call to `trace`.
PortDeviceFactory recordingFactory(PortDeviceFactory inner, std::shared_ptr<PortTrace> trace);

// Devices that answer each call with the answer of the next line of a recorded trace.
struct ReplayScript {
  std::vector<std::string> lines;
  std::size_t next = 0;
};
PortDeviceFactory replayFactory(std::shared_ptr<ReplayScript> script);

std::vector<std::string> readTraceFile(const std::string& path);
void writeTraceFile(const std::string& path, const std::vector<std::string>& lines);

// The request part of a trace line (before " -> ").
std::string requestPart(const std::string& line);

// Empty when equal, else where the traces part and what each says there.
std::string traceDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

}  // namespace q480x::test
