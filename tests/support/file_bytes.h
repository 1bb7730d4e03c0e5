// Whole-file reads and writes for test fixtures.
#pragma once

#include <filesystem>
#include <string>

namespace orvolt::test {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
// The file's bytes, or "" when it cannot be read.
std::string ReadBytes(const std::filesystem::path& path);

}  // namespace orvolt::test
