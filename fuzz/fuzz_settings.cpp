// Feeds arbitrary bytes to the settings load as the text of Orvolt.INI, held in memory. Findings:
// any out-of-bounds access or undefined behaviour, a loaded setting outside its valid range, and
// a saved file that is not settled after one save: loading it again must give the same settings,
// and saving those the same file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/profile_file.h"
#include "program.h"
#include "support/control_ranges.h"
#include "ui/settings_file.h"

namespace {

// One file kept in memory; a replacement is written whole and then renamed over it.
class MemoryFileSystem : public orvolt::ProfileFileSystem {
 public:
  std::string contents;

  ReadStatus ReadWholeFile(const std::string&, std::string& out) override {
    out = contents;
    return ReadStatus::Ok;
  }
  int CreateTemporary(const std::string&, std::string& name) override {
    name = "temporary";
    written_.clear();
    return 3;
  }
  bool WriteAll(int, std::string_view data) override {
    written_.append(data);
    return true;
  }
  bool Sync(int) override { return true; }
  bool Close(int) override { return true; }
  bool Rename(const std::string&, const std::string&) override {
    contents = written_;
    return true;
  }
  void Remove(const std::string&) override {}
  void SyncDirectory(const std::string&) override {}

 private:
  std::string written_;
};

// Everything the load reads or writes starts from the state of a program just made.
orvolt::Program& Loaded(MemoryFileSystem& fs) {
  static const std::unique_ptr<orvolt::Program> program = orvolt::MakeProgram();
  orvolt::Program& p = *program;
  p.settings = {};
  p.head = {};
  p.head_backup = {};
  p.head_limits = {};
  p.head_model = {};
  p.profile_filter = {};
  p.geometry.last_frequency_khz = -1;
  p.settings_file = orvolt::SettingsFileLocationFor("/nowhere");
  orvolt::LoadDefaults(p);
  orvolt::LoadSettings(p, fs);
  return p;
}

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFileSystem fs;
  fs.contents.assign(reinterpret_cast<const char*>(data), size);
  orvolt::Program& p = Loaded(fs);
  const std::string bad = orvolt::test::SettingOutOfRange(p);
  if (!bad.empty()) {
    std::fprintf(stderr, "setting out of range: %s\n", bad.c_str());
    std::abort();
  }
  // The file's formats keep fewer decimals than a value read may carry ("%06.1f" for 1492.57), so
  // the first save may round. From then on a save and a load must give each other back.
  if (!orvolt::SaveSettings(p, fs)) Finding("the save failed");
  orvolt::Program& settled = Loaded(fs);
  const orvolt::Settings first = settled.settings;
  if (!orvolt::SaveSettings(settled, fs)) Finding("the second save failed");
  const std::string saved = fs.contents;

  orvolt::Program& again = Loaded(fs);
  if (!(again.settings == first)) Finding("loading the saved file gave other settings");
  if (!orvolt::SaveSettings(again, fs)) Finding("the third save failed");
  if (fs.contents != saved) Finding("saving the reloaded settings gave another file");
  return 0;
}
