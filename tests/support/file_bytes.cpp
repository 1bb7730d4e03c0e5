/*
 * Copies whole files from and to strings in binary mode, so no byte is translated; writing
 * replaces what the file held before.
 */
#include "support/file_bytes.h"

#include <fstream>
#include <sstream>

namespace orvolt::test {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace orvolt::test
