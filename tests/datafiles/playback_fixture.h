// Data files and a File-mode program for the playback, conversion and Playback window tests:
// records of simulated pings whose time stamp's seconds field is the record's number, so the
// record a step read shows in program.file.seconds whatever the pipeline does with the ping.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "acquisition/ping_pipeline.h"
#include "datafiles/playback.h"
#include "imaging/color_tables.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "program.h"
#include "scene/scene.h"
#include "support/loaded_program.h"
#include "support/work_dir.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace orvolt::test {

using Bytes = std::vector<uint8_t>;

// Record `number` of a file: the head's ping of the sea with the record's own values.
inline Bytes MakeRecord(const scene::HeadSetup& head, const scene::Scene& sea, const RecordValues& values,
                        int number) {
  const DataTypeInfo* info = FindDataType(head.data_type);
  std::array<uint8_t, kMaxPingBufferSize> ping{};
  const size_t size = scene::SimulatePingBuffer(sea, head, uint64_t(number), ping);
  std::array<uint8_t, kMaxRecordSize> out{};
  const size_t n = BuildRecord(values, info->record_size_code, ping.data(), size, out);
  return Bytes(out.begin(), out.begin() + long(n));
}

// ping_period_ms: the period the record states (0: none, so playback measures its own).
inline Bytes MakeRecord(uint8_t type, int number, int ping_period_ms = 0) {
  scene::HeadSetup head;
  head.data_type = type;
  scene::Scene sea;
  sea.seabed_depth_m = 12.0;
  sea.seed = uint64_t(number) + 1;
  RecordValues values;
  values.time.second = number;
  values.pulse_length_us = 180;
  values.frequency_khz = 260;
  values.display_gain = 20;
  values.ping_period_ms = ping_period_ms;
  return MakeRecord(head, sea, values, number);
}

// Record `number` of a file played between two stretches of Head mode: its head values (10 m,
// 15 dB, 400 us, Down, tilt -20, 1555.0 m/s, 7.25 m deep, offset 4 m, coefficient 3) all differ
// from the operator's in those tests, so a value the return to Head fails to put back shows.
inline Bytes ForeignHeadRecord(int number) {
  scene::HeadSetup head;
  head.data_type = kDataType55;
  head.range_index = 3;
  head.start_gain = 15;
  head.pulse_length_us = 400;
  scene::Scene sea;
  sea.seabed_depth_m = 8.0;
  RecordValues values;
  values.time.second = number;
  values.xdcr = 0;
  values.start_gain = 15;
  values.profile_tilt_deg = -20;
  values.range_offset = 4;
  values.model_coefficient = 3;
  values.pulse_length_us = 400;
  values.sound_velocity = 1555.0f;
  values.frequency_khz = 260;
  values.display_gain = 20;
  values.sonar_depth = 7.25f;
  return MakeRecord(head, sea, values, number);
}

// A bitmap frame of width x height pixels whose pixel bytes are all fill.
inline Bytes MakeFrame(uint32_t width, uint32_t height, uint8_t fill) {
  const uint32_t image = width * height * 3;
  Bytes f(image + kFrameHeaderSize, fill);
  std::fill(f.begin(), f.begin() + kFrameHeaderSize, uint8_t(0));
  f[0] = 'B';
  f[1] = 'M';
  StoreLE32(f.data() + 2, image + kFrameHeaderSize);
  StoreLE32(f.data() + 10, kFrameHeaderSize);
  StoreLE32(f.data() + 14, 40);
  StoreLE32(f.data() + 18, width);
  StoreLE32(f.data() + 22, height);
  return f;
}

inline Bytes Join(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

inline std::vector<Bytes> Records(uint8_t type, int count) {
  std::vector<Bytes> records;
  for (int i = 0; i < count; ++i) records.push_back(MakeRecord(type, i));
  return records;
}

inline void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  if (!bytes.empty()) {
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  }
  std::fclose(f);
}

// Puts live ping i of the type (index 0, 1, 2 for 0x55, 0x56, 0x5A) in the ping buffer, as the
// link leaves it for the pipeline, stamped at clock with i's seconds and hundredths; returns a copy.
// period_ms > 0: the pipeline will measure the ping as that long after the one before.
inline Bytes PutLivePing(Program& program, int i, int type_index, const LocalTime& clock, int period_ms = 0) {
  if (period_ms > 0) program.timing.ping_interval_start_us = MonotonicMicroseconds() - period_ms * 1000;
  HeadProtocolState& p = program.protocol;
  p.requested_data_type_index = type_index;
  SelectDataType(program);
  scene::HeadSetup head;
  head.data_type = p.expected_data_type;
  head.range_index = program.head.range_index;
  head.start_gain = program.head.start_gain;
  head.pulse_length_us = program.head.pulse_length_us;
  head.frequency_khz = program.head.frequency_khz;
  scene::Scene sea;
  sea.seabed_depth_m = 12.0;
  sea.seed = uint64_t(i) + 7;
  p.ping_buffer_size = scene::SimulatePingBuffer(sea, head, uint64_t(i), p.ping_buffer);
  program.timing.ping_clock = clock;
  program.timing.ping_clock.second = i % 60;
  program.timing.ping_clock.millisecond = 10 * (i % 100);  // whole hundredths, as a record keeps them
  return Bytes(p.ping_buffer.begin(), p.ping_buffer.begin() + long(p.ping_buffer_size));
}

class PlaybackFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = MakeProgram();
    test::LoadProgram(*program_, host_, dir_);
    program_->settings.run_mode = RunMode::File;
  }
  void TearDown() override { ClosePlayback(*program_); }

  std::string Path(const std::string& name) const { return dir_.File(name).string(); }
  std::string Write(const std::string& name, const Bytes& bytes) {
    WriteFile(dir_.File(name), bytes);
    return Path(name);
  }
  void Open(const std::string& path) {
    host_.QueueFileAnswer({path});
    OpenForPlayback(*program_, host_);
  }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) PlaybackStep(*program_, host_);
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const RecordedMessage& m : host_.messages) texts.push_back(m.text);
    return texts;
  }
  std::string LastTitle() const { return host_.titles.empty() ? "" : host_.titles.back().second; }
  uint64_t Played() const { return program_->playback.records_played; }

  WorkDir dir_;
  HeadlessHost host_;
  std::unique_ptr<Program> program_;
};

}  // namespace orvolt::test
