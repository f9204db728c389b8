/*
 * Answers device control calls for the port device: `open` accepts either of two names, and
 * `control` dispatches, under one mutex, to attach, claim, release or submit, each of which finds
 * a session by id within the opened device. Claims are kept per session, most recent last, and are
 * checked against every other session's claims on all devices before the bus is asked. Submit
 * copies the request, checks it against the session's latest claim and the bus, runs it under a
 * deadline and copies it back. The process-wide service is made once, on first use, from the bus
 * choice that a front end may set beforehand.
 */
#include "portio/service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "portio/bus_choice.h"

namespace portio {

namespace {

constexpr std::string_view kDeviceName = "DRIVERX.VXD";
constexpr std::string_view kServiceName = "_Default30";
constexpr std::string_view kDevicePrefix = "\\\\.\\";
constexpr std::size_t kGrantedOffset = 0;
constexpr std::size_t kTokenOffset = 12;

// Compares lengths first, then bytes case-insensitively; the cast to unsigned char keeps `tolower`
// defined for bytes above 0x7F.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Strips the "\\.\" prefix once, so "\\.\_Default30" and "_Default30" open alike.
std::string_view withoutPrefix(std::string_view name) {
  if (name.starts_with(kDevicePrefix)) name.remove_prefix(kDevicePrefix.size());
  return name;
}

// Each distinct refusal once: a driver that keeps trying should not flood the log.
void reportRefusal(const std::string& refusal) {
  // Both statics are shared by every Service in the process, so a refusal already reported is not
  // reported again after resetProcessService.
  static std::mutex mutex;
  static std::set<std::string> reported;
  std::lock_guard guard(mutex);
  if (reported.insert(refusal).second)
    std::fprintf(stderr, "q480x: the port service cannot carry out %s\n", refusal.c_str());
}

}  // namespace

Service::Service(std::unique_ptr<Bus> bus, Deadline::Clock now) : bus_(std::move(bus)), now_(std::move(now)) {}

Service::Handle Service::open(std::string_view name) {
  name = withoutPrefix(name);
  const bool byDevice = sameName(name, kDeviceName);
  const bool byService = sameName(name, kServiceName);
  // Handles start at 1, so 0 names no open device.
  if (!byDevice && !byService) return 0;
  std::lock_guard guard(mutex_);
  const Handle handle = nextHandle_++;
  Device& device = devices_[handle];
  // Opened by the service's own name, the device is its session 0.
  if (byService) device.sessions.push_back(Session{});
  return handle;
}

void Service::close(Handle handle) {
  std::lock_guard guard(mutex_);
  const auto it = devices_.find(handle);
  if (it == devices_.end()) return;
  // Each claim is handed back to the bus before the device goes; otherwise the bus would keep
  // ranges that no session can release.
  for (Session& session : it->second.sessions) releaseAll(session);
  devices_.erase(it);
}

bool Service::control(Handle handle, std::uint32_t code, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                      std::uint32_t& returned) {
  std::lock_guard guard(mutex_);
  // Zeroed first, so every refused call reports 0 bytes returned.
  returned = 0;
  const auto it = devices_.find(handle);
  if (it == devices_.end()) return false;
  switch (code) {
    case kControlAttach:
      return attach(it->second, in, out, returned);
    case kControlClaim:
      return claim(it->second, in, out, returned);
    case kControlRelease:
      return release(it->second, in, returned);
    case kControlSubmit:
      return submit(it->second, in, out, returned);
    default:
      return false;
  }
}

Bus::Hold Service::holdPort(std::uint16_t base) {
  std::lock_guard guard(mutex_);
  return bus_->hold(base);
}

void Service::letGoPort(std::uint16_t base) {
  std::lock_guard guard(mutex_);
  bus_->letGo(base);
}

Problem Service::lastProblem() const {
  std::lock_guard guard(mutex_);
  return lastProblem_;
}

bool Service::attach(Device& device, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                     std::uint32_t& returned) {
  // Only a short `out` fails the call; a wrong name still succeeds and answers kAttachRefused.
  if (out.size() < 4) return false;
  const std::string_view name(reinterpret_cast<const char*>(in.data()), in.size());
  std::uint32_t id = kAttachRefused;
  if (sameName(name, kServiceName) && device.sessions.size() < kMaxSessionsPerDevice) {
    id = nextSession_++;
    // Ids come from one counter shared by all devices; on reaching 0xFFFFFFFF it restarts at 1, so
    // ATTACH never hands out 0 or the refusal value.
    if (nextSession_ == kAttachRefused) nextSession_ = 1;
    device.sessions.push_back(Session{id, {}});
  }
  storeWord(out, 0, id);
  returned = 4;
  return true;
}

bool Service::claim(Device& device, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    std::uint32_t& returned) {
  // Only words 0, 12 and 16 of the input are read; the other words are not checked.
  if (in.size() != kClaimInputSize || out.size() < kClaimOutputSize) return false;
  Session* session = findSession(device, loadWord(in, 0));
  if (!session) return false;
  const std::uint32_t base = loadWord(in, 12);
  const std::uint32_t count = loadWord(in, 16);
  // Zeroed first, so a claim that is not granted still succeeds, with granted 0 and token 0.
  std::fill_n(out.begin(), kClaimOutputSize, std::uint8_t{0});
  // Written as `count <= 0x10000 - base` so that base + count cannot overflow: base 0x378, count 8
  // passes; base 0xFFFF, count 2 fails, since 0x10000 - 0xFFFF is 1.
  const bool inRange = count > 0 && base <= 0xFFFF && count <= 0x10000 - base;
  // Other sessions are checked before the bus, so the bus is asked only for ranges no session
  // holds; the asking session may overlap its own claims.
  if (inRange && !heldByOthers(*session, base, count) && bus_->claim(static_cast<std::uint16_t>(base), count)) {
    const std::uint32_t token = nextToken();
    session->claims.push_back(Claim{token, static_cast<std::uint16_t>(base), count});
    storeWord(out, kGrantedOffset, 1);
    storeWord(out, kTokenOffset, token);
  }
  returned = kClaimOutputSize;
  return true;
}

bool Service::release(Device& device, std::span<const std::uint8_t> in, std::uint32_t& returned) {
  if (in.size() != kReleaseInputSize) return false;
  Session* session = findSession(device, loadWord(in, 0));
  if (!session) return false;
  const std::uint32_t token = loadWord(in, 4);
  const auto it = std::find_if(session->claims.begin(), session->claims.end(),
                               [token](const Claim& c) { return c.token == token; });
  // An unknown token fails the call and leaves the bus untouched.
  if (it == session->claims.end()) return false;
  bus_->release(it->base, it->count);
  session->claims.erase(it);
  returned = 0;
  return true;
}

bool Service::submit(Device& device, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                     std::uint32_t& returned) {
  // The request is taken in whole before it is looked at, so the caller's buffers can
  // change nothing once the check is done.
  std::vector<std::uint8_t> request(in.begin(), in.end());
  // Each check sets its reason before it runs, so any early return leaves the matching Problem;
  // TooShort also covers an `out` smaller than the request.
  lastProblem_ = Problem::TooShort;
  if (request.size() < kHeaderSize || out.size() < request.size()) return false;
  Session* session = findSession(device, loadWord(request, kSessionOffset));
  lastProblem_ = Problem::UnknownSession;
  if (!session) return false;
  Window window;
  // Only the most recent claim is addressable; releasing it makes the one before it the window
  // again.
  if (!session->claims.empty()) window = Window{session->claims.back().base, session->claims.back().count};
  const std::optional<Plan> plan = planRequest(request, session->claims.empty() ? nullptr : &window, lastProblem_);
  if (!plan) return false;
  if (const std::string refusal = busRefusal(*plan, *bus_); !refusal.empty()) {
    lastProblem_ = Problem::Unmapped;
    reportRefusal(refusal);
    return false;
  }
  // The run holds mutex_, so every other caller waits for it; the Deadline keeps a reference to
  // now_, which outlives the temporary.
  runPlan(*plan, request, *bus_, Deadline(now_, kRequestTimeLimit));
  // Reached only after a full check, so a refused request leaves `out` untouched.
  std::copy(request.begin(), request.end(), out.begin());
  returned = static_cast<std::uint32_t>(request.size());
  return true;
}

Service::Session* Service::findSession(Device& device, std::uint32_t id) {
  const auto it = std::find_if(device.sessions.begin(), device.sessions.end(),
                               [id](const Session& s) { return s.id == id; });
  return it == device.sessions.end() ? nullptr : &*it;
}

bool Service::heldByOthers(const Session& asking, std::uint32_t base, std::uint32_t count) const {
  for (const auto& [handle, device] : devices_) {
    for (const Session& session : device.sessions) {
      if (&session == &asking) continue;
      for (const Claim& c : session.claims) {
        // Half-open ranges: with 0x378 and 8 held, 0x380 and 4 is free because 0x380 < 0x380
        // fails. The sums stay in 32 bits and reach at most 0x10000.
        if (base < c.base + c.count && c.base < base + count) return true;
      }
    }
  }
  return false;
}

std::uint32_t Service::nextToken() {
  // 0 is skipped when the counter wraps, so no claim ever carries token 0.
  if (++lastToken_ == 0) ++lastToken_;
  return lastToken_;
}

void Service::releaseAll(Session& session) {
  for (const Claim& c : session.claims) bus_->release(c.base, c.count);
  session.claims.clear();
}

namespace {

// An unknown name leaves the bus null and fills `error`; makeDirectBus fills `error` itself when
// it fails.
std::unique_ptr<Bus> makeBus(const BusChoice& choice, std::string& error) {
  std::unique_ptr<Bus> bus;
  if (choice.name == "sim")
    bus = makeSimBus();
  else if (choice.name == "ppdev")
    bus = makePpdevBus();
  else if (choice.name == "direct")
    bus = makeDirectBus(error);
  else
    error = "\"" + choice.name + "\" (from " + choice.origin + ") is not a port service (sim, ppdev or direct)";
  // An installed driver says which bus it uses; a test's, script's or front end's own
  // choice goes unsaid.
  if (bus && !choice.fromEnvironment && !choice.fromFrontEnd)
    std::fprintf(stderr, "q480x: port service \"%s\"%s, chosen by %s\n", choice.name.c_str(),
                 choice.name == "sim" ? " (the virtual scanner)" : "", choice.origin.c_str());
  return bus;
}

// `made` is set before the bus is tried, so a failed attempt is neither retried nor reported again
// until resetProcessService.
struct ProcessService {
  std::mutex mutex;
  bool made = false;
  std::unique_ptr<Service> service;
  std::string frontEndChoice;
  std::string busName;  // of the service made; empty for a test's own bus
};

ProcessService& processServiceSlot() {
  static ProcessService slot;
  return slot;
}

}  // namespace

std::unique_ptr<Bus> makeChosenBus(std::string& error) { return makeBus(chooseBus(), error); }

Service* processService() {
  ProcessService& slot = processServiceSlot();
  std::lock_guard guard(slot.mutex);
  if (!slot.made) {
    slot.made = true;
    std::string error;
    const BusChoice choice = chooseBus(slot.frontEndChoice);
    slot.busName = choice.name;
    if (std::unique_ptr<Bus> bus = makeBus(choice, error)) {
      slot.service = std::make_unique<Service>(std::move(bus));
    } else {
      std::fprintf(stderr, "q480x: no port I/O service: %s\n", error.c_str());
    }
  }
  return slot.service.get();
}

std::string choosePortService(std::string_view name) {
  ProcessService& slot = processServiceSlot();
  std::lock_guard guard(slot.mutex);
  // Once the service is made, a front end's choice no longer matters; after a reset onto a test's
  // bus, this answers an empty name.
  if (slot.made) return slot.busName;
  slot.frontEndChoice = name;
  // Answers what chooseBus would pick with this choice now.
  return chooseBus(slot.frontEndChoice).name;
}

void resetProcessService(std::unique_ptr<Bus> bus) {
  ProcessService& slot = processServiceSlot();
  std::lock_guard guard(slot.mutex);
  // A null bus clears `made`, so the next processService() chooses a bus and makes the service
  // anew.
  slot.made = bus != nullptr;
  slot.busName.clear();
  slot.service = bus ? std::make_unique<Service>(std::move(bus)) : nullptr;
}

}  // namespace portio
