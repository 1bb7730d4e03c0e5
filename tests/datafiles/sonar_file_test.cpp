/*
 * Tests the sonar file reader, the record writer and the check a file gets before playback. Record
 * and Frame build valid bytes, tests join or spoil them in memory, and Reader feeds them to
 * ReadNextRecord, which returns a status and offsets while filling a record buffer and a frame
 * buffer. Records that read well can then go through ApplyRecordHead, TakeRecordPingBuffer and
 * DecodePing, in that order, as one test does with damaged input and another with a file written
 * by WriteRecord. The last test needs real files, since CheckSonarFile works from a path and
 * reports through the host.
 */
#include "datafiles/sonar_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>

#include "platform/byte_order.h"
#include "program.h"
#include "support/recording_host.h"
#include "support/work_dir.h"

namespace orvolt {
namespace {

// Builds one whole record of the given type. The type must be one FindDataType knows, as its
// result is used unchecked. The index goes into ping byte 12, which lands at record byte 100 + 12
// = 112, so a test can tell which record it has read.
std::vector<uint8_t> Record(uint8_t type, int index) {
  const DataTypeInfo* info = FindDataType(type);
  std::array<uint8_t, kMaxPingBufferSize> ping{};
  ping[0] = 0x49;
  ping[1] = type;
  ping[2] = 0x58;
  ping[7] = 20;
  ping[12] = uint8_t(index);
  // The terminator belongs in the last byte of the ping buffer, whose place depends on the type:
  // index 8012 for the 8013 bytes of 0x55.
  ping[info->ping_buffer_size - 1] = kPingTerminator;
  RecordValues v;
  v.time.second = index % 60;
  v.pulse_length_us = 100;
  std::array<uint8_t, kMaxRecordSize> out;
  const size_t n = BuildRecord(v, info->record_size_code, ping.data(), info->ping_buffer_size, out);
  // The array has room for the largest record and is not initialised, so just the n bytes that
  // BuildRecord reports are returned.
  return {out.begin(), out.begin() + long(n)};
}

// Makes a bitmap of 3 bytes per pixel behind a 54-byte header, without row padding. The total size
// is stored at byte 2, so 4 x 3 pixels give 36 + 54 = 90 bytes.
std::vector<uint8_t> Frame(uint32_t width, uint32_t height) {
  const uint32_t image = width * height * 3;
  std::vector<uint8_t> f(image + 54, 0x5A);
  f[0] = 'B';
  f[1] = 'M';
  StoreLE32(f.data() + 2, image + 54);
  StoreLE32(f.data() + 6, 0);
  StoreLE32(f.data() + 10, 54);
  StoreLE32(f.data() + 14, 40);
  StoreLE32(f.data() + 18, width);
  StoreLE32(f.data() + 22, height);
  return f;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Holds a source and the two large buffers, kept on the heap, for a run of reads. Each Next reuses
// the same buffers, so their contents must be checked before the following call.
struct Reader {
  explicit Reader(const std::vector<uint8_t>& bytes) : source(bytes) {}
  RecordRead Next() { return ReadNextRecord(source, *record, *frame); }
  MemorySource source;
  std::unique_ptr<RecordBuffer> record = std::make_unique<RecordBuffer>();
  std::unique_ptr<std::array<uint8_t, kFrameBufferSize>> frame =
      std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
};

TEST(SonarFileReader, ReadsRecordsAndFramesInOrder) {
  std::vector<uint8_t> file;
  Append(file, Record(kDataType55, 0));
  const std::vector<uint8_t> frame = Frame(4, 3);
  Append(file, frame);
  Append(file, Record(kDataType56, 1));
  Append(file, Record(kDataType5A, 2));

  Reader r(file);
  RecordRead a = r.Next();
  EXPECT_EQ(a.status, ReadStatus::Record);
  EXPECT_FALSE(a.frame_present);
  EXPECT_EQ(r.record->head.record_size, 8192);

  RecordRead b = r.Next();
  EXPECT_EQ(b.status, ReadStatus::Record);
  EXPECT_TRUE(b.frame_present) << "a frame is read with the record after it";
  EXPECT_EQ(b.frame_size, 90u);
  // The offset is where this read began, at the frame, while record_offset skips the frame's 90
  // bytes to the record itself: 8192 + 90 = 8282.
  EXPECT_EQ(b.offset, 8192u);
  EXPECT_EQ(b.record_offset, 8192u + 90u);
  EXPECT_EQ(std::memcmp(r.frame->data(), frame.data(), frame.size()), 0);
  EXPECT_EQ(r.record->head.record_size, 16384);
  EXPECT_EQ(r.record->bytes[100 + 12], 1);

  EXPECT_EQ(r.Next().status, ReadStatus::Record);
  EXPECT_EQ(r.record->head.ping_buffer_size, 16013);
  const RecordRead end = r.Next();
  EXPECT_EQ(end.status, ReadStatus::EndOfFile);
  EXPECT_EQ(end.offset, file.size());
}

// Each case damages what follows a good first record. That record must still read well, and the
// second read must report the start of the bad item, 8192, even when a frame stands there.
TEST(SonarFileReader, EndsAtBadOrShortInput) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;  // applied to [record 0][record 1]
    ReadStatus second;
  };
  const size_t r1 = 8192;
  const Case cases[] = {
      {"record cut in its head", [&](auto& f) { f.resize(r1 + 99); }, ReadStatus::EndOfFile},
      {"record cut in its body", [&](auto& f) { f.resize(r1 + 8191); }, ReadStatus::EndOfFile},
      {"record size above 16384", [&](auto& f) { StoreBE16(f.data() + r1 + 4, 16385); },
       ReadStatus::BadRecord},
      {"record size too small for its ping buffer", [&](auto& f) { StoreBE16(f.data() + r1 + 4, 8124); },
       ReadStatus::BadRecord},
      {"record size 0", [&](auto& f) { StoreBE16(f.data() + r1 + 4, 0); }, ReadStatus::BadRecord},
      {"ping buffer above 16013", [&](auto& f) { StoreBE16(f.data() + r1 + 6, 16014); },
       ReadStatus::BadRecord},
      {"frame below 54 bytes",
       [&](auto& f) {
         // The frame really has 3 + 54 = 57 bytes; just its stored size is wrong, one below the
         // header length.
         auto fr = Frame(1, 1);
         StoreLE32(fr.data() + 2, 53);
         f.insert(f.begin() + long(r1), fr.begin(), fr.end());
       },
       ReadStatus::BadFrame},
      {"frame above the frame buffer",
       [&](auto& f) {
         auto fr = Frame(1, 1);
         // Far fewer bytes than this follow in the file, yet BadFrame is expected and not
         // EndOfFile, so the stored size has to be judged before the frame's bytes are fetched.
         StoreLE32(fr.data() + 2, 1'500'001);
         f.insert(f.begin() + long(r1), fr.begin(), fr.end());
       },
       ReadStatus::BadFrame},
      {"frame cut short",
       [&](auto& f) {
         auto fr = Frame(100, 100);
         // The second record goes away first, so that the file ends inside the frame: 1000 of its
         // 30054 bytes remain.
         f.resize(r1);
         f.insert(f.end(), fr.begin(), fr.begin() + 1000);
       },
       ReadStatus::EndOfFile},
      {"frame header cut short",
       [&](auto& f) {
         f.resize(r1);
         f.push_back('B');
         f.push_back('M');
         f.push_back(1);
       },
       ReadStatus::EndOfFile},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = Record(kDataType55, 0);
    Append(file, Record(kDataType55, 1));
    c.spoil(file);
    Reader r(file);
    EXPECT_EQ(r.Next().status, ReadStatus::Record) << c.what;
    const RecordRead second = r.Next();
    EXPECT_EQ(second.status, c.second) << c.what;
    EXPECT_EQ(second.offset, r1) << c.what;
  }
}

// The upper bound is inclusive: a frame of exactly kFrameBufferSize is accepted. Beyond the two
// letters and the size its header is all zero, so the reader must not depend on the other header
// fields.
TEST(SonarFileReader, LargestFrameFitsTheBuffer) {
  std::vector<uint8_t> file(kFrameBufferSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  StoreLE32(file.data() + 2, uint32_t(kFrameBufferSize));
  Append(file, Record(kDataType55, 7));
  Reader r(file);
  const RecordRead read = r.Next();
  EXPECT_EQ(read.status, ReadStatus::Record);
  EXPECT_EQ(read.frame_size, kFrameBufferSize);
  EXPECT_EQ(r.record->bytes[112], 7);
}

// Whatever the bytes, every record the reader returns is whole and within its buffer, and the
// decode of each refuses or accepts it without reading outside it (the sanitizers watch).
TEST(SonarFileReader, SurvivesRandomAndMutatedFiles) {
  // The fixed seed gives the same files on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> file;
    // Rounds take turns: 0, 3, 6 are pure noise, 1, 4, 7 are good records with up to 20 bytes
    // changed, and 2, 5, 8 are changed and then also cut at a random length.
    if (round % 3 == 0) {
      file.resize(rng() % 40000);
      for (auto& b : file) b = uint8_t(rng());
    } else {
      for (int i = 0; i < 3; ++i) Append(file, Record(i == 1 ? kDataType56 : kDataType55, i));
      for (int flips = 0; flips < 20; ++flips) file[rng() % file.size()] = uint8_t(rng());
      if (round % 3 == 2) file.resize(rng() % file.size());
    }
    Reader r(file);
    auto program = MakeProgram();
    program->settings.run_mode = RunMode::File;
    for (int steps = 0; steps < 100; ++steps) {
      const RecordRead read = r.Next();
      if (read.status != ReadStatus::Record) break;
      // A returned record must lie wholly inside the file, whatever size its damaged head claims.
      ASSERT_LE(read.record_offset + r.record->head.record_size, file.size());
      ApplyRecordHead(*program, r.record->head);
      TakeRecordPingBuffer(*program, r.record->head, r.record->Record());
      DecodePing(*program);
    }
  }
}

TEST(SonarFile, WriteRecordRoundTripsThroughAFile) {
  test::WorkDir dir;
  const std::string path = dir.File("ping.Q91").string();
  auto program = MakeProgram();
  program->protocol.ping_buffer = {};
  program->protocol.ping_buffer[0] = 0x49;
  program->protocol.ping_buffer[1] = kDataType55;
  program->protocol.ping_buffer[2] = 0x58;
  program->protocol.ping_buffer[7] = 30;
  program->protocol.ping_buffer[8012] = kPingTerminator;
  program->protocol.ping_buffer_size = 8013;
  program->head.start_gain = 12;
  program->head.pulse_length_us = 250;
  program->settings.sound_velocity = 1487.5f;
  program->settings.sonar_depth = 3.25f;
  program->timing.ping_interval_ms = 180;

  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteRecord(*program, {1, 2, 2026, 3, 4, 5, 6}, 0, fd), 8192u);
  EXPECT_EQ(WriteRecord(*program, {1, 2, 2026, 3, 4, 6, 6}, 0, fd), 8192u);
  ::close(fd);

  FileSource source;
  ASSERT_TRUE(source.Open(path));
  EXPECT_EQ(source.Size(), 2u * 8192u);
  auto record = std::make_unique<RecordBuffer>();
  auto frame = std::make_unique<std::array<uint8_t, kFrameBufferSize>>();
  // Both reads fill the same buffer, so the checks further down see the second record, whose time
  // ends in 6, 6 rather than 5, 6.
  ASSERT_EQ(ReadNextRecord(source, *record, *frame).status, ReadStatus::Record);
  ASSERT_EQ(ReadNextRecord(source, *record, *frame).status, ReadStatus::Record);
  EXPECT_EQ(ReadNextRecord(source, *record, *frame).status, ReadStatus::EndOfFile);

  auto played = MakeProgram();
  played->settings.run_mode = RunMode::File;
  ApplyRecordHead(*played, record->head);
  TakeRecordPingBuffer(*played, record->head, record->Record());
  ASSERT_TRUE(DecodePing(*played));
  EXPECT_EQ(played->head.start_gain, 12);
  EXPECT_EQ(played->head.pulse_length_us, 250);
  EXPECT_EQ(played->settings.sound_velocity, 1487.5f);
  // The recorded depth arrives in the file values, not in the settings it was written from,
  // whereas the sound velocity does go into the settings.
  EXPECT_EQ(played->file.sonar_depth, 3.25f);
  EXPECT_EQ(played->timing.ping_interval_ms, 180);
  EXPECT_EQ(played->file.seconds, 6);
  EXPECT_STREQ(played->file.date_text.data(), "01-FEB-2026");
  EXPECT_EQ(played->head.range_index, 5);
}

TEST(CheckSonarFile, ChecksExtensionThenMagic) {
  test::WorkDir dir;
  auto write = [&](const char* name, std::string_view bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // CheckSonarFile opens the file.
    std::ofstream(dir.File(name), std::ios::binary) << bytes;
    return dir.File(name).string();
  };
  struct Case {
    std::string path;
    SonarFileCheck result;
  };
  // The extension matches in either case and needs its dot, so a file named just Q91 fails. It is
  // judged before the contents: h.Q9P is refused although its bytes are good. A missing or empty
  // file counts as a wrong data type.
  const Case cases[] = {
      {write("a.Q91", "Q91rest"), SonarFileCheck::Ok},
      {write("b.q91", "Q51"), SonarFileCheck::Ok},
      {write("c.Q91", "Q9K"), SonarFileCheck::Ok},
      {write("d.Q91", "Q5K"), SonarFileCheck::Ok},
      {write("e.Q91", "Q92"), SonarFileCheck::WrongDataType},
      {write("f.Q91", "Q9"), SonarFileCheck::WrongDataType},
      {write("g.Q91", ""), SonarFileCheck::WrongDataType},
      {dir.File("missing.Q91").string(), SonarFileCheck::WrongDataType},
      {write("h.Q9P", "Q91"), SonarFileCheck::WrongExtension},
      {write("Q91", "Q91"), SonarFileCheck::WrongExtension},
      {write("i.Q911", "Q91"), SonarFileCheck::WrongExtension},
  };
  for (const Case& c : cases) {
    test::RecordingHost host;
    EXPECT_EQ(CheckSonarFile(host, kMainWindow, c.path), c.result) << c.path;
    if (c.result == SonarFileCheck::Ok) {
      EXPECT_TRUE(host.messages.empty()) << c.path;
      continue;
    }
    ASSERT_EQ(host.messages.size(), 1u) << c.path;
    EXPECT_EQ(host.messages[0].caption, "Open a Sonar File For Playback");
    EXPECT_EQ(host.messages[0].icon, MessageIcon::Warning);
    // A wrong extension leaves the window title alone, while wrong contents also reset it to show
    // that no file is open.
    if (c.result == SonarFileCheck::WrongExtension) {
      EXPECT_EQ(host.messages[0].text, "File extension must be .Q91");
      EXPECT_TRUE(host.titles.empty());
    } else {
      EXPECT_EQ(host.messages[0].text, "Data type is incorrect --> check file format");
      ASSERT_EQ(host.titles.size(), 1u);
      EXPECT_EQ(host.titles[0].second, "Orvolt Multibeam Sonar - [No File]");
    }
  }
  const uint8_t q91[3] = {'Q', '9', '1'}, q51[3] = {'Q', '5', '1'};
  EXPECT_TRUE(IsCurrentMagic(q91));
  EXPECT_FALSE(IsCurrentMagic(q51)) << "the command line takes only the current magic";
}

}  // namespace
}  // namespace orvolt
