/*
 * Keeps a log of finished inputs, one JSON object per line, and hashes files so that a finished
 * output can be recognised later. FinishedEntry gathers sizes, record counts and a digest from the
 * files as they are on disk, and AppendManifest writes them out through Quoted. AlreadyDone and
 * DoneOutputs read the lines back with Field, which understands the form written here and is no
 * general JSON parser, so writer and reader must change together. The manifest file is the only
 * state shared between calls, and a later accepted line for an input replaces an earlier one.
 */
#include "manifest.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "q91tool.h"

namespace q91tool {

namespace {

// FIPS 180-4 SHA-256.
class Sha256 {
 public:
  // Callers may split the data anywhere: bytes wait in block_ until 64 are there, and used_ is
  // below 64 again when the call returns.
  void Update(const uint8_t* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      block_[used_++] = data[i];
      if (used_ == 64) {
        Compress();
        used_ = 0;
      }
    }
    length_ += uint64_t(n) * 8;
  }
  // Feeds the padding through Update and so changes the state: call it once, after the last data.
  std::string Hex() {
    // Taken before the padding, because Update counts the padding bytes in length_ too.
    const uint64_t bits = length_;
    const uint8_t one = 0x80, zero = 0;
    // With 3 bytes waiting, one block is enough: 3 + 1 + 52 zeros + 8 length bytes = 64. With 60,
    // the marker and three zeros complete that block, and 56 more zeros start a second one.
    Update(&one, 1);
    while (used_ != 56) Update(&zero, 1);
    for (int i = 7; i >= 0; --i) {
      const uint8_t b = uint8_t(bits >> (8 * i));
      Update(&b, 1);
    }
    char text[65];
    // Each word's terminator is overwritten by the next word's digits; the last lands in text[64],
    // hence the 65 characters.
    for (int i = 0; i < 8; ++i) std::snprintf(text + 8 * i, 9, "%08x", state_[size_t(i)]);
    return std::string(text, 64);
  }

 private:
  // n must be 1..31; with 0 the left shift would be by 32, which is undefined for a 32-bit value.
  static uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
  void Compress() {
    static constexpr uint32_t kK[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::array<uint32_t, 64> w{};
    // Big-endian whatever the host's byte order: bytes 61 62 63 80 give 0x61626380.
    for (int i = 0; i < 16; ++i)
      w[size_t(i)] = uint32_t(block_[size_t(4 * i)]) << 24 | uint32_t(block_[size_t(4 * i + 1)]) << 16 |
                     uint32_t(block_[size_t(4 * i + 2)]) << 8 | uint32_t(block_[size_t(4 * i + 3)]);
    for (size_t i = 16; i < 64; ++i) {
      const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<uint32_t, 8> v = state_;
    for (size_t i = 0; i < 64; ++i) {
      const uint32_t s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
      const uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const uint32_t t1 = v[7] + s1 + choice + kK[i] + w[i];
      const uint32_t s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
      const uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      // The braces build the whole new array from the old v before it is assigned, so no element
      // sees an already updated neighbour.
      v = {t1 + s0 + majority, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (size_t i = 0; i < 8; ++i) state_[i] += v[i];
  }
  std::array<uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<uint8_t, 64> block_{};
  size_t used_ = 0;
  uint64_t length_ = 0;
};

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (uint8_t(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The value of "name": in one of our lines (a string without its quotes, or a number's text).
std::optional<std::string> Field(const std::string& line, const std::string& name) {
  // The closing quote and colon belong to the key, so input does not match input_size. Quoted
  // escapes the quotes inside values, so a path's text cannot pass for a key.
  const std::string key = "\"" + name + "\":";
  const size_t at = line.find(key);
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + key.size();
  if (i < line.size() && line[i] == '"') {
    std::string value;
    for (++i; i < line.size() && line[i] != '"'; ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    return value;
  }
  const size_t end = line.find_first_of(",}", i);
  return line.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

// An error gives 0, the same as an empty file, which is why AlreadyDone also asks whether the
// output exists.
uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : uint64_t(size);
}

}  // namespace

std::optional<std::string> FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  Sha256 sha;
  std::vector<char> buffer(1 << 16);
  while (in) {
    // The last read is usually short and sets the fail bit, but gcount still tells how many bytes
    // came, and they are hashed before the loop ends.
    in.read(buffer.data(), std::streamsize(buffer.size()));
    sha.Update(reinterpret_cast<const uint8_t*>(buffer.data()), size_t(in.gcount()));
  }
  if (in.bad()) return std::nullopt;
  return sha.Hex();
}

std::optional<RecordCount> CountRecords(const std::string& path) {
  RecordCount count;
  const WalkEnd end = WalkRecords(path, [&](const WalkedRecord& w) {
    ++count.records;
    if (w.ping_problem != nullptr) ++count.skipped;
    return true;
  });
  if (!end.opened) return std::nullopt;
  return count;
}

bool AppendManifest(const std::string& manifest, const ManifestEntry& e) {
  const std::string line =
      "{\"input\":" + Quoted(e.input) + ",\"input_size\":" + std::to_string(e.input_size) +
      ",\"records\":" + std::to_string(e.records) + ",\"skipped\":" + std::to_string(e.skipped) +
      ",\"output\":" + Quoted(e.output) + ",\"output_size\":" + std::to_string(e.output_size) +
      ",\"sha256\":" + Quoted(e.sha256) + ",\"status\":" + Quoted(e.status) +
      ",\"message\":" + Quoted(e.message) + "}\n";
  const int fd = ::open(manifest.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const ssize_t n = ::write(fd, line.data(), line.size());
  // close comes first in the condition so that it runs even after a short write, which counts as a
  // failure.
  return ::close(fd) == 0 && n == ssize_t(line.size());
}

bool AlreadyDone(const std::string& manifest, const std::string& input, const std::string& output) {
  std::ifstream in(manifest);
  std::optional<std::string> last;
  for (std::string line; std::getline(in, line);) {
    // A "failed" line after an "ok" one leaves the "ok" one standing.
    if (Field(line, "input") == input && Field(line, "status") == std::string("ok")) last = line;
  }
  if (!last || Field(*last, "output") != output) return false;
  if (Field(*last, "input_size") != std::to_string(SizeOf(input))) return false;
  if (!std::filesystem::exists(output) || Field(*last, "output_size") != std::to_string(SizeOf(output)))
    return false;
  // Left to the end because it reads the whole output; the size checks before it are cheap.
  return Field(*last, "sha256") == FileSha256(output);
}

std::vector<std::string> DoneOutputs(const std::string& manifest) {
  std::ifstream in(manifest);
  std::vector<std::string> inputs, outputs;
  for (std::string line; std::getline(in, line);) {
    const auto status = Field(line, "status");
    const auto input = Field(line, "input");
    const auto output = Field(line, "output");
    if (!input || !output || (status != std::string("ok") && status != std::string("skipped"))) continue;
    const auto at = std::find(inputs.begin(), inputs.end(), *input);
    // inputs and outputs run in parallel: a repeated input keeps its first position and takes the
    // newer output.
    if (at == inputs.end()) {
      inputs.push_back(*input);
      outputs.push_back(*output);
    } else {
      outputs[size_t(at - inputs.begin())] = *output;
    }
  }
  return outputs;
}

ManifestEntry FinishedEntry(const std::string& input, const std::string& output, bool ok,
                            const std::string& message) {
  ManifestEntry e;
  e.input = input;
  e.input_size = SizeOf(input);
  // An input that cannot be opened leaves both counts at 0.
  if (const auto count = CountRecords(input)) {
    e.records = count->records;
    e.skipped = count->skipped;
  }
  e.output = output;
  if (!output.empty() && std::filesystem::exists(output)) {
    e.output_size = SizeOf(output);
    e.sha256 = FileSha256(output).value_or("");
  }
  e.status = ok ? "ok" : "failed";
  e.message = message;
  return e;
}

}  // namespace q91tool
