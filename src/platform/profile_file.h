// Private-profile (INI) files: "[section]" headers followed by "key=value" lines, read and edited
// the way the classic private-profile calls treat them, and written back by atomic replacement
// so that a failed write never leaves a damaged, half-written or empty file.
//
// A line ends at CR LF, at a lone CR or at a lone LF (files from any editor), for reading and
// writing alike, so that a save finds every key the load found.
// Reading: section and key names match without regard to ASCII case; blanks around names and
// values are ignored; a value enclosed in matching single or double quotes loses them; the first
// matching key wins (duplicate sections are searched in file order); a value is cut at a NUL byte
// and to the buffer size less one. A missing file, section or key gives the default text.
// Writing one key: the first matching key line is rewritten as "key=value" (later duplicates stay
// as they are and stay shadowed); a new key goes after the last key of the first matching section;
// a new section is appended at the end of the file. Every other byte of the file is kept, line
// ends included; new lines take the file's most common line end, of equally common ones the first
// in the file (LF for a new file).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvolt {

inline constexpr size_t kProfileValueBufferSize = 80;

// The file operations the profile layer uses. The methods are the real POSIX calls; a test
// overrides one step to make it fail.
class ProfileFileSystem {
 public:
  enum class ReadStatus { Ok, Missing, Failed };

  virtual ~ProfileFileSystem() = default;
  // Missing: no such file. Failed: the path exists but cannot be read as a file (errno says why).
  virtual ReadStatus ReadWholeFile(const std::string& path, std::string& contents);
  // Creates a new file beside target (same directory, unused name) open for writing, with the
  // target's permission bits when the target exists. Returns the descriptor and sets name, or -1.
  virtual int CreateTemporary(const std::string& target, std::string& name);
  virtual bool WriteAll(int fd, std::string_view data);
  virtual bool Sync(int fd);
  virtual bool Close(int fd);
  virtual bool Rename(const std::string& from, const std::string& to);
  virtual void Remove(const std::string& path);
  virtual void SyncDirectory(const std::string& directory);
};

// Writes contents to a temporary file beside path, syncs it and renames it over path. On any
// failure the temporary file is removed and path is left as it was.
bool ReplaceFileAtomically(ProfileFileSystem& fs, const std::string& path, std::string_view contents);

// A profile file's text held as lines, read and edited in memory.
class ProfileDocument {
 public:
  ProfileDocument() = default;
  explicit ProfileDocument(std::string_view text);

  std::string GetString(std::string_view section, std::string_view key, std::string_view default_text,
                        size_t buffer_size = kProfileValueBufferSize) const;
  // A value, section or key name is cut at its first CR, LF or NUL so that one key stays one line.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  std::string Text() const;
  // The names of keys above every section header, which no read finds.
  std::vector<std::string> KeysBeforeFirstSection() const;

 private:
  enum class Eol : unsigned char { None, Lf, CrLf, Cr };
  enum class Kind : unsigned char { Other, Section, Key };
  struct Line {
    std::string text;
    Eol eol = Eol::None;
    Kind kind = Kind::Other;
    size_t name_begin = 0;  // section name or key
    size_t name_size = 0;
    size_t value_begin = 0;
    size_t value_size = 0;
  };
  static void Classify(Line& line);
  std::string_view Name(const Line& line) const {
    return std::string_view(line.text).substr(line.name_begin, line.name_size);
  }
  Eol NewLineEol() const;
  void Terminate(Line& line) const;
  void Insert(size_t at, Line line);

  std::vector<Line> lines_;
};

// Reads path into doc. A missing or unreadable file leaves doc empty.
ProfileFileSystem::ReadStatus LoadProfile(ProfileFileSystem& fs, const std::string& path,
                                          ProfileDocument& doc);
bool StoreProfile(ProfileFileSystem& fs, const std::string& path, const ProfileDocument& doc);

// One key read from or written to a file. A write to a file that exists but cannot be read fails
// without touching it, so that its contents are never replaced by a file holding one key.
std::string ReadProfileString(ProfileFileSystem& fs, const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_text,
                              size_t buffer_size = kProfileValueBufferSize);
bool WriteProfileString(ProfileFileSystem& fs, const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace orvolt
