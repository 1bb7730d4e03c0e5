// External control end to end on loopback: datagrams sent from the output address to the port of
// the program's output socket (learned from the output datagram it sent), taken off the socket
// by the main window's socket message, and the settings after each.
#include "ui/external_control.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>

#include "../datafiles/playback_fixture.h"
#include "acquisition/ping_pipeline.h"
#include "beamforming/geometry.h"
#include "beamforming/network_output.h"
#include "datafiles/recording.h"
#include "model/menu_ids.h"
#include "support/control_ranges.h"
#include "support/file_bytes.h"
#include "ui/main_window.h"

namespace orvolt {
namespace {

namespace c = control;
using test::Bytes;

constexpr uint32_t kOutputAddress = 0x7F000003;  // IPAddress_Output1 of the work directory
// A datagram from here does reach the program's socket. It has to be told apart by its sender.
constexpr uint32_t kOtherAddress = 0x7F000004;

// A datagram of size bytes, fill everywhere but the given fields; persistence and sound velocity
// take 16-bit values.
Bytes Datagram(std::initializer_list<std::pair<int, int>> fields, uint8_t fill = 0, size_t size = 256) {
  // The bytes ahead of the range field, other than the control byte, are zero whatever the fill
  // is. The fill therefore reaches only the fields and what follows them.
  Bytes d(size, fill);
  for (int i = 0; i < c::kUsedSize && size_t(i) < size; ++i)
    if (i < c::kRangeIndex && i != c::kControl) d[size_t(i)] = 0;
  for (const auto& [at, value] : fields) {
    // High byte first: 13999 is 0x36AF and goes out as 0x36, 0xAF. Offsets are not checked against
    // the size, so a datagram must be long enough for the fields it names.
    if (at == c::kPersistence || at == c::kSoundVelocity) {
      d[size_t(at)] = uint8_t(value >> 8);
      d[size_t(at) + 1] = uint8_t(value);
    } else {
      d[size_t(at)] = uint8_t(value);
    }
  }
  return d;
}

// Only the named fields: every other one holds 0xFF, which no field takes.
Bytes Only(std::initializer_list<std::pair<int, int>> fields) {
  // In the two 16-bit fields the fill reads as 65535, far above their largest valid values, 600
  // and 16000.
  return Datagram(fields, c::kLeaveAlone);
}

// A timeout of 0 asks for the state right now without waiting. A failed poll counts as not
// readable.
bool WaitReadable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

// Plays the remote controller against the program's real output socket. Start() has to run first,
// because it opens the sockets and learns the address that Send() writes to.
class ExternalControlTest : public test::PlaybackFixture {
 protected:
  void Start(RunMode mode) {
    for (UdpSocket* s : {&controller_, &stranger_}) ASSERT_EQ(s->Open(), 0);
    // Port 0 lets the system pick a free port, so parallel runs do not collide.
    ASSERT_EQ(controller_.Bind({kOutputAddress, 0}), 0);
    ASSERT_EQ(stranger_.Bind({kOtherAddress, 0}), 0);
    // The chosen port must be in the settings before the output datagram goes out, or the
    // controller would not receive it.
    program_->settings.remote_port_output1 = controller_.LocalAddress()->port;
    program_->settings.run_mode = mode;
    OpenOutputSocket(*program_, host_);
    if (mode == RunMode::File) {
      // In File mode the output datagram comes from playing the first record.
      Open(Write("survey.Q91", test::Join(test::Records(0x55, 40))));
      Step();
    } else {
      SendStatusDatagram(*program_);  // as the first live ping would
    }
    // The controller learns the program's port from the output datagram it receives.
    ASSERT_TRUE(WaitReadable(controller_.Descriptor(), 5000));
    // Large enough for any UDP datagram. The content is dropped; the call is made for the sender's
    // address, which it stores in program_address_.
    std::array<uint8_t, 65536> output;
    ASSERT_GE(controller_.ReceiveFrom(output, &program_address_), 0);
    // Taken after start-up, so a later difference can come only from what the test did.
    ini_before_ = test::ReadBytes(dir_.IniPath());
  }

  // Sends one datagram and lets the main window take it, as the run loop does.
  void Send(const Bytes& datagram, UdpSocket* from = nullptr) {
    UdpSocket& socket = from ? *from : controller_;
    ASSERT_EQ(socket.SendTo(program_address_, datagram), long(datagram.size()));
    // Other messages may be queued ahead of the socket's. They are skipped, up to a hundred of
    // them.
    for (int i = 0; i < 100; ++i) {
      const Message message = host_.WaitMessage();
      ASSERT_NE(message.type, MessageType::Quit) << "the datagram never arrived";
      if (message.type != MessageType::Socket) continue;
      // The handler changes program state, so the lock is held around it.
      std::lock_guard lock(program_->state_mutex);
      MainWindowProc(*program_, host_, message);
      // The handler must have emptied the socket. A datagram left behind would be mistaken for the
      // next one sent.
      ASSERT_FALSE(WaitReadable(program_->network_output.socket.Descriptor(), 0));
      return;
    }
    FAIL() << "no socket message";
  }

  // The box covers x 205 to 314 and rows 698 to 711. Two pixels just inside its upper corners show
  // the box, and one row through the middle must hold more than ten pixels of text colour.
  bool IndicatorShown() {
    const Surface& s = host_.WindowSurface(kMainWindow);
    const Rgb box = program_->display.drawing_palette.colors[124];
    const Rgb text = program_->display.drawing_palette.colors[123];
    int text_pixels = 0;
    for (int x = 205; x < 315; ++x) text_pixels += s.At(x, 705) == text;
    return s.At(206, 699) == box && s.At(313, 699) == box && text_pixels > 10;
  }
  // Looks at every pixel of the box, since a leftover edge would escape a sample.
  bool IndicatorCleared() {
    const Surface& s = host_.WindowSurface(kMainWindow);
    const Rgb panel = program_->display.drawing_palette.colors[0];
    for (int y = 698; y < 712; ++y)
      for (int x = 205; x < 315; ++x)
        if (!(s.At(x, y) == panel)) return false;
    return true;
  }

  UdpSocket controller_;
  UdpSocket stranger_;
  UdpAddress program_address_;
  std::string ini_before_;
};

// Values unlike what a datagram of zeros sets.
void OtherValues(Program& p) {
  Settings& s = p.settings;
  p.head.start_gain = 10;
  p.head.range_index = 7;
  p.head.xdcr = 1;
  s.gain_equalization = true;
  s.sector_size = 2;
  s.processing_mode = 2;
  s.step_size = 1;
  s.avg_filter_index = 7;
  s.averaging_on = true;
  s.display_mode = s.requested_display_mode = DisplayMode::Linear;
  s.persistence = 5;
  s.persistence_on = true;
  s.data_output_type = 0;
  s.profile_point_detection = true;
  s.profile_min_range = 3.0f;
  s.tilt_steering = true;
  s.units = Units::Feet;
  // Zero is not valid for this field or the three after it, nor for the range index, so they must
  // still hold these numbers after a datagram of zeros.
  s.display_gain = 33;
  s.sound_velocity = 1480.0f;
  s.profile_threshold = 40;
  s.profile_tilt_angle = 5;
}

// One run of WorkedDatagrams: prepare the program, send the datagrams in order, then check once
// after the last. An empty before leaves the program as Start() made it.
struct Case {
  const char* name;
  RunMode mode;
  std::function<void(Program&)> before;
  std::vector<Bytes> datagrams;
  std::function<void(const Program&)> check;
};

// The table below copies this value, so it has to be defined first: within one source file, such
// objects are initialized in order of definition.
const Bytes kZeros = Datagram({{c::kControl, 1}});
const Case kCases[] = {
    {"control 1 and zeros, Head mode",
     RunMode::Head,
     OtherValues,
     {kZeros},
     [](const Program& p) {
       const Settings& s = p.settings;
       EXPECT_EQ(p.head.start_gain, 0);
       EXPECT_FALSE(s.gain_equalization);
       EXPECT_EQ(s.sector_size, 0);
       EXPECT_EQ(s.processing_mode, 0);
       EXPECT_EQ(s.step_size, 0);
       EXPECT_FALSE(s.averaging_on);
       EXPECT_EQ(s.persistence, 0);
       EXPECT_FALSE(s.persistence_on);
       // Only the requested mode is checked: in Head mode the datagram does not have to switch the
       // display at once, as it does in File mode.
       EXPECT_EQ(s.requested_display_mode, DisplayMode::Sector);
       // The byte and the setting differ by one: 0 on the wire gives 1 here, and 1 gives 2.
       EXPECT_EQ(s.data_output_type, 1);
       EXPECT_FALSE(s.beam_output_mode);
       EXPECT_FALSE(s.profile_point_detection);
       // A byte of 0 means half a metre; 100 gives 100.0.
       EXPECT_EQ(s.profile_min_range, 0.5f);
       EXPECT_FALSE(s.tilt_steering);
       EXPECT_EQ(p.head.xdcr, 0);
       EXPECT_EQ(s.units, Units::Meters);
       // Zero is not a valid value of these.
       EXPECT_EQ(p.head.range_index, 7);
       EXPECT_EQ(s.display_gain, 33);
       EXPECT_EQ(s.sound_velocity, 1480.0f);
       EXPECT_EQ(s.profile_threshold, 40);
       EXPECT_EQ(s.profile_tilt_angle, 5);
       EXPECT_FALSE(p.recording.record.on);
       for (int id : {770, 750, 760, kMenuModeFirst, kMenuXdcrDown, 210})
         EXPECT_TRUE(p.menu.IsChecked(id)) << id;
       for (int id : {772, 752, 761, kMenuModeFirst + 1, kMenuXdcrUp, 211})
         EXPECT_FALSE(p.menu.IsChecked(id)) << id;
     }},
    {"control 1 and zeros in beam output mode",
     RunMode::Head,
     [](Program& p) {
       p.settings.data_output_type = 2;
       p.settings.beam_output_mode = true;
       p.settings.step_size = 2;
     },
     {kZeros},
     [](const Program& p) {
       // The beams byte of 0 is dropped because beam output was still on when the datagram
       // arrived, even though the same datagram turns it off.
       EXPECT_EQ(p.settings.step_size, 2) << "120 beams while beam output was on";
       EXPECT_EQ(p.settings.data_output_type, 1);
       EXPECT_FALSE(p.settings.beam_output_mode);
       EXPECT_FALSE(p.menu.IsGreyed(760));
       EXPECT_FALSE(p.menu.IsGreyed(770));
     }},
    {"File mode ignores range, gain and record",
     RunMode::File,
     nullptr,
     {Only({{c::kControl, 1}, {c::kRangeIndex, 8}, {c::kGain, 12}, {c::kRecord, 1}, {c::kDisplayGain, 44}})},
     [](const Program& p) {
       EXPECT_NE(p.head.range_index, 8);
       EXPECT_NE(p.head.start_gain, 12);
       EXPECT_FALSE(p.recording.record.on);
       // This field does apply in File mode, which proves that the datagram was taken and the
       // others were left out on purpose.
       EXPECT_EQ(p.settings.display_gain, 44);
     }},
    {"Head mode range and gain",
     RunMode::Head,
     nullptr,
     {Only({{c::kControl, 1}, {c::kRangeIndex, 8}, {c::kGain, 12}})},
     [](const Program& p) {
       EXPECT_EQ(p.head.range_index, 8);
       EXPECT_EQ(p.head.start_gain, 12);
     }},
    {"sound velocity 15000 set, 13999 ignored",
     RunMode::File,
     [](Program& p) { p.settings.sound_velocity = 1480.0f; },
     {Only({{c::kControl, 1}, {c::kSoundVelocity, 0x3A98}}),
      Only({{c::kControl, 1}, {c::kSoundVelocity, 0x36AF}})},
     [](const Program& p) { EXPECT_EQ(p.settings.sound_velocity, 1500.0f); }},
    {"control 3 after 1 stays active, then 2 ends it",
     RunMode::File,
     nullptr,
     {Only({{c::kControl, 1}, {c::kDisplayGain, 40}}), Only({{c::kControl, 3}, {c::kDisplayGain, 50}}),
      Only({{c::kControl, 2}, {c::kDisplayGain, 60}}), Only({{c::kControl, 2}, {c::kDisplayGain, 70}})},
     [](const Program& p) {
       // 50 came with control 3 while control was active. The first control 2 ends control without
       // applying its 60, and the second finds control inactive.
       EXPECT_EQ(p.settings.display_gain, 50);
       EXPECT_FALSE(p.external_control.active);
     }},
    {"starts inactive: control 2, then 0, do nothing",
     RunMode::File,
     nullptr,
     {Only({{c::kControl, 2}, {c::kDisplayGain, 40}}), Only({{c::kControl, 0}, {c::kDisplayGain, 41}})},
     [](const Program& p) { EXPECT_EQ(p.settings.display_gain, 20); }},
    {"a 65507-byte datagram applies, an empty one ends control",
     RunMode::File,
     nullptr,
     {Datagram({{c::kControl, 1}, {c::kDisplayGain, 40}}, 0xFF, 65507), Bytes{},
      Only({{c::kControl, 0}, {c::kDisplayGain, 42}})},
     [](const Program& p) {
       // 65507 bytes is the largest UDP payload on IPv4: 65535 less 20 for the IP header and 8 for
       // the UDP header. The 42 sent after the empty datagram must not be taken.
       EXPECT_EQ(p.settings.display_gain, 40);
       EXPECT_FALSE(p.external_control.active);
     }},
    {"averaging 4 shots, Xdcr Up, tilt -30, output Q9B",
     RunMode::File,
     nullptr,
     {Only({{c::kControl, 1},
            {c::kAveraging, 4},
            {c::kXdcr, 1},
            {c::kTilt, 150},
            {c::kOutputType, 1},
            {c::kThreshold, 90},
            {c::kMinRange, 100},
            {c::kDisplayMode, 4},
            {c::kUnits, 2}})},
     [](const Program& p) {
       const Settings& s = p.settings;
       EXPECT_TRUE(s.averaging_on);
       EXPECT_EQ(s.avg_filter_index, 4);
       EXPECT_EQ(p.head.xdcr, 1);
       // The byte carries the angle plus 180: 150 gives -30, and the valid bytes 150 to 210 give
       // -30 to 30.
       EXPECT_EQ(s.profile_tilt_angle, -30);
       EXPECT_EQ(s.data_output_type, 2);
       // The datagram leaves the beams field alone, so it is the output type that brings the step
       // size to 2.
       EXPECT_EQ(s.step_size, 2);
       EXPECT_TRUE(p.menu.IsGreyed(760));
       EXPECT_EQ(s.profile_threshold, 90);
       EXPECT_EQ(s.profile_min_range, 100.0f);
       EXPECT_EQ(s.display_mode, DisplayMode::BeamTest) << "File mode switches at once";
       EXPECT_EQ(s.units, Units::Yards);
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the name. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const Case& k, std::ostream* os) { *os << k.name; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class WorkedDatagrams : public ExternalControlTest, public testing::WithParamInterface<Case> {};

TEST_P(WorkedDatagrams, SetWhatTheyCarry) {
  const Case& k = GetParam();
  Start(k.mode);
  // Runs after Start(), so that start-up and the first played record cannot overwrite its values.
  if (k.before) k.before(*program_);
  for (const Bytes& d : k.datagrams) Send(d);
  k.check(*program_);
  EXPECT_EQ(test::SettingOutOfRange(*program_), "");
  EXPECT_EQ(test::ReadBytes(dir_.IniPath()), ini_before_) << "external control writes no settings";
}

INSTANTIATE_TEST_SUITE_P(ExternalControl, WorkedDatagrams, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, so blanks and punctuation are dropped. Two case
                           // names must still differ after that, or the suite is refused.
                           std::string name;
                           for (const char* ch = info.param.name; *ch; ++ch)
                             if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
                           return name;
                         });

TEST_F(ExternalControlTest, RepeatingADatagramChangesNothingAfterTheFirst) {
  Start(RunMode::Head);
  OtherValues(*program_);
  const Bytes d =
      Datagram({{c::kControl, 1}, {c::kDisplayGain, 60}, {c::kSoundVelocity, 15200}, {c::kTilt, 190}});
  Send(d);
  // Taken after the first datagram, so the comparison covers only what the second one changes.
  const Settings settings = program_->settings;
  const int rebuilt_for = program_->geometry.last_frequency_khz;
  program_->geometry.last_frequency_khz = 12345;  // a forced rebuild would reset this
  Send(d);
  EXPECT_TRUE(program_->settings == settings);
  EXPECT_EQ(program_->geometry.last_frequency_khz, 12345) << "the geometry was rebuilt again";
  // Puts the real key back, so that the geometry again states the frequency it was built for.
  program_->geometry.last_frequency_khz = rebuilt_for;
}

// A flood between two pings: each datagram's settings hold at once, the geometry waits for the
// next ping and is built once, for the last datagram's beams and range.
TEST_F(ExternalControlTest, AFloodOfBeamChangesIsBuiltOnceBeforeTheNextPing) {
  Start(RunMode::Head);
  // Builds the tables for the starting step size, so that the 480 beams below are a real starting
  // point and not an empty geometry.
  UpdateGeometry(*program_, program_->head.frequency_khz);
  ASSERT_EQ(program_->geometry.beam_count, 480);
  program_->signal.shot_average.k = 3;  // a rebuild clears the shot average
  // An odd count makes the last datagram, i = 20, ask for step size 1, which is 240 beams. Ending
  // on step size 0 would ask for the 480 already built, and the ping could not show a rebuild.
  for (int i = 0; i < 21; ++i) {
    const int beams = i % 2 == 0 ? 1 : 0;
    Send(Only({{c::kControl, 1}, {c::kBeams, beams}, {c::kRangeIndex, 6 + beams}}));
    ASSERT_EQ(program_->settings.step_size, beams) << "datagram " << i;
    ASSERT_EQ(program_->head.range_index, 6 + beams) << "datagram " << i;
    ASSERT_TRUE(program_->menu.IsChecked(kBeamsMenuFirst + beams)) << "datagram " << i;
  }
  EXPECT_EQ(program_->geometry.beam_count, 480) << "rebuilt before the ping";
  EXPECT_EQ(program_->signal.shot_average.k, 3) << "rebuilt before the ping";
  test::PutLivePing(*program_, 0, 0, CurrentLocalTime());
  PingPipeline(*program_, host_);
  EXPECT_TRUE(program_->protocol.ping_valid);
  EXPECT_EQ(program_->geometry.beam_count, 240);
  // The steering tables record the beam count they were built for, which shows that the rebuild
  // came before this ping was formed and not after it.
  EXPECT_EQ(program_->signal.steering.built_nbeams, 240) << "the ping was formed with the old tables";
  EXPECT_FALSE(program_->geometry.update_pending);
}

TEST_F(ExternalControlTest, InvalidFieldsAreIgnoredOneByOne) {
  Start(RunMode::Head);
  const Settings before = program_->settings;
  const SwitchSettings head = program_->head;
  // The first invalid value below and above each field's range; display gain valid in both.
  Send(Datagram({{c::kControl, 1},
                 {c::kRangeIndex, 1},
                 {c::kDisplayGain, 70},
                 {c::kSoundVelocity, 13999},
                 {c::kThreshold, 9},
                 {c::kTilt, 149}}));
  // Each named field but the display gain is one above its largest valid value. The range index,
  // for example, goes up to 10 and the averaging to 10.
  Send(Datagram({{c::kControl, 1},
                 {c::kRangeIndex, 11},
                 {c::kGain, 21},
                 {c::kDisplayGain, 71},
                 {c::kGainEqualization, 2},
                 {c::kSectorSize, 4},
                 {c::kBeamwidth, 4},
                 {c::kBeams, 3},
                 {c::kAveraging, 11},
                 {c::kPersistence, 601},
                 {c::kSoundVelocity, 16001},
                 {c::kDisplayMode, 5},
                 {c::kOutputType, 2},
                 {c::kDetection, 2},
                 {c::kMinRange, 101},
                 {c::kThreshold, 91},
                 {c::kXdcr, 2},
                 {c::kTilt, 211},
                 {c::kTiltSteering, 2},
                 {c::kUnits, 3},
                 {c::kRecord, 2}}));
  // Comparing the whole of Settings also catches a change to a field nobody thought of. Fields not
  // set here must already hold what the first datagram's zeros give, such as a persistence of 0.
  Settings expected = before;
  // 70 came with the first datagram and 71 with the second, so this value shows that invalid
  // neighbours did not stop the second from being applied.
  expected.display_gain = 71;
  // The first datagram's zeros are valid for these.
  expected.gain_equalization = false;
  expected.sector_size = 0;
  expected.processing_mode = 0;
  expected.step_size = 0;
  expected.averaging_on = false;
  expected.requested_display_mode = DisplayMode::Sector;
  expected.profile_point_detection = false;
  expected.tilt_steering = false;
  EXPECT_TRUE(program_->settings == expected);
  EXPECT_EQ(program_->head.range_index, head.range_index);
  // Set by the first datagram's zero; the 21 of the second is one above the limit and leaves it.
  EXPECT_EQ(program_->head.start_gain, 0);
  EXPECT_EQ(program_->settings.sound_velocity, before.sound_velocity);
  EXPECT_EQ(program_->settings.profile_threshold, before.profile_threshold);
  EXPECT_EQ(program_->settings.profile_tilt_angle, before.profile_tilt_angle);
  EXPECT_EQ(program_->settings.display_gain, 71);
  EXPECT_EQ(program_->settings.persistence, 0);
  EXPECT_EQ(test::SettingOutOfRange(*program_), "");
}

TEST_F(ExternalControlTest, DatagramsFromAnotherAddressChangeNothing) {
  Start(RunMode::File);
  const Settings before = program_->settings;
  const Bytes d = Datagram({{c::kControl, 1}, {c::kDisplayGain, 44}, {c::kSoundVelocity, 15500}});
  // Send() also checks that the main window took the datagram off the socket, so it was read and
  // then ignored, not lost on the way.
  Send(d, &stranger_);
  EXPECT_TRUE(program_->settings == before);
  EXPECT_FALSE(program_->external_control.active);
  EXPECT_FALSE(program_->external_control.indicator_shown);
  // The same bytes from the controller do apply, so the sender alone made the difference.
  Send(d);
  EXPECT_EQ(program_->settings.display_gain, 44);
  // Sound velocity travels in tenths: 15500 is 1550.0.
  EXPECT_EQ(program_->settings.sound_velocity, 1550.0f);
}

TEST_F(ExternalControlTest, RecordStartsOnceWithADateTimeNameAndStops) {
  Start(RunMode::Head);
  // Switched off first, so that the checks below show the datagram turning it on.
  program_->settings.auto_filename = false;
  Send(Only({{c::kControl, 1}, {c::kRecord, 1}}));
  ASSERT_TRUE(program_->recording.record.on);
  EXPECT_TRUE(program_->settings.auto_filename);
  EXPECT_EQ(program_->settings.auto_filename_type, 1);
  EXPECT_TRUE(program_->menu.IsChecked(kMenuAutoFilenames));
  EXPECT_TRUE(program_->menu.IsChecked(kMenuAutoFilenameTypeFirst + 1));
  EXPECT_FALSE(program_->menu.IsChecked(kMenuAutoFilenameTypeFirst));
  const std::string name = program_->recording.record.name;
  // The name holds the current time, so only its length can be compared with a sample of the same
  // form.
  EXPECT_EQ(std::filesystem::path(name).filename().string().size(),
            std::string("26dec2026-153012.q91").size())
      << name;
  EXPECT_TRUE(std::filesystem::exists(name));
  // Stopped from the menu: a repeated 1 starts nothing, as the field did not change.
  StopRecording(*program_, host_);
  Send(Only({{c::kControl, 1}, {c::kRecord, 1}}));
  EXPECT_FALSE(program_->recording.record.on);
  // Started by hand, while the last record field received is still 1. The 0 that follows is
  // therefore a change and stops the recording.
  StartRecording(*program_, host_);
  Send(Only({{c::kControl, 1}, {c::kRecord, 0}}));
  EXPECT_FALSE(program_->recording.record.on);
}

TEST_F(ExternalControlTest, IndicatorShowsAndClearsAtTheTenthPing) {
  Start(RunMode::File);
  EXPECT_FALSE(IndicatorShown());
  Send(Only({{c::kControl, 1}, {c::kDisplayGain, 30}}));
  EXPECT_TRUE(IndicatorShown());
  // Nine pings, one short of the limit.
  Step(9);
  EXPECT_TRUE(IndicatorShown());
  // A datagram shows it again and restarts the count.
  Send(Only({{c::kControl, 1}}));
  // Eighteen pings since the first datagram, but only nine since the second. Without the restart
  // the indicator would have gone at the tenth.
  Step(9);
  EXPECT_TRUE(IndicatorShown());
  Step();
  EXPECT_TRUE(IndicatorCleared());
  EXPECT_FALSE(program_->external_control.indicator_shown);
}

// Random datagrams of 0..300 bytes as ReceiveControl leaves them in the buffer, in each run
// mode: no setting leaves its valid range. One in eight holds bytes near the valid values, so
// that many fields apply; the rest are uniformly random. ORVOLT_CONTROL_FUZZ_COUNT (datagrams per
// mode, default 300) and ORVOLT_CONTROL_FUZZ_SEED make the long run.
TEST_F(ExternalControlTest, RandomDatagramsKeepEverySettingValid) {
  long count = 300;
  uint64_t seed = 1;
  // Text that is not a number reads as 0, and a count of 0 runs no datagrams.
  if (const char* n = std::getenv("ORVOLT_CONTROL_FUZZ_COUNT")) count = std::atol(n);
  if (const char* n = std::getenv("ORVOLT_CONTROL_FUZZ_SEED")) seed = std::strtoull(n, nullptr, 10);
  for (RunMode mode : {RunMode::Head, RunMode::File}) {
    program_->settings.run_mode = mode;
    // Each seed gives two streams, 2 x seed for Head and one more for File, so no two pairs of
    // seed and mode share one. The same seed and count repeat a failure.
    std::mt19937_64 random(seed * 2 + (mode == RunMode::Head ? 0 : 1));
    std::uniform_int_distribution<int> length(0, 300), byte(0, 255), pick(0, 7);
    ControlReceiveBuffer& buffer = program_->network_output.receive;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
      const int n = std::min(length(random), kControlBufferSize);
      const bool near_valid = pick(random) == 0;
      // Clears what the previous datagram left, so that fields past the end of a short one read as
      // zero.
      buffer.bytes.fill(0);
      for (int k = 0; k < n; ++k)
        buffer.bytes[size_t(k)] = uint8_t(near_valid ? byte(random) % 12 : byte(random));
      // 148 to 212: the valid 150 to 210 and two values on either side.
      if (near_valid && n > c::kTilt) buffer.bytes[c::kTilt] = uint8_t(148 + byte(random) % 65);
      if (near_valid && n > c::kSoundVelocity + 1) {
        // 13990 to 16030 in steps of 8, which passes both ends of the valid 14000 to 16000.
        const int v = 13990 + byte(random) * 8;
        buffer.bytes[c::kSoundVelocity] = uint8_t(v >> 8);
        buffer.bytes[c::kSoundVelocity + 1] = uint8_t(v);
      }
      // Called directly on the buffer, without the socket, so a long run is not held up by the
      // network. The program is not reset between datagrams, so settings also meet in combinations
      // that no single datagram sets.
      ApplyControl(*program_, host_);
      // Pings fall between the datagrams, so the indicator's count also moves during the run.
      if (i % 7 == 0) CountExternalControlPing(*program_, host_);
      // A recording it started is closed and removed at once: the run leaves no files behind.
      if (IsRecording(program_->recording)) {
        // The name is copied before the recording is stopped, because the file has to be removed
        // afterwards.
        const std::string name = program_->recording.record.name;
        StopRecording(*program_, host_);
        std::filesystem::remove(name);
      }
      const std::string bad = test::SettingOutOfRange(*program_);
      // Stops at the first bad setting, while the datagram just applied is still the one that
      // caused it.
      ASSERT_EQ(bad, "") << "datagram " << i << " in " << (mode == RunMode::Head ? "Head" : "File")
                         << " mode";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%ld datagrams in %.1f s (%s mode, seed %llu)\n", count, seconds,
                mode == RunMode::Head ? "Head" : "File", static_cast<unsigned long long>(seed));
  }
}

}  // namespace
}  // namespace orvolt
