/*
 * Runs INI-style profile text through the reader and the writer and compares values and whole
 * files byte for byte. The table-driven tests give each case a fresh ProfileDir, store raw bytes
 * at its path, then call ReadProfileString or WriteProfileString with a ProfileFileSystem, the
 * object through which the file operations go. ProfileDocument holds the same text in memory, so
 * some tests skip the disk, and one checks that batched edits and single writes end in the same
 * file. FailingFileSystem overrides that object to break one step of a replacement, after which
 * the old file and the directory listing must be unchanged.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/work_dir.h"

namespace orvolt {
namespace {

using namespace std::string_literals;

using test::ReadBytes;
using test::WriteBytes;

// Lists the direct entries of dir by bare name. directory_iterator gives no fixed order, so the
// names are sorted; two listings then compare equal exactly when the same names are present, which
// is how a leftover temporary file is noticed.
std::vector<std::string> DirectoryNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Fills size bytes from the low eight bits of a Mersenne Twister. The standard fixes that
// generator's output, so a seed gives the same bytes on every machine and a failure can be
// repeated. The bytes may include NUL, line ends, brackets and quotes.
std::string Garbage(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = char(random() & 0xFF);
  return bytes;
}

// Sections, keys, comments and empty lines with every kind of line end, in a random order.
std::string LineEndSoup(size_t pieces, unsigned seed) {
  // Pieces are joined with nothing between them, so neighbours can merge: a lone CR followed by LF
  // turns into one CR LF, and "[Settings]" followed by "Grid=1" puts text after the closing
  // bracket.
  static const char* const kPieces[] = {"\r", "\n", "\r\n", "[Settings]", "[Other]", "Grid=1", "K=2", "; c"};
  std::mt19937 random(seed);
  std::string text;
  for (size_t i = 0; i < pieces; ++i) text += kPieces[random() % std::size(kPieces)];
  return text;
}

// A profile file in a fresh directory of its own.
struct ProfileDir {
  // Must stay declared before path, whose initializer calls dir.File: members are initialized in
  // declaration order. Tests rely on the file itself not existing until they write it.
  test::WorkDir dir;
  std::string path = dir.File("test.ini").string();
};

// ---- reading -----------------------------------------------------------------------------------

struct ReadCase {
  const char* what;
  std::optional<std::string> file;  // nullopt: no file
  const char* section;
  const char* key;
  std::string expected;  // with the default text "dflt"
};

TEST(ProfileRead, FollowsTheProfileRules) {
  // Longer than the 79 characters expected back, so the cut shows.
  const std::string long_value(200, 'v');
  // The NUL case carries the s suffix because a std::string made from a plain literal would end at
  // the \0 and the junk behind it would never reach the file. In the lone CR case,
  // "[S]\rB=1\rA=5\r" has to count as three lines; taken as one line, A would not be found as a
  // key.
  const std::vector<ReadCase> cases = {
      {"missing file", std::nullopt, "Settings", "Grid", "dflt"},
      {"empty file", "", "Settings", "Grid", "dflt"},
      {"plain", "[Settings]\nGrid=0\n", "Settings", "Grid", "0"},
      {"names without regard to case", "[sETTINGS]\ngRiD=4\n", "SETTINGS", "grid", "4"},
      {"blanks around names and value", "  [ Settings ]  \n \t Grid  =  7 \t \n", "Settings", "Grid", "7"},
      {"blanks inside a value stay", "[S]\nA = 1 2 \n", "S", "A", "1 2"},
      {"CR LF line ends", "[Settings]\r\nGrid=3\r\n", "Settings", "Grid", "3"},
      {"last line without line end", "[S]\nA=5", "S", "A", "5"},
      {"last line ending in a lone CR", "[S]\nA=5\r", "S", "A", "5"},
      {"lone CR line ends", "[S]\rB=1\rA=5\r", "S", "A", "5"},
      {"mixed line ends", "[T]\rA=1\n[S]\r\nB=2\rA=6", "S", "A", "6"},
      {"LF CR is two line ends", "[S]\n\rA=4\n", "S", "A", "4"},
      {"missing section", "[Other]\nGrid=3\n", "Settings", "Grid", "dflt"},
      {"key of another section", "[Other]\nGrid=3\n[Settings]\nColors=1\n", "Settings", "Grid", "dflt"},
      {"missing key", "[Settings]\nColors=1\n", "Settings", "Grid", "dflt"},
      {"empty value is not absent", "[S]\nA=\n", "S", "A", ""},
      {"first duplicate key wins", "[S]\nA=1\nA=2\n", "S", "A", "1"},
      {"later duplicate section is searched", "[S]\nB=1\n[T]\nA=9\n[S]\nA=2\n", "S", "A", "2"},
      {"first duplicate section wins", "[S]\nA=1\n[S]\nA=2\n", "S", "A", "1"},
      {"double quotes removed", "[S]\nA=\"x y\"\n", "S", "A", "x y"},
      {"single quotes removed", "[S]\nA='z'\n", "S", "A", "z"},
      {"unbalanced quote kept", "[S]\nA=\"open\n", "S", "A", "\"open"},
      {"equals sign inside the value", "[S]\nA=b=c\n", "S", "A", "b=c"},
      {"cut at NUL", "[S]\nA=12\0junk\n"s, "S", "A", "12"},
      {"kept to 79 characters", "[S]\nA=" + long_value + "\n", "S", "A", long_value.substr(0, 79)},
      {"keys before any section belong to none", "Grid=4\n[Settings]\n", "Settings", "Grid", "dflt"},
      {"comment is no key", "[S]\n; A=4\n#A=5\n", "S", "A", "dflt"},
      {"line without equals sign", "[S]\nA\nB=1\n", "S", "A", "dflt"},
      {"text after the closing bracket", "[S] junk\nA=6\n", "S", "A", "6"},
      {"header without closing bracket", "[S\nA=6\n", "S", "A", "6"},
      {"binary garbage before the section", Garbage(4096, 1) + "\n[S]\nA=8\n", "S", "A", "8"},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileDir d;
    // With nullopt nothing is written and the path stays absent, which is a different case from an
    // empty string, where a file of zero bytes exists.
    if (c.file) WriteBytes(d.path, *c.file);
    ProfileFileSystem fs;
    EXPECT_EQ(ReadProfileString(fs, d.path, c.section, c.key, "dflt"), c.expected);
  }
}

TEST(ProfileRead, DefaultAndBufferSize) {
  const ProfileDocument doc("[S]\nA=abcdef\n");
  // The size counts a terminating NUL as a C buffer would: 4 leaves room for the three characters
  // "abc", and 0 leaves room for nothing, so the result is empty.
  EXPECT_EQ(doc.GetString("S", "A", "", 4), "abc") << "buffer size less the terminator";
  EXPECT_EQ(doc.GetString("S", "A", "", 0), "");
  // The default obeys the same limit as a stored value: size 5 keeps four characters, "long".
  EXPECT_EQ(doc.GetString("S", "B", "long default", 5), "long");
  EXPECT_EQ(doc.GetString("S", "B", "def  "), "def") << "trailing blanks of the default are dropped";
}

TEST(ProfileRead, TenMegabyteLineAndNulBytes) {
  const std::string big(10 * 1024 * 1024, 'x');
  std::string with_nul = big;
  // Index 5 leaves exactly five x in front of the NUL, the value expected below.
  with_nul[5] = '\0';
  // The second run of x is a line of its own without an equals sign, so it must be passed over.
  // A=1 stands behind all the huge lines and the NUL, so finding it proves that the parser neither
  // stops at a NUL nor loses its place on a long line.
  const std::string text =
      "[S]\nHuge=" + big + "\n" + big + "\nNul=" + with_nul + "\r\nA=1\n[T]\n" + Garbage(100000, 2) + "\n";
  const ProfileDocument doc(text);
  EXPECT_EQ(doc.GetString("S", "Huge", "d"), big.substr(0, 79));
  EXPECT_EQ(doc.GetString("S", "Nul", "d"), "xxxxx") << "cut at the NUL";
  EXPECT_EQ(doc.GetString("S", "A", "d"), "1");
  EXPECT_EQ(doc.Text(), text) << "the text is kept byte for byte";
}

// ---- writing -----------------------------------------------------------------------------------

struct WriteCase {
  const char* what;
  std::optional<std::string> before;  // nullopt: no file
  const char* section;
  const char* key;
  const char* value;
  std::string after;
};

TEST(ProfileWrite, ChangesOnlyTheKeyLine) {
  const std::string garbage = Garbage(3000, 3);
  // Line ends are the subtle part. A new line takes the most common end: one CR LF against two LF
  // gives LF. The exception is a lone CR next to an LF, since the two would fuse into one CR LF
  // and swallow a line; B=2 in front of an empty LF line therefore gets CR LF, although lone CRs
  // are in the majority there. Replacing a value keeps that line's own end, or its lack of one,
  // while adding a line after an unterminated one first has to terminate it.
  const std::vector<WriteCase> cases = {
      {"creates the file", std::nullopt, "Settings", "Grid", "1", "[Settings]\nGrid=1\n"},
      {"empty file", "", "Settings", "Grid", "1", "[Settings]\nGrid=1\n"},
      {"replaces the value", "[Settings]\nGrid=0\nColors=2\n", "Settings", "Grid", "1",
       "[Settings]\nGrid=1\nColors=2\n"},
      {"keeps the key's spelling", "[settings]\n  grid = 0 \n", "Settings", "Grid", "1",
       "[settings]\ngrid=1\n"},
      {"new key after the section's last key", "[Settings]\nA=1\n; note\n\n[Other]\nB=2\n", "Settings", "C",
       "3", "[Settings]\nA=1\nC=3\n; note\n\n[Other]\nB=2\n"},
      {"new key in an empty section", "[Settings]\n[Other]\n", "Settings", "Grid", "1",
       "[Settings]\nGrid=1\n[Other]\n"},
      {"new section at the end", "; top\n[Other]\nB=2\n", "Settings", "Grid", "1",
       "; top\n[Other]\nB=2\n\n[Settings]\nGrid=1\n"},
      {"CR LF kept and used for new lines", "[Settings]\r\nColors=2\r\n", "Settings", "Grid", "1",
       "[Settings]\r\nColors=2\r\nGrid=1\r\n"},
      {"CR LF new section", "[Other]\r\nB=2\r\n", "Settings", "Grid", "1",
       "[Other]\r\nB=2\r\n\r\n[Settings]\r\nGrid=1\r\n"},
      {"mixed line ends kept", "[S]\r\nA=1\nB=2\r\n", "S", "A", "5", "[S]\r\nA=5\nB=2\r\n"},
      {"last line gets a line end", "[Settings]\nA=1", "Settings", "B", "2", "[Settings]\nA=1\nB=2\n"},
      {"unterminated value replaced", "[Settings]\nA=1", "Settings", "A", "2", "[Settings]\nA=2"},
      {"lone CR at the end", "[Settings]\nA=1\r", "Settings", "B", "2", "[Settings]\nA=1\rB=2\n"},
      {"lone CR kept and used for new lines", "[Settings]\rColors=2\r", "Settings", "Grid", "1",
       "[Settings]\rColors=2\rGrid=1\r"},
      {"lone CR new section", "[Other]\rB=2\r", "Settings", "Grid", "1",
       "[Other]\rB=2\r\r[Settings]\rGrid=1\r"},
      {"the most common line end for new lines", "[S]\r\nA=1\nB=2\n", "S", "C", "3",
       "[S]\r\nA=1\nB=2\nC=3\n"},
      {"no lone CR before an empty LF line", "[S]\rA=1\r\n\n[T]\r", "S", "B", "2",
       "[S]\rA=1\r\nB=2\r\n\n[T]\r"},
      {"no empty LF line after a lone CR", "[O]\nB=2\nC=3\r", "S", "K", "1", "[O]\nB=2\nC=3\r\r[S]\nK=1\n"},
      {"header at the very end", "[Settings]", "Settings", "Grid", "1", "[Settings]\nGrid=1\n"},
      {"first duplicate rewritten, later one kept", "[S]\nA=1\nA=2\n", "S", "A", "5", "[S]\nA=5\nA=2\n"},
      {"key found in a duplicate section", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "B", "3",
       "[S]\nA=1\n[T]\n[S]\nB=3\n"},
      {"new key goes to the first section", "[S]\nA=1\n[T]\n[S]\nB=2\n", "S", "C", "4",
       "[S]\nA=1\nC=4\n[T]\n[S]\nB=2\n"},
      {"value kept to one line", "[S]\nA=1\n", "S", "A", "x\ny", "[S]\nA=x\n"},
      {"quoted old value replaced", "[S]\nA=\"q\"\n", "S", "A", "r", "[S]\nA=r\n"},
      // Values the reader would change are written in quotes, so they read back whole.
      {"a quoted value quoted again", "[S]\n", "S", "A", "\"q\"", "[S]\nA=\"\"q\"\"\n"},
      {"blanks at the ends kept in quotes", "[S]\n", "S", "A", " a ", "[S]\nA=\" a \"\n"},
      {"binary garbage kept", garbage + "\n[S]\nA=1\n", "S", "A", "2", garbage + "\n[S]\nA=2\n"},
      {"keys outside sections kept", "A=0\n", "S", "A", "1", "A=0\n\n[S]\nA=1\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProfileDir d;
    if (c.before) WriteBytes(d.path, *c.before);
    ProfileFileSystem fs;
    // A failed ASSERT leaves the whole test, so the later cases do not run; the EXPECT checks
    // below let the loop go on.
    ASSERT_TRUE(WriteProfileString(fs, d.path, c.section, c.key, c.value));
    EXPECT_EQ(ReadBytes(d.path), c.after);
    const std::string value(c.value);
    // Only the first line of a value is stored, so "x\ny" must read back as "x". Without a line
    // feed, find returns npos and substr keeps the whole value. The quoted cases pass because the
    // reader strips one pair of quotes, the pair the writer added.
    EXPECT_EQ(ReadProfileString(fs, d.path, c.section, c.key, "dflt"), value.substr(0, value.find('\n')))
        << "a written key reads back";
  }
}

// Editing in memory and writing once gives the same file as one write through the file per key.
TEST(ProfileWrite, InMemoryEditsEqualSingleWrites) {
  struct Edit {
    const char* section;
    const char* key;
    const char* value;
  };
  // The order matters. "settings"/"GRID" comes after "Settings"/"Grid" and must rewrite that key,
  // not add a second one, because names match without regard to case. The sections alternate, so
  // keys are also inserted into a section that is no longer the last one touched. Two edits store
  // empty values, which still need a key line.
  const std::vector<Edit> edits = {
      {"Settings", "Grid", "1"},         {"Settings", "Colors", "4"},
      {"Filter Settings", "g_max", "5"}, {"Settings", "Range", "7"},
      {"settings", "GRID", "0"},         {"Filter Settings", "g_bgd", "0.10"},
      {"Settings", "AltitudeX", "10"},   {"New", "K", ""},
      {"Settings", "Empty", ""},
  };
  std::vector<std::string> files = {
      "",
      "[Settings]\nGrid=0\n",
      "[Settings]\r\nRange=2\r\n; c\r\n\r\n[Other]\r\nX=1\r\n",
      "[Settings]\nA=1\r",
      "[Settings]",
      "junk\n[Filter Settings]\ng_max=1\n[Settings]\nGrid=3\nGrid=4\n[Settings]\nColors=1",
      Garbage(5000, 4),
      Garbage(5000, 5) + "\r",
      "[Settings]\rRange=2\r; c\r\r[Other]\rX=1",
      "[Other]\rX=1\r\n\n[Settings]\nGrid=0\r; c\r\n",
  };
  // These follow the ten texts above, so a trace of "file 12" means the soup made with seed 3.
  for (unsigned seed = 1; seed <= 30; ++seed) files.push_back(LineEndSoup(40, seed));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE("file " + std::to_string(i));
    ProfileDir one_by_one;
    ProfileDir batch;
    WriteBytes(one_by_one.path, files[i]);
    WriteBytes(batch.path, files[i]);
    ProfileFileSystem fs;
    // Each call starts again from the file, so the line end for new lines is chosen from text that
    // earlier edits have already changed. The in-memory document has to reach the same choice
    // after each edit, or the files drift apart.
    for (const Edit& e : edits)
      ASSERT_TRUE(WriteProfileString(fs, one_by_one.path, e.section, e.key, e.value));
    ProfileDocument doc;
    // Must succeed before any edit: storing a document that was not loaded would replace the file
    // with the edits alone.
    ASSERT_EQ(LoadProfile(fs, batch.path, doc), ProfileFileSystem::ReadStatus::Ok);
    for (const Edit& e : edits) doc.WriteString(e.section, e.key, e.value);
    ASSERT_TRUE(StoreProfile(fs, batch.path, doc));
    EXPECT_EQ(ReadBytes(batch.path), ReadBytes(one_by_one.path));
  }
}

TEST(ProfileWrite, FileThatCannotBeReadIsNotReplaced) {
  ProfileDir d;
  // A directory at the path makes reading fail even for a user whom file permissions would not
  // stop.
  std::filesystem::create_directory(d.path);
  // Gives the directory contents, so the checks below can also tell whether anything in it was
  // touched.
  WriteBytes(std::filesystem::path(d.path) / "inside", "x");
  ProfileFileSystem fs;
  EXPECT_EQ(ReadProfileString(fs, d.path, "S", "A", "dflt"), "dflt");
  // A write needs the old text to keep the other keys. If a failed read were treated like a
  // missing file, the write would go ahead with an empty profile and drop them.
  EXPECT_FALSE(WriteProfileString(fs, d.path, "S", "A", "1"));
  EXPECT_TRUE(std::filesystem::is_directory(d.path));
  EXPECT_EQ(ReadBytes(std::filesystem::path(d.path) / "inside"), "x");
}

// ---- atomic replacement ------------------------------------------------------------------------

enum class Step { Create, Write, Sync, Close, Rename };

// The real file operations with one step made to fail; a failing write stores half its data first.
class FailingFileSystem : public ProfileFileSystem {
 public:
  explicit FailingFileSystem(Step step) : step_(step) {}
  // Fails before the disk is touched, and leaves name as the caller passed it.
  int CreateTemporary(const std::string& target, std::string& name) override {
    return step_ == Step::Create ? -1 : ProfileFileSystem::CreateTemporary(target, name);
  }
  // Storing half the data before reporting failure imitates a disk that fills up: a partly written
  // temporary file exists, and the caller has to remove it.
  bool WriteAll(int fd, std::string_view data) override {
    if (step_ != Step::Write) return ProfileFileSystem::WriteAll(fd, data);
    ProfileFileSystem::WriteAll(fd, data.substr(0, data.size() / 2));
    return false;
  }
  // The comparison comes first, so the real sync is skipped when this step is the one to fail.
  bool Sync(int fd) override { return step_ != Step::Sync && ProfileFileSystem::Sync(fd); }
  // Here the real close comes first: the descriptor has to be released even when the step reports
  // failure, or each such run would leak one.
  bool Close(int fd) override { return ProfileFileSystem::Close(fd) && step_ != Step::Close; }
  bool Rename(const std::string& from, const std::string& to) override {
    // Set before the outcome is known, so it records the attempt, not a success.
    renamed_ = true;
    return step_ != Step::Rename && ProfileFileSystem::Rename(from, to);
  }
  bool renamed_ = false;

 private:
  Step step_;
};

TEST(ProfileReplace, FailureAtAnyStepLeavesTheOldFile) {
  const std::string old_text = "[Settings]\r\nGrid=0\r\n; keep me\r\n";
  for (Step step : {Step::Create, Step::Write, Step::Sync, Step::Close, Step::Rename}) {
    // Prints the step as its position in the enum, 0 for Create up to 4 for Rename.
    SCOPED_TRACE(int(step));
    ProfileDir d;
    WriteBytes(d.path, old_text);
    // Taken after the old file is written, so the list contains test.ini and any extra name is a
    // leftover.
    const std::vector<std::string> names_before = DirectoryNames(d.dir.Path());
    FailingFileSystem fs(step);
    EXPECT_FALSE(WriteProfileString(fs, d.path, "Settings", "Grid", "1"));
    EXPECT_EQ(ReadBytes(d.path), old_text);
    EXPECT_EQ(DirectoryNames(d.dir.Path()), names_before) << "no temporary file is left behind";
    // The Rename case is left out because there the rename is attempted and the flag is set by
    // design.
    if (step != Step::Rename) {
      EXPECT_FALSE(fs.renamed_) << "nothing is renamed after a failed step";
    }
  }
}

TEST(ProfileReplace, FailedFirstWriteCreatesNoFile) {
  ProfileDir d;
  const std::vector<std::string> names_before = DirectoryNames(d.dir.Path());
  // Rename is the last step, so the new text is already complete in a temporary file when the
  // failure comes. It must neither appear under the target name nor stay behind.
  FailingFileSystem fs(Step::Rename);
  EXPECT_FALSE(WriteProfileString(fs, d.path, "Settings", "Grid", "1"));
  EXPECT_FALSE(std::filesystem::exists(d.path));
  EXPECT_EQ(DirectoryNames(d.dir.Path()), names_before);
}

TEST(ProfileReplace, ReplacesWithPermissionsKeptAndNoLeftovers) {
  ProfileDir d;
  WriteBytes(d.path, "[S]\nA=1\n");
  // 0640 differs from the 0600 that mkstemp gives and from the 0644 usual under a umask of 022, so
  // a replacement that kept its own default mode would be noticed.
  ASSERT_EQ(::chmod(d.path.c_str(), 0640), 0);
  const std::vector<std::string> names_before = DirectoryNames(d.dir.Path());
  ProfileFileSystem fs;
  ASSERT_TRUE(WriteProfileString(fs, d.path, "S", "A", "2"));
  EXPECT_EQ(ReadBytes(d.path), "[S]\nA=2\n");
  struct stat st {};
  ASSERT_EQ(::stat(d.path.c_str(), &st), 0);
  // st_mode also holds the file type, which the mask removes before the comparison.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(DirectoryNames(d.dir.Path()), names_before);
}

// The writer creates a missing file but not a missing directory: "no" does not exist, so the call
// has to report failure.
TEST(ProfileReplace, MissingDirectoryFails) {
  ProfileDir d;
  ProfileFileSystem fs;
  EXPECT_FALSE(WriteProfileString(fs, (d.dir.Path() / "no" / "test.ini").string(), "S", "A", "1"));
}

}  // namespace
}  // namespace orvolt
