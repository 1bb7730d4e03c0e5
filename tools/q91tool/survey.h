// Playing a .Q91 file through the program's own pipeline for its profile points, ping by ping,
// with what georeferencing needs of each ping. Shared by export and grid.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "georef/projection.h"

namespace q91tool {

struct SurveyPoint {
  int beam = 0;
  double angle = 0.0, range = 0.0;  // degrees, metres
  double across = 0.0;              // metres to starboard
  double depth = 0.0;               // metres below the sonar
  int intensity = -1;               // -1: intensity output off
};

struct SurveyPing {
  std::string time;  // "yyyy-mm-ddThh:mm:ss.hh"
  uint32_t ping = 0;
  std::string latitude, longitude;  // the texts as the output record carries them, trimmed
  // The record's own navigation; nullopt when it carries none (the output record then repeats
  // the last fix, which is not this ping's position).
  std::optional<orvolt::georef::GeoPosition> position;
  double speed = 0.0, course = 0.0;
  bool heading_present = false;
  double heading = 0.0;  // with the HeadingOffset setting
  double sonar_depth = 0.0;
  std::vector<SurveyPoint> points;

  orvolt::georef::PingPose Pose() const;
};

struct SurveyProgress {
  std::atomic<long> played{0};
  std::atomic<long> total{0};
};

// Plays the file once with the settings of Orvolt.INI (as a batch run: nothing is sent) and hands
// each valid ping with profile points switched on to visit. threads: signal-chain threads, 0 for
// the default. False when the file is not a readable .Q91 file.
bool PlaySurvey(const std::string& path, int threads, const std::function<void(const SurveyPing&)>& visit,
                SurveyProgress* progress = nullptr);

// The first position recorded in the file, read without playing it.
std::optional<orvolt::georef::GeoPosition> FirstPosition(const std::string& path);

// The projection for --crs TEXT (empty: none); error set and false when it does not make one.
bool ProjectionOption(const std::string& text, std::unique_ptr<orvolt::georef::Projection>& out,
                      std::string& error);

}  // namespace q91tool
