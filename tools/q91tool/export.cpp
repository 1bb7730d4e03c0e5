// q91tool export: plays .Q91 files through the program's own pipeline and writes the profile
// points of every valid ping, georeferenced, as CSV (one row per point), JSON Lines (one object
// per ping), a GeoPackage or GeoJSON (points and track layers), with the ping's time, counter
// and navigation.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "georef/vector_layers.h"
#include "manifest.h"
#include "platform/program_options.h"
#include "q91tool.h"
#include "survey.h"

namespace q91tool {

namespace {

using orvolt::georef::GroundPoint;
using orvolt::georef::PingFrame;
using orvolt::georef::Projection;

constexpr const char* kUsage =
    "usage: q91tool export FILE.Q91... --format csv|json|gpkg|geojson [--crs EPSG:NNNN] [-o OUT]\n"
    "                      [--manifest FILE [--skip-done]]\n"
    "  Plays each file once through the program's own pipeline and writes, per valid ping, its\n"
    "  time, ping counter, position, speed and course, and per beam with a profile point: beam\n"
    "  index, angle (degrees), range (m, range scale applied), across-track distance (m, to\n"
    "  starboard) and depth below the sonar (m, tilt applied), the intensity when intensity\n"
    "  output is on, and the point georeferenced: easting and northing in the CRS, latitude and\n"
    "  longitude on WGS 84 and the depth below the surface (depth plus the sonar depth). The\n"
    "  across-track axis follows the recorded heading, or the course where a record has none.\n"
    "  CSV has one row per point after a header line; json writes one object per ping (JSON\n"
    "  Lines); gpkg writes a GeoPackage with a PointZ layer \"points\" and a LineString layer\n"
    "  \"track\" (one leg per pair of consecutive pings); geojson writes the points to OUT and the\n"
    "  track to OUT with .track before its extension. A ping without a position of its own keeps\n"
    "  its rows in CSV and JSON with the georeferenced fields empty, and is left out of gpkg,\n"
    "  geojson; such pings are counted. Without -o each file's points go beside it (FILE.csv,\n"
    "  FILE.jsonl, FILE.gpkg, FILE.geojson); with -o all go to OUT. Settings come from Orvolt.INI\n"
    "  in the current directory (defaults without one); nothing is sent.\n"
    "  --crs EPSG:NNNN  the projected CRS (default: the UTM zone of the first position, printed)\n"
    "  --manifest FILE  append one JSON line per input as it finishes (see q91tool convert)\n"
    "  --skip-done      skip an input whose output still matches its manifest line (not with -o)\n"
    "  --strict         exit 1 also when a file had damage after its valid records\n"
    "  A file that cannot be played (missing, unreadable, a directory, empty, no valid record)\n"
    "  is named with the reason on standard error, gets no output and makes the exit 1;\n"
    "  damage after valid records is named and skipped. Usage errors exit 2.\n";

constexpr const char* kCsvHeader =
    "time,ping,latitude,longitude,latitude_deg,longitude_deg,speed_kn,course_deg,beam,angle_deg,range_m,"
    "across_m,depth_m,intensity,easting,northing,point_latitude,point_longitude,depth_below_surface_m\n";

enum class Format { Csv, Json, GeoPackage, GeoJson };

int Fail(const std::string& message) {
  std::fprintf(stderr, "q91tool export: %s\n", message.c_str());
  return 1;
}

// Fixed decimals, as "%.*f" writes them, but several times faster: export writes millions.
std::string Number(double v, int decimals) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  if (end.ec != std::errc()) return "nan";
  return std::string(text, end.ptr);
}

std::string Optional(const std::optional<double>& v, const char* none) {
  return v ? Number(*v, 7) : std::string(none);
}

std::optional<double> Degrees(const std::string& text) { return orvolt::georef::PositionTextDegrees(text); }

// The five georeferenced values of a point, or all `none` for a ping without position.
struct GeoFields {
  std::string easting, northing, latitude, longitude, depth;
};

GeoFields Fields(const std::optional<PingFrame>& frame, const SurveyPoint& q, const char* none) {
  if (!frame) return {none, none, none, none, none};
  const GroundPoint g = frame->At(q.across, q.depth);
  return {Number(g.projected.easting, 3), Number(g.projected.northing, 3), Number(g.position.latitude_deg, 8),
          Number(g.position.longitude_deg, 8), Number(g.depth_below_surface_m, 3)};
}

void WriteCsv(FILE* out, const SurveyPing& p, const std::optional<PingFrame>& frame) {
  const std::string lat = Optional(Degrees(p.latitude), ""), lon = Optional(Degrees(p.longitude), "");
  for (const SurveyPoint& q : p.points) {
    const GeoFields g = Fields(frame, q, "");
    std::fprintf(out, "%s,%u,%s,%s,%s,%s,%s,%s,%d,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s\n", p.time.c_str(), p.ping,
                 p.latitude.c_str(), p.longitude.c_str(), lat.c_str(), lon.c_str(),
                 Number(p.speed, 1).c_str(), Number(p.course, 1).c_str(), q.beam, Number(q.angle, 3).c_str(),
                 Number(q.range, 3).c_str(), Number(q.across, 3).c_str(), Number(q.depth, 3).c_str(),
                 q.intensity < 0 ? "" : std::to_string(q.intensity).c_str(), g.easting.c_str(),
                 g.northing.c_str(), g.latitude.c_str(), g.longitude.c_str(), g.depth.c_str());
  }
}

void WriteJson(FILE* out, const SurveyPing& p, const std::optional<PingFrame>& frame) {
  std::fprintf(out,
               "{\"time\":\"%s\",\"ping\":%u,\"latitude\":\"%s\",\"longitude\":\"%s\",\"latitude_deg\":%s,"
               "\"longitude_deg\":%s,\"speed_kn\":%s,\"course_deg\":%s,\"points\":[",
               p.time.c_str(), p.ping, p.latitude.c_str(), p.longitude.c_str(),
               Optional(Degrees(p.latitude), "null").c_str(), Optional(Degrees(p.longitude), "null").c_str(),
               Number(p.speed, 1).c_str(), Number(p.course, 1).c_str());
  for (size_t i = 0; i < p.points.size(); ++i) {
    const SurveyPoint& q = p.points[i];
    std::fprintf(out, "%s{\"beam\":%d,\"angle_deg\":%s,\"range_m\":%s,\"across_m\":%s,\"depth_m\":%s",
                 i ? "," : "", q.beam, Number(q.angle, 3).c_str(), Number(q.range, 3).c_str(),
                 Number(q.across, 3).c_str(), Number(q.depth, 3).c_str());
    if (q.intensity >= 0) std::fprintf(out, ",\"intensity\":%d", q.intensity);
    const GeoFields g = Fields(frame, q, "null");
    std::fprintf(out,
                 ",\"easting\":%s,\"northing\":%s,\"point_latitude\":%s,\"point_longitude\":%s,"
                 "\"depth_below_surface_m\":%s}",
                 g.easting.c_str(), g.northing.c_str(), g.latitude.c_str(), g.longitude.c_str(),
                 g.depth.c_str());
  }
  std::fputs("]}\n", out);
}

// One output: a text file or the vector layers, and the CRS it is written in (chosen from the
// first position it sees unless --crs gave one).
class Output {
 public:
  Output(Format format, std::string name, const std::string& crs)
      : format_(format), name_(std::move(name)), crs_(crs) {}

  bool Open(std::string& error) {
    if (!crs_.empty() && !ProjectionOption(crs_, projection_, error)) return false;
    if (format_ == Format::Csv || format_ == Format::Json) {
      text_ = std::fopen(name_.c_str(), "w");
      if (text_ == nullptr) {
        error = "cannot write " + name_ + ": " + orvolt::SystemReason(errno);
        return false;
      }
      if (format_ == Format::Csv) std::fputs(kCsvHeader, text_);
    }
    return true;
  }

  void StartFile() {
    if (layers_) layers_->StartRun();
  }

  bool Ping(const SurveyPing& p, std::string& error) {
    std::optional<PingFrame> frame;
    if (p.position) {
      if (!projection_ && !ChooseProjection(*p.position, error)) return false;
      if (IsVector() && !layers_ && !OpenLayers(error)) return false;
      frame.emplace(*projection_, p.Pose());
    } else {
      ++unpositioned_pings_;
      unpositioned_points_ += long(p.points.size());
    }
    switch (format_) {
      case Format::Csv: WriteCsv(text_, p, frame); return true;
      case Format::Json: WriteJson(text_, p, frame); return true;
      default: break;
    }
    if (!frame) return true;
    bool ok = layers_->AddFix({frame->Origin(), p.time, long(p.ping), p.speed, p.course});
    for (const SurveyPoint& q : p.points) {
      const GroundPoint g = frame->At(q.across, q.depth);
      ok = layers_->AddPoint({g.projected, g.depth_below_surface_m, p.time, long(p.ping), q.beam, q.angle,
                              q.range, q.intensity}) &&
           ok;
    }
    if (!ok) error = "cannot write " + name_;
    return ok;
  }

  // Ends the output; the counts of pings left without position go to stderr.
  bool Close(std::string& error) {
    if (unpositioned_pings_ > 0)
      std::fprintf(stderr,
                   "q91tool export: %s: %ld pings without position, their %ld points not georeferenced\n",
                   name_.c_str(), unpositioned_pings_, unpositioned_points_);
    bool ok = true;
    if (text_ != nullptr) {
      ok = std::fclose(text_) == 0;
      text_ = nullptr;
      if (!ok) error = "cannot write " + name_;
    }
    if (layers_) {
      ok = layers_->Close(error) && ok;
      layers_.reset();
    } else if (IsVector() && ok) {
      error = "no ping with a position: nothing to georeference";
      ok = false;
    }
    return ok;
  }

  bool Flush() { return text_ == nullptr || std::fflush(text_) == 0; }

 private:
  bool IsVector() const { return format_ == Format::GeoPackage || format_ == Format::GeoJson; }

  bool ChooseProjection(const orvolt::georef::GeoPosition& first, std::string& error) {
    projection_ = Projection::Create(orvolt::georef::UtmZoneEpsg(first), error);
    if (!projection_) return false;
    std::printf("%s: %s, the UTM zone of the first position\n", name_.c_str(),
                projection_->Describe().c_str());
    return true;
  }

  bool OpenLayers(std::string& error) {
    const auto kind = format_ == Format::GeoPackage ? orvolt::georef::VectorFormat::GeoPackage
                                                    : orvolt::georef::VectorFormat::GeoJson;
    layers_ = orvolt::georef::VectorLayers::Create(kind, name_, projection_->Epsg(), error);
    return layers_ != nullptr;
  }

  Format format_;
  std::string name_;
  std::string crs_;
  FILE* text_ = nullptr;
  std::unique_ptr<Projection> projection_;
  std::unique_ptr<orvolt::georef::VectorLayers> layers_;
  long unpositioned_pings_ = 0, unpositioned_points_ = 0;
};

std::string OwnName(const std::string& path, Format format) {
  static constexpr const char* kExtension[] = {".csv", ".jsonl", ".gpkg", ".geojson"};
  std::string name = path;
  if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
  return name + kExtension[int(format)];
}

}  // namespace

int Export(int argc, char** argv) {
  const Args args(argc, argv, {"help", "skip-done", "strict"});
  if (args.Has("help")) return Usage(kUsage, 0);
  if (const std::string problem =
          args.UsageProblem({"format", "o", "crs", "manifest", "skip-done", "strict", "help"});
      !problem.empty())
    return UsageError("export", problem);
  const std::string manifest = args.Get("manifest").value_or("");
  const bool skip_done = args.Has("skip-done");
  if (skip_done && manifest.empty()) return UsageError("export", "--skip-done needs --manifest");
  if (skip_done && args.Has("o")) return UsageError("export", "--skip-done does not go with -o");
  if (!args.Has("format")) return UsageError("export", "--format csv, json, gpkg or geojson is needed");
  const std::string format_name = args.Get("format").value_or("");
  Format format;
  if (format_name == "csv")
    format = Format::Csv;
  else if (format_name == "json")
    format = Format::Json;
  else if (format_name == "gpkg")
    format = Format::GeoPackage;
  else if (format_name == "geojson")
    format = Format::GeoJson;
  else
    return UsageError("export", "bad --format '" + format_name + "' (csv, json, gpkg or geojson)");
  if (args.Positional().empty()) return UsageError("export", "no FILE.Q91 given");
  const std::string crs = args.Get("crs").value_or("");
  if (!crs.empty()) {
    std::unique_ptr<Projection> check;
    std::string error;
    if (!ProjectionOption(crs, check, error)) return UsageError("export", error);
  }
  const bool strict = args.Has("strict");
  const std::optional<std::string> single = args.Get("o");

  const bool progress = isatty(STDERR_FILENO) != 0;
  // The single output is made with the first input that can be played, so that a run whose
  // inputs are all refused writes nothing.
  std::unique_ptr<Output> out;
  int failures = 0;
  const size_t files = args.Positional().size();
  for (size_t f = 0; f < files; ++f) {
    const std::string& path = args.Positional()[f];
    const std::string own_name = single ? std::string() : OwnName(path, format);
    const std::string output_name = single ? *single : own_name;
    auto finish = [&](bool ok, const std::string& problem) {
      if (!ok) {
        std::fprintf(stderr, "q91tool export: %s: %s\n", path.c_str(), problem.c_str());
        ++failures;
      }
      if (!manifest.empty() && !AppendManifest(manifest, FinishedEntry(path, output_name, ok, problem)))
        std::fprintf(stderr, "q91tool export: cannot append to %s\n", manifest.c_str());
    };
    if (skip_done && AlreadyDone(manifest, path, own_name)) {
      ManifestEntry entry = FinishedEntry(path, own_name, true, "done before");
      entry.status = "skipped";
      AppendManifest(manifest, entry);
      continue;
    }
    bool damaged = false;
    if (const std::string problem = CheckInput("export", path, &damaged); !problem.empty()) {
      ++failures;  // named already
      if (!manifest.empty()) AppendManifest(manifest, FinishedEntry(path, "", false, problem));
      continue;
    }
    if (damaged && strict) ++failures;
    std::string error;
    if (!out) {
      out = std::make_unique<Output>(format, output_name, crs);
      if (!out->Open(error)) {
        out.reset();
        finish(false, error);
        if (single) break;
        continue;
      }
    }
    out->StartFile();
    SurveyProgress played;
    bool ok = true;
    PlaySurvey(
        path, 0,
        [&](const SurveyPing& p) {
          if (progress)
            std::fprintf(stderr, "\r%zu/%zu %s: %ld/%ld records", f + 1, files, path.c_str(),
                         played.played.load(), played.total.load());
          if (ok) ok = out->Ping(p, error);
        },
        &played);
    if (progress) std::fputc('\n', stderr);
    if (single) {
      finish(ok && out->Flush(), ok ? "cannot write " + output_name : error);
    } else {
      const bool closed = out->Close(error);
      finish(ok && closed, error);
      out.reset();
    }
  }
  if (single && out) {
    std::string error;
    if (!out->Close(error)) return Fail(*single + ": " + error);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace q91tool
