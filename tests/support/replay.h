// A recording played back as the operator would with the same Orvolt.INI, and the comparison of
// the profile point output of a live run with that of its replay.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "ui/settings_file.h"

namespace orvolt::test {

// Opens the recording in a File-mode program that loads the settings at location, plays every
// record once with a profile point output file named output, and closes both. False when the
// recording or the output file could not be opened.
bool PlayToProfilePoints(const SettingsFileLocation& location, const std::string& recording,
                         const std::string& output);

struct OutputComparison {
  int records = 0;              // whole records of the first file
  bool same_layout = false;     // both files hold records of the same lengths
  std::vector<size_t> differing;  // file offsets whose bytes differ, but for the excepted ones
};

// Compares two files of output records byte for byte, record by record, leaving out the offsets
// within a record that are listed in excepted.
OutputComparison CompareOutputRecords(const std::string& a, const std::string& b,
                                      const std::set<size_t>& excepted);

}  // namespace orvolt::test
