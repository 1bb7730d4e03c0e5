/*
 * Reads and changes single keys in a settings file of [section] and key=value lines while leaving
 * its other lines as they were. A file is read whole, split into lines that remember their own
 * line ends, searched or edited in memory, and joined again. Storing writes a temporary file
 * beside the target and renames it over the old one, so a failure before the rename leaves the old
 * settings in place. System calls go through ProfileFileSystem, which the free functions take as a
 * parameter.
 */
#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace orvolt {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Folds only ASCII letters, whatever the locale; other bytes must match exactly.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// [begin, begin + size) of text without surrounding blanks.
void TrimRange(std::string_view text, size_t& begin, size_t& size) {
  while (size > 0 && IsBlank(text[begin])) ++begin, --size;
  while (size > 0 && IsBlank(text[begin + size - 1])) --size;
}

// True when the reader would not give the value back as it stands: blanks at either end are
// trimmed and a pair of enclosing quotes is taken off.
bool ReadsBackOtherwise(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  // The size check matters: a lone quote character is no pair, and the reader leaves it as it is.
  return value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
}

std::string_view OneLine(std::string_view s) {
  // The length 3 is needed because the literal contains a zero byte, at which a plain conversion
  // would stop. Text after a line break would become a line of its own in the file.
  const size_t end = s.find_first_of(std::string_view("\r\n\0", 3));
  return end == std::string_view::npos ? s : s.substr(0, end);
}

// Gives "." for "a.ini", "/" for "/a.ini" and "/etc" for "/etc/a.ini".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// ---- file system -------------------------------------------------------------------------------

ProfileFileSystem::ReadStatus ProfileFileSystem::ReadWholeFile(const std::string& path,
                                                               std::string& contents) {
  contents.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ENOTDIR means that a leading part of the path is no directory, so the file cannot exist
  // either.
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Failed;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A directory can be opened for reading, so it is caught here and reported as EISDIR. The
    // reason is saved first because close may change errno.
    const int reason = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = reason;  // the caller names the reason
    return ReadStatus::Failed;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before any data came; it is simply tried again.
      if (errno == EINTR) continue;
      const int reason = errno;
      ::close(fd);
      // Half a file must not pass for a whole one.
      contents.clear();
      errno = reason;
      return ReadStatus::Failed;
    }
    contents.append(buffer, size_t(n));
  }
  ::close(fd);
  return ReadStatus::Ok;
}

int ProfileFileSystem::CreateTemporary(const std::string& target, std::string& name) {
  struct stat st {};
  // Remembers the old file's mode, since the rename will put a new file in its place.
  const bool target_exists = ::stat(target.c_str(), &st) == 0;
  uint64_t seed =
      uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ (uint64_t(::getpid()) << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Each attempt steps the seed on, so a name already taken leads to a different one. The shift
    // by 40 leaves 24 bits, which fit the six hex digits.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".tmp-%06x", unsigned(seed >> 40));
    // The name extends the target's own path, so both lie in the same directory; rename cannot
    // cross file systems.
    name = target + suffix;
    // 0666 so that a new settings file gets the usual umask-limited permissions.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // Set explicitly because the umask has already been applied to the mode given to open.
      if (target_exists) (void)::fchmod(fd, st.st_mode & 07777);
      return fd;
    }
    // Only a name already in use is worth another attempt; other errors, such as a missing
    // directory, would just repeat.
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

bool ProfileFileSystem::WriteAll(int fd, std::string_view data) {
  // A write may take only part of the data, so the loop goes on with the rest.
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(size_t(n));
  }
  return true;
}

bool ProfileFileSystem::Sync(int fd) {
  return ::fsync(fd) == 0;
}

bool ProfileFileSystem::Close(int fd) {
  return ::close(fd) == 0;
}

bool ProfileFileSystem::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

void ProfileFileSystem::Remove(const std::string& path) {
  ::unlink(path.c_str());
}

// Returns nothing, because by now the new file is in place and a failure here does not undo that.
void ProfileFileSystem::SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

bool ReplaceFileAtomically(ProfileFileSystem& fs, const std::string& path, std::string_view contents) {
  std::string temporary;
  const int fd = fs.CreateTemporary(path, temporary);
  if (fd < 0) return false;
  // The data must reach the disk before the rename; otherwise a crash could leave the new name on
  // an incomplete file.
  const bool written = fs.WriteAll(fd, contents) && fs.Sync(fd);
  // Closes even after a failed write, so the descriptor is not leaked, and counts a failing close
  // as a failed write.
  const bool closed = fs.Close(fd);
  if (!written || !closed || !fs.Rename(temporary, path)) {
    fs.Remove(temporary);
    return false;
  }
  // Makes the rename itself durable; the new contents are already on disk.
  fs.SyncDirectory(DirectoryOf(path));
  return true;
}

// ---- document ----------------------------------------------------------------------------------

ProfileDocument::ProfileDocument(std::string_view text) {
  // "a=1\r\nb=2" gives a CrLf line and a last line without an end. A final line break adds no
  // extra empty line, so Text gives back the same bytes.
  while (!text.empty()) {
    Line line;
    const size_t end = text.find_first_of("\r\n");
    line.text.assign(text.substr(0, end));
    if (end == std::string_view::npos) {
      text = {};
    } else if (text[end] == '\n') {
      line.eol = Eol::Lf;
      text.remove_prefix(end + 1);
    } else if (end + 1 < text.size() && text[end + 1] == '\n') {
      line.eol = Eol::CrLf;
      text.remove_prefix(end + 2);
    } else {
      line.eol = Eol::Cr;
      text.remove_prefix(end + 1);
    }
    Classify(line);
    lines_.push_back(std::move(line));
  }
}

// Stores offsets rather than views, since views into a short string would dangle when the line is
// moved. For "  Gain = 5 " the name is 4 characters from offset 2 and the value 1 character from
// offset 9.
void ProfileDocument::Classify(Line& line) {
  const std::string_view t = line.text;
  size_t begin = 0;
  size_t size = t.size();
  TrimRange(t, begin, size);
  line.kind = Kind::Other;
  line.name_begin = line.name_size = line.value_begin = line.value_size = 0;
  if (size > 0 && t[begin] == '[') {
    const size_t close = t.find(']', begin + 1);
    line.kind = Kind::Section;
    line.name_begin = begin + 1;
    // Without a closing bracket the name runs to the end of the line, so "[Link" still opens
    // section Link.
    line.name_size = (close == std::string_view::npos ? begin + size : close) - line.name_begin;
    TrimRange(t, line.name_begin, line.name_size);
    return;
  }
  const size_t equals = t.find('=');
  // Lines without '=' stay Kind::Other and are carried through untouched. A line ";gain=5" does
  // count as a key, but its name is ";gain", so a search for "gain" passes it by.
  if (equals == std::string_view::npos) return;
  line.kind = Kind::Key;
  line.name_begin = 0;
  line.name_size = equals;
  TrimRange(t, line.name_begin, line.name_size);
  line.value_begin = equals + 1;
  line.value_size = t.size() - line.value_begin;
  TrimRange(t, line.value_begin, line.value_size);
}

std::string ProfileDocument::GetString(std::string_view section, std::string_view key,
                                       std::string_view default_text, size_t buffer_size) const {
  // The size counts a terminating zero as a C buffer would: 10 allows 9 characters and 1 gives an
  // empty string. Zero must leave here, or the subtraction at the end would wrap round to a huge
  // length.
  if (buffer_size == 0) return {};
  // The default loses its trailing spaces and is replaced as soon as the key is found, even by an
  // empty value.
  std::string_view value = default_text;
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  bool in_section = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) {
      // Set anew at each header, so a section that appears twice is searched in both places; the
      // first matching key wins.
      in_section = SameName(Name(line), section);
    } else if (in_section && line.kind == Kind::Key && SameName(Name(line), key)) {
      value = std::string_view(line.text).substr(line.value_begin, line.value_size);
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      break;
    }
  }
  const size_t nul = value.find('\0');
  if (nul != std::string_view::npos) value = value.substr(0, nul);
  return std::string(value.substr(0, buffer_size - 1));
}

// These are keys GetString cannot reach, as it matches only below a section header.
std::vector<std::string> ProfileDocument::KeysBeforeFirstSection() const {
  std::vector<std::string> keys;
  for (const Line& line : lines_) {
    if (line.kind == Kind::Section) break;
    if (line.kind == Kind::Key) keys.emplace_back(Name(line));
  }
  return keys;
}

// The line end most lines of the file have; of equally common ones, the one met first.
ProfileDocument::Eol ProfileDocument::NewLineEol() const {
  // Both arrays are indexed by Eol; first holds the order in which the kinds turned up. With two
  // CrLf lines met before two Lf lines, the counts tie and CrLf wins by its lower order number.
  // With no line ends at all the result is Lf.
  int count[4] = {};
  int first[4] = {};
  int seen = 0;
  for (const Line& line : lines_) {
    const int e = int(line.eol);
    if (line.eol == Eol::None) continue;
    if (count[e]++ == 0) first[e] = ++seen;
  }
  Eol best = Eol::Lf;
  for (const Eol e : {Eol::Lf, Eol::CrLf, Eol::Cr}) {
    const int c = count[int(e)];
    const int b = count[int(best)];
    if (c > b || (c == b && c > 0 && first[int(e)] < first[int(best)])) best = e;
  }
  return best;
}

void ProfileDocument::Terminate(Line& line) const {
  if (line.eol == Eol::None) line.eol = NewLineEol();
}

// Inserts line before index at. A lone CR directly followed by an empty LF-ended line would read
// back as one CR LF line end and the empty line would be lost, so a new line never makes that
// pair with its neighbours.
void ProfileDocument::Insert(size_t at, Line line) {
  // Only the new line's ending is adapted, never the neighbours', so existing lines keep their
  // bytes.
  const bool next_starts_with_lf = at < lines_.size() && lines_[at].text.empty() && lines_[at].eol == Eol::Lf;
  if (line.eol == Eol::Cr && next_starts_with_lf) line.eol = Eol::CrLf;
  if (line.text.empty() && line.eol == Eol::Lf && at > 0 && lines_[at - 1].eol == Eol::Cr) line.eol = Eol::Cr;
  lines_.insert(lines_.begin() + long(at), std::move(line));
}

void ProfileDocument::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  section = OneLine(section);
  key = OneLine(key);
  value = OneLine(value);
  std::string quoted;
  // A value of " 5" is stored as "\" 5\"" in quotes, which GetString takes off again. A value
  // already in quotes gets a second pair, so that its own survives reading.
  if (ReadsBackOtherwise(value)) {
    quoted = '"' + std::string(value) + '"';
    value = quoted;
  }

  bool in_section = false;
  bool section_found = false;
  size_t insert_after = 0;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Kind::Section) {
      in_section = SameName(Name(line), section);
      if (in_section && !section_found) {
        section_found = true;
        // Starts at the header itself, so a section without keys gets its first one directly below
        // it.
        insert_after = i;
      }
    } else if (in_section && line.kind == Kind::Key) {
      if (SameName(Name(line), key)) {
        // Keeps the file's spelling of the name but drops the blanks around '=': "Gain = 5" set to
        // 7 becomes "Gain=7". The line end stays as it was.
        std::string text(Name(line));
        text += '=';
        text += value;
        line.text = std::move(text);
        // The old offsets no longer fit the new text.
        Classify(line);
        return;
      }
    }
  }

  // A new key goes after the last key of the first matching section; duplicate sections are
  // searched but never grow.
  if (section_found) {
    // Stopping at the last key rather than at the section's end leaves trailing blank lines and
    // remarks below the new entry.
    for (size_t i = insert_after + 1; i < lines_.size() && lines_[i].kind != Kind::Section; ++i)
      if (lines_[i].kind == Kind::Key) insert_after = i;
  }

  const Eol eol = NewLineEol();
  Line entry;
  entry.text.assign(key);
  entry.text += '=';
  entry.text += value;
  entry.eol = eol;
  Classify(entry);

  if (section_found) {
    // The last line of a file may have no line end; without one the new entry would be joined onto
    // it.
    Terminate(lines_[insert_after]);
    Insert(insert_after + 1, std::move(entry));
    return;
  }

  // Sets the new section off with a blank line, except in an empty document, which begins with the
  // header.
  if (!lines_.empty()) {
    Terminate(lines_.back());
    Line blank;
    blank.eol = eol;
    Insert(lines_.size(), std::move(blank));
  }
  Line header;
  header.text = "[";
  header.text += section;
  header.text += ']';
  header.eol = eol;
  Classify(header);
  // Needs no Insert: neither line is empty and nothing follows them, so no CR and LF can meet.
  lines_.push_back(std::move(header));
  lines_.push_back(std::move(entry));
}

std::string ProfileDocument::Text() const {
  size_t size = 0;
  // Two is the longest line end, so the reserved size is sufficient.
  for (const Line& line : lines_) size += line.text.size() + 2;
  std::string out;
  out.reserve(size);
  for (const Line& line : lines_) {
    out += line.text;
    if (line.eol == Eol::CrLf) out += "\r\n";
    if (line.eol == Eol::Lf) out += '\n';
    if (line.eol == Eol::Cr) out += '\r';
  }
  return out;
}

// ---- file operations ---------------------------------------------------------------------------

ProfileFileSystem::ReadStatus LoadProfile(ProfileFileSystem& fs, const std::string& path,
                                          ProfileDocument& doc) {
  std::string contents;
  const ProfileFileSystem::ReadStatus status = fs.ReadWholeFile(path, contents);
  // Unless the read succeeded, the document ends up empty, whatever it held before.
  doc = status == ProfileFileSystem::ReadStatus::Ok ? ProfileDocument(contents) : ProfileDocument();
  return status;
}

bool StoreProfile(ProfileFileSystem& fs, const std::string& path, const ProfileDocument& doc) {
  return ReplaceFileAtomically(fs, path, doc.Text());
}

std::string ReadProfileString(ProfileFileSystem& fs, const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_text, size_t buffer_size) {
  ProfileDocument doc;
  // The status is not needed: a missing or unreadable file leaves the document empty, and the
  // default comes back.
  LoadProfile(fs, path, doc);
  return doc.GetString(section, key, default_text, buffer_size);
}

bool WriteProfileString(ProfileFileSystem& fs, const std::string& path, std::string_view section,
                        std::string_view key, std::string_view value) {
  ProfileDocument doc;
  // A missing file counts as empty, so the first write creates it. One that exists but cannot be
  // read stops here, or it would be replaced by a file holding just this key.
  if (LoadProfile(fs, path, doc) == ProfileFileSystem::ReadStatus::Failed) return false;
  doc.WriteString(section, key, value);
  return StoreProfile(fs, path, doc);
}

}  // namespace orvolt
