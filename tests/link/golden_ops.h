#pragma once

// The exchanges kept as golden traces: each runs from nothing found and answers with a
// short text of its result.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace q480x::test {

struct GoldenOp {
  std::string name;
  std::string what;  // the comment at the top of its file
  std::function<std::string()> run;
  std::uint16_t scannerBase = 0x378;  // where the scanner hangs while the trace is recorded
};

const std::vector<GoldenOp>& goldenOps();
const GoldenOp& goldenOp(const std::string& name);

}  // namespace q480x::test
