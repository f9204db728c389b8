// Golden register traces: each exchange of the protocol, recorded call by call, is
// replayed from its file; the module must send exactly the recorded requests. Set
// PELVANE_UPDATE_GOLDEN=1 to record the files afresh from the virtual scanner behind
// the port service.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "link/golden_ops.h"
#include "link/link_fixture.h"
#include "link/port_trace.h"
#include "sim/virtual_scanner.h"

namespace q480x::test {
namespace {

struct Golden {
  std::string result;
  std::vector<std::string> lines;
};

std::string goldenPath(const std::string& name) { return std::string(LINK_GOLDEN_DIR) + "/" + name + ".trace"; }

constexpr std::string_view kResultPrefix = "result ";

Golden loadGolden(const std::string& name) {
  Golden golden;
  for (std::string& line : readTraceFile(goldenPath(name))) {
    if (line.starts_with(kResultPrefix)) {
      golden.result = line.substr(kResultPrefix.size());
    } else {
      golden.lines.push_back(std::move(line));
    }
  }
  return golden;
}

void saveGolden(const GoldenOp& op, const std::string& result, const std::vector<std::string>& lines) {
  std::vector<std::string> file = {"# " + op.what, std::string(kResultPrefix) + result};
  file.insert(file.end(), lines.begin(), lines.end());
  writeTraceFile(goldenPath(op.name), file);
}

// The service the files are recorded from, with a fresh scanner where `op` wants it.
PortDeviceFactory liveService(const GoldenOp& op) {
  sim::Config config;
  config.base = op.scannerBase;
  sim::resetProcessScanner(config);
  return [] { return openPortService(); };
}


class GoldenTrace : public LinkTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Runs the exchange against `service`, recording every call.
  std::string record(PortDeviceFactory service) {
    setPortDeviceFactory(recordingFactory(std::move(service), trace_));
    return goldenOp(GetParam()).run();
  }

  std::shared_ptr<PortTrace> trace_ = std::make_shared<PortTrace>();
};

TEST_P(GoldenTrace, TheModuleSendsTheRecordedRequests) {
  if (std::getenv("PELVANE_UPDATE_GOLDEN")) {
    const std::string result = record(liveService(goldenOp(GetParam())));
    saveGolden(goldenOp(GetParam()), result, trace_->lines);
    GTEST_SKIP() << "recorded " << goldenPath(GetParam());
  }
  const Golden golden = loadGolden(GetParam());
  ASSERT_FALSE(golden.lines.empty()) << "no golden trace at " << goldenPath(GetParam());
  auto script = std::make_shared<ReplayScript>();
  script->lines = golden.lines;
  const std::string result = record(replayFactory(script));
  EXPECT_EQ(traceDifference(golden.lines, trace_->lines), "");
  EXPECT_EQ(result, golden.result);
  EXPECT_TRUE(ui_->messages.empty());
}

// The sheet's pixels are the virtual scanner's business, not the exchange's.
std::string withoutLine(const std::string& result) { return result.substr(0, result.find(" line=")); }

// The recorded requests are what the virtual scanner behind the port service is
// actually sent, and it answers them alike.
TEST_P(GoldenTrace, TheVirtualScannerIsSentTheSameRequests) {
  const Golden golden = loadGolden(GetParam());
  const std::string result = record(liveService(goldenOp(GetParam())));
  std::vector<std::string> expected;
  std::vector<std::string> actual;
  for (const std::string& line : golden.lines) expected.push_back(requestPart(line));
  for (const std::string& line : trace_->lines) actual.push_back(requestPart(line));
  EXPECT_EQ(traceDifference(expected, actual), "");
  EXPECT_EQ(withoutLine(result), withoutLine(golden.result));
}

std::vector<std::string> opNames() {
  std::vector<std::string> names;
  for (const GoldenOp& op : goldenOps()) names.push_back(op.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Exchanges, GoldenTrace, ::testing::ValuesIn(opNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace q480x::test
