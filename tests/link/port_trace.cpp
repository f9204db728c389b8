/*
 * Turns each PortDevice call into one line of text, and a line back into an answer.
 * RecordingDevice wraps a real device: it has PortTrace render the request before the call and the
 * answer after, then appends the joined line to PortTrace::lines. ReplayDevice walks a
 * ReplayScript in order and checks that each line's kind matches the call. It then rebuilds the
 * output buffer from the line's answer part, looking at the request bytes only for submit, whose
 * output starts as a copy of the input. PortTrace fills its maps from real session ids and tokens
 * to $sN/$tN names while rendering answers, so later requests show those names. Helpers read and
 * write trace files and report the first line where two traces part.
 */
#include "link/port_trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace q480x::test {

namespace {

// Lowercase hex zero-padded to width digits: 5 with width 2 gives "05", and the default width 1
// adds no padding.
std::string hex(std::uint32_t value, int width = 1) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", width, value);
  return text;
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text += hex(bytes[i], 2);
  return text;
}

// Data answers in hex, runs of four or more equal bytes as "xx*count", chunks joined by '.'.
std::string packedBytes(const std::uint8_t* bytes, std::size_t size) {
  std::string text;
  std::string plain;
  for (std::size_t i = 0; i < size;) {
    std::size_t run = 1;
    while (i + run < size && bytes[i + run] == bytes[i]) ++run;
    if (run >= 4) {
      if (!plain.empty()) text += plain + ".";
      plain.clear();
      text += hex(bytes[i], 2) + "*" + std::to_string(run) + ".";
    } else {
      for (std::size_t j = 0; j < run; ++j) plain += hex(bytes[i], 2);
    }
    i += run;
  }
  text += plain;
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Inverse of packedBytes: each '.'-separated chunk is either "xx*count" or plain hex pairs. An odd
// trailing digit in a plain chunk is ignored, and text that is not hex makes std::stoul throw.
std::vector<std::uint8_t> unpackedBytes(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::istringstream chunks(text);
  for (std::string chunk; std::getline(chunks, chunk, '.');) {
    const std::size_t star = chunk.find('*');
    if (star != std::string::npos) {
      const auto value = static_cast<std::uint8_t>(std::stoul(chunk.substr(0, star), nullptr, 16));
      bytes.insert(bytes.end(), std::stoul(chunk.substr(star + 1)), value);
      continue;
    }
    for (std::size_t j = 0; j + 1 < chunk.size(); j += 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(chunk.substr(j, 2), nullptr, 16)));
    }
  }
  return bytes;
}

// Reads count consecutive 32-bit words, so the caller must supply 4*count readable bytes.
std::vector<std::uint32_t> words(const std::uint8_t* bytes, std::size_t count) {
  std::vector<std::uint32_t> result(count);
  for (std::size_t i = 0; i < count; ++i) result[i] = loadU32(bytes + 4 * i);
  return result;
}

// True when every word from index first on is zero, which includes first equal to the size.
bool zeroFrom(const std::vector<std::uint32_t>& w, std::size_t first) {
  return std::all_of(w.begin() + static_cast<std::ptrdiff_t>(first), w.end(), [](std::uint32_t v) { return v == 0; });
}

// An entry is eight words. An all-zero entry shows as "-". A known kind shows in short form only
// when every word past its operands is zero; any other entry shows as all eight words in hex
// inside brackets.
std::string renderEntry(const std::uint8_t* at) {
  const std::vector<std::uint32_t> w = words(at, 8);
  if (zeroFrom(w, 0)) return "-";
  switch (w[0]) {
    case REQ_READ | kByteWidth:
      if (zeroFrom(w, 2)) return "R" + std::to_string(w[1]);
      break;
    case REQ_WRITE | kByteWidth:
      if (zeroFrom(w, 3)) return "W" + std::to_string(w[1]) + "=" + hex(w[2], 2);
      break;
    case REQ_READ_BLOCK | kByteWidth:
      if (zeroFrom(w, 2)) return "B" + std::to_string(w[1]);
      break;
    case REQ_WAIT:
      if (zeroFrom(w, 3)) return "WAIT" + hex(w[1], 2) + "/" + std::to_string(w[2]);
      break;
    case REQ_END:
      if (zeroFrom(w, 1)) return "END";
      break;
  }
  std::string raw = "[";
  for (std::size_t i = 0; i < w.size(); ++i) raw += (i ? "," : "") + hex(w[i]);
  return raw + "]";
}

// Printable ASCII other than quote and backslash shows as is; everything else, those two included,
// shows as \x followed by two hex digits, e.g. 'A' then a zero byte gives "A\x00" in quotes.
std::string quoted(const std::uint8_t* bytes, std::uint32_t size) {
  std::string text = "\"";
  for (std::uint32_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      text += c;
    } else {
      text += "\\x" + hex(bytes[i], 2);
    }
  }
  return text + "\"";
}

// Whole entries the buffer holds for its stated capacity.
std::uint32_t entriesWithin(std::uint32_t capacity, std::uint32_t size) {
  return std::min<std::uint32_t>(capacity, static_cast<std::uint32_t>((size - kRequestHeaderSize) / kRequestEntrySize));
}

// The first word of a line, or the whole line if it has no space.
std::string kindOf(const std::string& line) { return line.substr(0, line.find(' ')); }

// The text after " -> ", or empty for a line without one, such as "close".
std::string answerPart(const std::string& line) {
  const std::size_t arrow = line.find(" -> ");
  return arrow == std::string::npos ? std::string() : line.substr(arrow + 4);
}

std::vector<std::string> split(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> parts;
  for (std::string part; stream >> part;) parts.push_back(part);
  return parts;
}

// Values the replay hands out for the symbols of a recorded trace.
std::uint32_t valueOf(const std::string& token) {
  if (token.size() > 2 && token[0] == '$') {
    const std::uint32_t n = static_cast<std::uint32_t>(std::stoul(token.substr(2)));
    return (token[1] == 's' ? 0x5E550000u : 0x70C00000u) + n;
  }
  return static_cast<std::uint32_t>(std::stoul(token, nullptr, 16));
}

// Applies the key=value parts after "ok" to a submit output that already holds the request. The
// keys: returned sets *returned; status and count set header words; eN sets entry N's value word;
// @offset sets the word at that byte offset; data copies unpacked bytes into the data area.
// Unknown keys are ignored.
void applySubmitAnswer(const std::vector<std::string>& parts, std::uint8_t* out, std::uint32_t outSize,
                       std::uint32_t* returned) {
  const std::uint32_t capacity = loadU32(out + kRequestCapacityOffset);
  // The data area starts after as many entries as the request's stated capacity.
  std::uint8_t* area = out + entryOffset(capacity);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const std::size_t eq = part.find('=');
    const std::string key = part.substr(0, eq);
    const std::string value = part.substr(eq + 1);
    if (key == "returned") {
      *returned = static_cast<std::uint32_t>(std::stoul(value));
    } else if (key == "status") {
      storeU32(out + kRequestStatusOffset, valueOf(value));
    } else if (key == "count") {
      storeU32(out + kRequestCountOffset, static_cast<std::uint32_t>(std::stoul(value)));
    } else if (key[0] == 'e') {
      storeU32(out + entryOffset(static_cast<std::uint32_t>(std::stoul(key.substr(1)))) + kEntryValueOffset,
               valueOf(value));
    } else if (key[0] == '@') {
      storeU32(out + std::stoul(key.substr(1)), valueOf(value));
    } else if (key == "data") {
      const std::vector<std::uint8_t> bytes = unpackedBytes(value);
      // The bytes left from the area to the end of the output, so longer data is cut there.
      const std::size_t room = static_cast<std::size_t>(out + outSize - area);
      std::copy_n(bytes.begin(), std::min(bytes.size(), room), area);
    }
  }
}

class RecordingDevice : public PortDevice {
 public:
  RecordingDevice(std::unique_ptr<PortDevice> inner, std::shared_ptr<PortTrace> trace)
      : inner_(std::move(inner)), trace_(std::move(trace)) {}

  bool open(std::string_view name) override {
    // open lines record only whether it worked, as ok or fail.
    const bool opened = inner_->open(name);
    trace_->lines.push_back("open " + std::string(name) + " -> " + (opened ? "ok" : "fail"));
    return opened;
  }

  bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) override {
    const auto* input = static_cast<const std::uint8_t*>(in);
    // The request is rendered before the inner call, so the line shows the input as sent.
    std::string line = trace_->renderRequest(code, input, inSize);
    const bool done = inner_->control(code, in, inSize, out, outSize, returned);
    // renderAnswer compares output with input to list what the service changed, and learns any new
    // session id or token on the way.
    line += " -> " + trace_->renderAnswer(code, done, input, static_cast<const std::uint8_t*>(out), outSize,
                                          *returned);
    trace_->lines.push_back(line);
    return done;
  }

  void close() override {
    inner_->close();
    trace_->lines.push_back("close");
  }

 private:
  std::unique_ptr<PortDevice> inner_;
  std::shared_ptr<PortTrace> trace_;
};

class ReplayDevice : public PortDevice {
 public:
  explicit ReplayDevice(std::shared_ptr<ReplayScript> script) : script_(std::move(script)) {}

  // Open succeeds only when the next line is an open line answered "ok"; the name passed is not
  // checked.
  bool open(std::string_view) override {
    const std::string line = nextLine();
    return kindOf(line) == "open" && answerPart(line) == "ok";
  }

  bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
               std::uint32_t* returned) override {
    *returned = 0;
    // Each call uses up exactly one line, even when it fails, so the calls must come in the
    // recorded order.
    const std::string line = nextLine();
    const std::vector<std::string> parts = split(answerPart(line));
    // A line of another kind, no answer, or "fail" fails the call with *returned left at 0.
    if (kindOf(line) != kindName(code) || parts.empty() || parts[0] != "ok") return false;
    auto* answer = static_cast<std::uint8_t*>(out);
    if (code == IOCTL_PORT_SUBMIT) {
      // The submit output starts as a copy of the input, because the trace lists only what the
      // service changed.
      std::memcpy(answer, in, std::min(inSize, outSize));
      *returned = outSize;
      applySubmitAnswer(parts, answer, outSize, returned);
      return true;
    }
    *returned = parts.size() > 1 ? static_cast<std::uint32_t>(std::stoul(parts[1])) : 0;
    for (std::size_t i = 2; i < parts.size() && 4 * (i - 1) <= outSize; ++i) {
      storeU32(answer + 4 * (i - 2), valueOf(parts[i]));
    }
    return true;
  }

  // Close uses up a line without checking it.
  void close() override { nextLine(); }

 private:
  // Codes other than the four named ones all map to "control", so they match any control line.
  static std::string kindName(std::uint32_t code) {
    switch (code) {
      case IOCTL_PORT_ATTACH:
        return "attach";
      case IOCTL_PORT_CLAIM:
        return "claim";
      case IOCTL_PORT_RELEASE:
        return "release";
      case IOCTL_PORT_SUBMIT:
        return "submit";
      default:
        return "control";
    }
  }

  std::string nextLine() {
    // Past the end, a marker line that matches no kind is returned, so any extra call fails.
    if (script_->next >= script_->lines.size()) return "(end of trace)";
    return script_->lines[script_->next++];
  }

  std::shared_ptr<ReplayScript> script_;
};

}  // namespace

// The name learned for this id, else its raw hex; token() works the same way on tokens.
std::string PortTrace::session(std::uint32_t value) const {
  const auto found = sessions_.find(value);
  return found == sessions_.end() ? hex(value) : found->second;
}

std::string PortTrace::token(std::uint32_t value) const {
  const auto found = tokens_.find(value);
  return found == tokens_.end() ? hex(value) : found->second;
}

// Claim and release show every input word, the first as a session name and, for release, the
// second as a token name. Inputs that are not a multiple of 4 fall through to the raw control
// form.
std::string PortTrace::renderRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize) const {
  switch (code) {
    case IOCTL_PORT_ATTACH:
      return "attach " + quoted(in, inSize);
    case IOCTL_PORT_CLAIM:
    case IOCTL_PORT_RELEASE:
      if (inSize % 4 == 0) {
        const std::vector<std::uint32_t> w = words(in, inSize / 4);
        std::string text = code == IOCTL_PORT_CLAIM ? "claim" : "release";
        for (std::size_t i = 0; i < w.size(); ++i) {
          const bool isSession = i == 0;
          const bool isToken = code == IOCTL_PORT_RELEASE && i == 1;
          text += " " + (isSession ? session(w[i]) : isToken ? token(w[i]) : hex(w[i]));
        }
        return text;
      }
      break;
    case IOCTL_PORT_SUBMIT: {
      // Shorter than a header, a submit is shown in the raw control form.
      if (inSize < kRequestHeaderSize) break;
      const std::vector<std::uint32_t> h = words(in, kRequestHeaderSize / 4);
      // Header words 0, 3, 4 and 8 are shown, e.g. "submit $s1 1/1 data=0"; the others are only
      // checked against their usual values.
      const std::uint32_t used = h[3];
      const std::uint32_t capacity = h[4];
      const std::uint32_t dataSize = h[8];
      std::string text = "submit " + session(h[0]) + " " + std::to_string(used) + "/" + std::to_string(capacity) +
                         " data=" + std::to_string(dataSize);
      // Any other header word off its usual value, more entries used than the capacity, or a size
      // other than requestSize adds the whole header in hex and the size, so no input byte goes
      // unseen.
      const bool usual = h[1] == kRequestFormat && h[2] == 0 && h[5] == 1 && h[6] == 0 && h[7] == 0 &&
                         h[9] == dataSize && h[10] == 0 && h[11] == 0 && used <= capacity &&
                         requestSize(capacity, dataSize) == inSize;
      if (!usual) {
        text += " header=";
        for (std::size_t i = 0; i < h.size(); ++i) text += (i ? "," : "") + hex(h[i]);
        text += " size=" + std::to_string(inSize);
      }
      text += " :";
      // Entries up to the capacity are rendered, unused ones as "-"; what follows is the data
      // area, shown only when it holds a nonzero byte.
      const std::uint32_t entries = entriesWithin(capacity, inSize);
      for (std::uint32_t i = 0; i < entries; ++i) text += " " + renderEntry(in + entryOffset(i));
      const std::uint8_t* area = in + entryOffset(entries);
      const std::uint8_t* end = in + inSize;
      if (std::any_of(area, end, [](std::uint8_t b) { return b != 0; })) {
        text += " data-in=" + hexBytes(area, static_cast<std::size_t>(end - area));
      }
      return text;
    }
  }
  // Unknown codes and malformed inputs show the code and every input byte in hex.
  return "control " + hex(code) + " " + hexBytes(in, inSize);
}

std::string PortTrace::renderAnswer(std::uint32_t code, bool done, const std::uint8_t* in, const std::uint8_t* out,
                                    std::uint32_t outSize, std::uint32_t returned) {
  // A failed call renders as "fail" without its output being looked at.
  if (!done) return "fail";
  std::string text = "ok";
  switch (code) {
    case IOCTL_PORT_ATTACH:
      text += " " + std::to_string(returned);
      // Only an output of kAttachOutputSize carries an id. try_emplace keeps the first name, so an
      // id seen again keeps its $sN and the next new id takes the next number.
      if (outSize == kAttachOutputSize) {
        const std::uint32_t id = loadU32(out);
        sessions_.try_emplace(id, "$s" + std::to_string(sessions_.size() + 1));
        text += " " + session(id);
      }
      return text;
    case IOCTL_PORT_CLAIM: {
      text += " " + std::to_string(returned);
      const std::vector<std::uint32_t> w = words(out, outSize / 4);
      // A token is named only for a granted claim: exactly kClaimOutputSize bytes returned and a
      // nonzero first word.
      const bool granted = returned == kClaimOutputSize && !w.empty() && w[0] != 0;
      for (std::size_t i = 0; i < w.size(); ++i) {
        if (granted && 4 * i == kClaimTokenOffset) {
          tokens_.try_emplace(w[i], "$t" + std::to_string(tokens_.size() + 1));
          text += " " + token(w[i]);
        } else {
          text += " " + hex(w[i]);
        }
      }
      return text;
    }
    case IOCTL_PORT_SUBMIT: {
      if (returned != outSize) text += " returned=" + std::to_string(returned);
      const std::uint32_t capacity = loadU32(in + kRequestCapacityOffset);
      const std::uint32_t entries = entriesWithin(capacity, outSize);
      const std::size_t areaStart = entryOffset(entries);
      // Compares header and entry words before and after the call. Each changed word is named by
      // what it is: status, count, an entry's value word as eN with two hex digits, or else @ with
      // its byte offset.
      for (std::size_t offset = 0; offset + 4 <= areaStart; offset += 4) {
        const std::uint32_t before = loadU32(in + offset);
        const std::uint32_t after = loadU32(out + offset);
        if (before == after) continue;
        if (offset == kRequestStatusOffset) {
          text += " status=" + hex(after);
        } else if (offset == kRequestCountOffset) {
          text += " count=" + std::to_string(after);
        } else if (offset >= kRequestHeaderSize && (offset - kRequestHeaderSize) % kRequestEntrySize == kEntryValueOffset) {
          text += " e" + std::to_string((offset - kRequestHeaderSize) / kRequestEntrySize) + "=" + hex(after, 2);
        } else {
          text += " @" + std::to_string(offset) + "=" + hex(after);
        }
      }
      // last ends as the index of the last changed data byte. Data runs from the area start up to
      // there, so unchanged bytes before it are kept but those after are left out; e.g. changes at
      // area bytes 0 and 9 give 10 bytes, packed.
      std::size_t last = outSize;
      for (std::size_t i = areaStart; i < outSize; ++i) {
        if (out[i] != in[i]) last = i;
      }
      if (last != outSize) text += " data=" + packedBytes(out + areaStart, last + 1 - areaStart);
      return text;
    }
    default:
      return text + " " + std::to_string(returned);
  }
}

PortDeviceFactory recordingFactory(PortDeviceFactory inner, std::shared_ptr<PortTrace> trace) {
  return [inner = std::move(inner), trace = std::move(trace)]() -> std::unique_ptr<PortDevice> {
    // A factory that makes no device still makes none, so a missing service behaves the same way
    // when recorded.
    std::unique_ptr<PortDevice> device = inner();
    if (!device) return nullptr;
    return std::make_unique<RecordingDevice>(std::move(device), trace);
  };
}

PortDeviceFactory replayFactory(std::shared_ptr<ReplayScript> script) {
  // All devices share one script and its cursor, so a later session carries on where the last one
  // stopped.
  return [script = std::move(script)] { return std::make_unique<ReplayDevice>(script); };
}

std::vector<std::string> readTraceFile(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  // Skips empty lines and lines starting with '#'; a file that cannot be opened gives no lines.
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

void writeTraceFile(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream file(path);
  for (const std::string& line : lines) file << line << '\n';
}

// The whole line when it has no arrow.
std::string requestPart(const std::string& line) { return line.substr(0, line.find(" -> ")); }

// Reports the first differing line with its 1-based call number; if one trace is a prefix of the
// other, reports both counts and the first missing or extra line.
std::string traceDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  const std::size_t common = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (expected[i] != actual[i]) {
      return "call " + std::to_string(i + 1) + " differs\n  expected: " + expected[i] + "\n  actual:   " + actual[i];
    }
  }
  if (expected.size() == actual.size()) return {};
  return "expected " + std::to_string(expected.size()) + " calls, got " + std::to_string(actual.size()) +
         (expected.size() > actual.size() ? "\n  first missing: " + expected[common]
                                          : "\n  first extra: " + actual[common]);
}

}  // namespace q480x::test
