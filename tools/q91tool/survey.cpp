/*
 * Plays a recorded file through a complete program on a headless host and turns the detected
 * profile points into angles, ranges, across distances and depths. PlaySurvey prepares the program
 * once with StartProgram, then takes each walked record through head fields, ping buffer and
 * pipeline in that order. PingPoints reads the results the pipeline leaves in the program, so it
 * has to run before the next record is played. FirstPosition and ProjectionOption need no program:
 * one looks only at record heads, the other turns option text into a projection.
 */
#include "survey.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "acquisition/ping_pipeline.h"
#include "beamforming/beam_formation.h"
#include "beamforming/output_records.h"
#include "datafiles/playback.h"
#include "imaging/color_tables.h"
#include "imaging/display_image.h"
#include "imaging/profile_display.h"
#include "platform/headless_host.h"
#include "program.h"
#include "q91tool.h"
#include "ui/settings_file.h"
#include "ui/window_table.h"

namespace q91tool {

namespace {

std::string Text(const char* bytes, size_t length) {
  // strnlen stops at the first NUL or at the field's full width, so a text that fills its array
  // needs no terminator.
  std::string text(bytes, strnlen(bytes, length));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  return text;
}

// "dd-MMM-yyyy" "hh:mm:ss" ".hh" as "yyyy-mm-ddThh:mm:ss.hh".
std::string IsoTime(const orvolt::OutputHeader& h) {
  static constexpr const char* kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int day = 0, year = 0;
  char month[4] = {};
  std::sscanf(h.date.data(), "%d-%3[A-Za-z]-%d", &day, month, &year);
  // Stays 0 when the month text matches no name, and is then printed as month 00; "mar" matches
  // index 2 and gives 03.
  int m = 0;
  for (int i = 0; i < 12; ++i)
    if (strncasecmp(month, kMonths[i], 3) == 0) m = i + 1;
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%.8s%.3s", year, m, day, h.time.data(), h.hundredths.data());
  return out;
}

// The program as start-up leaves it for a file played with the settings of Orvolt.INI, as a
// batch run: no socket is opened, nothing is sent and the display is not painted.
void StartProgram(orvolt::Program& program, orvolt::HeadlessHost& host) {
  using namespace orvolt;
  for (const WindowTableEntry& w : WindowTable()) host.CreateWindow(w.id, w.definition);
  program.run.batch = true;
  program.run.display_unseen = true;  // the points are all that is wanted of each ping
  LocateSettingsFile(program);
  LoadDefaults(program);
  LoadSettings(program);
  q91tool::PlayFileOffline(program.settings);
  InitDisplay(program);
  ComputeApexShift(program);
  SelectColorTable(program, host);
  RedrawDisplay(program);
}

// The points of the ping just played. The angles are the output record's: beam 0 at the negative
// end of the sector (port), half a beam step in, with the tilt.
void PingPoints(orvolt::Program& program, const orvolt::OutputHeader& h, std::vector<SurveyPoint>& points) {
  static constexpr double kHalfStep[3] = {0.125, 0.25, 0.5};
  // With a 120 degree sector, step_size 0, 480 beams and no tilt, beam 0 lies at -60 + 0.125 =
  // -59.875 degrees, the step is 0.25 and beam 479 lies at +59.875.
  const double a0 = -double(h.sector_deg) / 2 + kHalfStep[std::clamp(h.step_size, 0, 2)] + h.profile_tilt_deg;
  const double step = double(h.sector_deg) / std::max(h.nbeams, 1);
  const double metres_per_sample = double(h.displayed_range_m) / std::max(h.nsamp, 1);
  const bool intensities = program.settings.profile_point_intensity_output;
  points.clear();
  for (int k = 0; k < h.nbeams; ++k) {
    // A beam without a positive range gets no point, so the vector can be shorter than nbeams and
    // q.beam, not the index, tells which beam a point belongs to.
    const int r = program.signal.points.range[size_t(k)];
    if (r <= 0) continue;
    SurveyPoint q;
    q.beam = k;
    q.angle = a0 + k * step;
    // Sample 200 at scale 1, with 50 m shown over 500 samples and no offset, is 20 m; at 30
    // degrees that gives 10 m across and 17.3 m depth.
    q.range = double(r) * double(program.protocol.range_scale) * metres_per_sample + h.range_offset_m;
    const double a = q.angle * (M_PI / 180.0);
    q.across = q.range * std::sin(a);
    q.depth = q.range * std::cos(a);
    if (intensities) q.intensity = program.signal.points.intensity[size_t(k)];
    points.push_back(q);
  }
}

}  // namespace

orvolt::georef::PingPose SurveyPing::Pose() const {
  orvolt::georef::PingPose pose;
  // Without a fix the pose keeps its default position, so callers must test the ping's position
  // before using the pose as a place.
  if (position) pose.position = *position;
  pose.heading_deg = orvolt::georef::SwathHeading(heading_present, heading, course);
  pose.sonar_depth_m = sonar_depth;
  return pose;
}

bool PlaySurvey(const std::string& path, int threads, const std::function<void(const SurveyPing&)>& visit,
                SurveyProgress* progress) {
  if (!orvolt::FileSource().Open(path)) return false;
  auto program = orvolt::MakeProgram();
  orvolt::HeadlessHost host;
  StartProgram(*program, host);
  if (threads > 0) orvolt::SetBeamformerThreads(*program, threads);
  if (progress != nullptr) {
    long total = 0;
    // A first walk only counts. It includes records that are skipped later, as played does, so the
    // two counters can meet at the end.
    WalkRecords(path, [&](const WalkedRecord&) { return ++total, true; });
    progress->total.store(total);
  }
  // One object is refilled for every ping, which reuses the points storage; a visitor that wants
  // to keep a ping must copy it.
  SurveyPing ping;
  WalkRecords(path, [&](const WalkedRecord& w) {
    if (progress != nullptr) progress->played.fetch_add(1, std::memory_order_relaxed);
    if (w.ping_problem != nullptr) return true;
    orvolt::ApplyHeadFields(*program, host, w.record->head);
    orvolt::TakeRecordPingBuffer(*program, w.record->head, w.record->Record());
    orvolt::PingPipeline(*program, host);
    if (!program->protocol.ping_valid || !program->settings.profile_point_detection) return true;
    const orvolt::OutputHeader h = orvolt::CurrentOutputHeader(*program);
    ping.time = IsoTime(h);
    ping.ping = h.ping_counter;
    ping.latitude = Text(h.latitude.data(), h.latitude.size());
    ping.longitude = Text(h.longitude.data(), h.longitude.size());
    ping.position.reset();
    if (program->file.navigation_present)
      ping.position = orvolt::georef::PositionOfTexts(h.latitude, h.longitude);
    ping.speed = double(h.speed_knots);
    ping.course = double(h.course_deg);
    ping.heading_present = w.record->head.heading_present;
    ping.heading = double(program->file.heading_deg);
    ping.sonar_depth = double(program->file.sonar_depth);
    PingPoints(*program, h, ping.points);
    visit(ping);
    return true;
  });
  return true;
}

std::optional<orvolt::georef::GeoPosition> FirstPosition(const std::string& path) {
  std::optional<orvolt::georef::GeoPosition> first;
  WalkRecords(path, [&](const WalkedRecord& w) {
    const orvolt::RecordHead& head = w.record->head;
    // A latitude text that does not parse leaves first empty, so the walk goes on to the next
    // record and stops at the first usable fix.
    if (head.latitude[0] != 0) first = orvolt::georef::PositionOfTexts(head.latitude, head.longitude);
    return !first;
  });
  return first;
}

bool ProjectionOption(const std::string& text, std::unique_ptr<orvolt::georef::Projection>& out,
                      std::string& error) {
  const int epsg = orvolt::georef::ParseEpsg(text);
  if (epsg == 0) {
    error = "--crs wants EPSG:NNNN, not '" + text + "'";
    return false;
  }
  out = orvolt::georef::Projection::Create(epsg, error);
  return out != nullptr;
}

}  // namespace q91tool
