/*
 * Writes sounding points and the legs of the ship's track through GDAL, either as two layers of
 * one GeoPackage or as two GeoJSON files. Create opens the datasets and defines the fields, then
 * AddPoint and AddFix write features in any order. Both report through the shared State, which
 * groups GeoPackage writes into transactions and keeps the first error. Close has to come last: it
 * commits, flushes and tells whether everything was written.
 */
#include "georef/vector_layers.h"

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <cstring>

namespace orvolt::georef {

namespace {

// A GeoPackage commits every feature on its own without this; a transaction a few thousand
// features long makes writing as fast as building the features.
constexpr long kFeaturesPerTransaction = 20000;

}  // namespace

// Owns the GDAL handles. The layers belong to their datasets and are not freed separately.
struct VectorLayers::State {
  VectorFormat format = VectorFormat::GeoPackage;
  GDALDatasetH points_ds = nullptr;
  GDALDatasetH track_ds = nullptr;  // the same as points_ds for a GeoPackage
  OGRLayerH points = nullptr;
  OGRLayerH track = nullptr;
  OGRSpatialReferenceH srs = nullptr;
  OGRFeatureH point = nullptr;  // reused for every point: only its fields and coordinates change
  // Features since the last commit, points and legs together; it stays 0 for GeoJSON.
  long pending = 0;
  // Once set it stays set, so later calls to AddPoint, AddFix and Close return false too.
  bool failed = false;
  std::string error;

  // Also serves the early returns of Create. Close nulls the dataset handles, so they are not
  // closed again here, and the comparison keeps a GeoPackage's single dataset from being closed
  // twice.
  ~State() {
    if (point != nullptr) OGR_F_Destroy(point);
    if (track_ds != nullptr && track_ds != points_ds) GDALClose(track_ds);
    if (points_ds != nullptr) GDALClose(points_ds);
    if (srs != nullptr) OSRRelease(srs);
  }

  // Call it directly after the failing GDAL call, since it takes GDAL's last error message. Later
  // failures are dropped because they often only follow from the first.
  void Fail(const std::string& what) {
    if (failed) return;
    failed = true;
    const char* message = CPLGetLastErrorMsg();
    error = what + (message != nullptr && *message != 0 ? std::string(": ") + message : std::string());
  }

  // Called once for each feature handed to a layer. The 20000th commits and at once opens the next
  // transaction, so one is open whenever AddPoint, AddFix or Close runs. The result covers earlier
  // failures too.
  bool Count() {
    if (format != VectorFormat::GeoPackage || ++pending < kFeaturesPerTransaction) return !failed;
    if (GDALDatasetCommitTransaction(points_ds) != OGRERR_NONE) Fail("cannot commit features");
    GDALDatasetStartTransaction(points_ds, FALSE);
    pending = 0;
    return !failed;
  }
};

VectorLayers::VectorLayers(std::unique_ptr<State> state) : state_(std::move(state)) {}
VectorLayers::~VectorLayers() = default;

std::string VectorLayers::TrackPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a directory: "out/a.geojson" gives
  // "out/a.track.geojson", but "out.v2/a" gives "out.v2/a.track".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".track";
  return path.substr(0, dot) + ".track" + path.substr(dot);
}

namespace {

void AddField(OGRLayerH layer, const char* name, OGRFieldType type) {
  OGRFieldDefnH field = OGR_Fld_Create(name, type);
  // The layer takes its own copy of the definition, so this one is destroyed here.
  OGR_L_CreateField(layer, field, TRUE);
  OGR_Fld_Destroy(field);
}

GDALDatasetH CreateDataset(const char* driver_name, const std::string& path) {
  GDALDriverH driver = GDALGetDriverByName(driver_name);
  if (driver == nullptr) return nullptr;
  // Replaces an earlier file. The result is ignored because usually there is nothing to delete.
  VSIUnlink(path.c_str());
  // No size, no bands and an unknown data type make a dataset that holds only vector layers.
  return GDALCreate(driver, path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
}

}  // namespace

std::unique_ptr<VectorLayers> VectorLayers::Create(VectorFormat format, const std::string& path, int epsg,
                                                   std::string& error) {
  GDALAllRegister();
  // Clears messages left by earlier GDAL work, so that Fail cannot attach one of them to a later
  // error.
  CPLErrorReset();
  auto s = std::make_unique<State>();
  s->format = format;
  s->srs = OSRNewSpatialReference(nullptr);
  if (OSRImportFromEPSG(s->srs, epsg) != OGRERR_NONE) {
    error = "GDAL does not know EPSG:" + std::to_string(epsg);
    return nullptr;
  }
  // Coordinates are handed over as easting, northing even where the EPSG entry states northing
  // first.
  OSRSetAxisMappingStrategy(s->srs, OAMS_TRADITIONAL_GIS_ORDER);
  const char* driver = format == VectorFormat::GeoPackage ? "GPKG" : "GeoJSON";
  s->points_ds = CreateDataset(driver, path);
  if (s->points_ds == nullptr) {
    error = "cannot create " + path;
    return nullptr;
  }
  if (format == VectorFormat::GeoPackage) {
    s->track_ds = s->points_ds;
  } else {
    const std::string track_path = TrackPath(path);
    s->track_ds = CreateDataset(driver, track_path);
    if (s->track_ds == nullptr) {
      error = "cannot create " + track_path;
      return nullptr;
    }
  }
  // GeoJSON writes an old-style "crs" member for a CRS other than WGS 84 only outside RFC 7946.
  const char* layer_options[] = {"RFC7946=NO", "WRITE_NAME=NO", nullptr};
  char** options = format == VectorFormat::GeoJson ? const_cast<char**>(layer_options) : nullptr;
  s->points = GDALDatasetCreateLayer(s->points_ds, "points", s->srs, wkbPoint25D, options);
  s->track = GDALDatasetCreateLayer(s->track_ds, "track", s->srs, wkbLineString, options);
  if (s->points == nullptr || s->track == nullptr) {
    error = "cannot create the layers in " + path;
    return nullptr;
  }
  // The order of these calls fixes the field indices that AddPoint (0 to 6) and AddFix (0 to 3)
  // write by number; a field inserted in between shifts the ones after it.
  AddField(s->points, "time", OFTString);
  AddField(s->points, "ping", OFTInteger64);
  AddField(s->points, "beam", OFTInteger);
  AddField(s->points, "angle", OFTReal);
  AddField(s->points, "range", OFTReal);
  AddField(s->points, "depth", OFTReal);
  AddField(s->points, "intensity", OFTInteger);
  AddField(s->track, "time", OFTString);
  AddField(s->track, "ping", OFTInteger64);
  AddField(s->track, "speed", OFTReal);
  AddField(s->track, "course", OFTReal);
  if (format == VectorFormat::GeoPackage) GDALDatasetStartTransaction(s->points_ds, FALSE);
  return std::unique_ptr<VectorLayers>(new VectorLayers(std::move(s)));
}

bool VectorLayers::AddPoint(const PointFeature& p) {
  // A reference, so that the feature made on the first call stays in State for the next ones. The
  // feature owns its geometry from then on.
  OGRFeatureH& f = state_->point;
  if (f == nullptr) {
    f = OGR_F_Create(OGR_L_GetLayerDefn(state_->points));
    OGR_F_SetGeometryDirectly(f, OGR_G_CreateGeometry(wkbPoint25D));
  }
  // Writing a feature stores its new id in it. Without the reset the next point would carry the id
  // of the last one.
  OGR_F_SetFID(f, OGRNullFID);
  OGR_F_SetFieldString(f, 0, p.time.c_str());
  OGR_F_SetFieldInteger64(f, 1, p.ping);
  OGR_F_SetFieldInteger(f, 2, p.beam);
  OGR_F_SetFieldDouble(f, 3, p.angle_deg);
  OGR_F_SetFieldDouble(f, 4, p.range_m);
  OGR_F_SetFieldDouble(f, 5, p.depth_below_surface_m);
  // A negative intensity means there is none. The null must be set explicitly, or the reused
  // feature would keep the value of the point before.
  if (p.intensity >= 0)
    OGR_F_SetFieldInteger(f, 6, p.intensity);
  else
    OGR_F_SetFieldNull(f, 6);
  // Heights count upwards, so a depth of 23.5 m becomes z = -23.5 while the depth field stays
  // positive.
  OGR_G_SetPoint(OGR_F_GetGeometryRef(f), 0, p.at.easting, p.at.northing, -p.depth_below_surface_m);
  if (OGR_L_CreateFeature(state_->points, f) != OGRERR_NONE) state_->Fail("cannot write a point");
  return state_->Count();
}

bool VectorLayers::AddFix(const TrackFix& fix) {
  // Each leg joins the previous fix to this one and carries this one's time, ping, speed and
  // course. The first fix is only remembered, so n fixes give n - 1 legs.
  const bool joined = has_previous_;
  const ProjectedPoint from = previous_;
  previous_ = fix.at;
  has_previous_ = true;
  if (!joined) return !state_->failed;
  OGRFeatureH f = OGR_F_Create(OGR_L_GetLayerDefn(state_->track));
  OGR_F_SetFieldString(f, 0, fix.time.c_str());
  OGR_F_SetFieldInteger64(f, 1, fix.ping);
  OGR_F_SetFieldDouble(f, 2, fix.speed_kn);
  OGR_F_SetFieldDouble(f, 3, fix.course_deg);
  OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
  OGR_G_AddPoint_2D(g, from.easting, from.northing);
  OGR_G_AddPoint_2D(g, fix.at.easting, fix.at.northing);
  // The feature takes over the geometry, and destroying it below frees both.
  OGR_F_SetGeometryDirectly(f, g);
  if (OGR_L_CreateFeature(state_->track, f) != OGRERR_NONE) state_->Fail("cannot write a track leg");
  OGR_F_Destroy(f);
  return state_->Count();
}

// Commits the last, partly filled transaction before closing. No feature may be added afterwards,
// because the layers go with their datasets. A second call finds null handles and returns the same
// result.
bool VectorLayers::Close(std::string& error) {
  State& s = *state_;
  if (s.format == VectorFormat::GeoPackage && s.points_ds != nullptr &&
      GDALDatasetCommitTransaction(s.points_ds) != OGRERR_NONE)
    s.Fail("cannot commit features");
  // Closing writes what is still buffered; an error on the way shows only as the last error.
  CPLErrorReset();
  if (s.track_ds != nullptr && s.track_ds != s.points_ds) GDALClose(s.track_ds);
  s.track_ds = nullptr;
  if (s.points_ds != nullptr) GDALClose(s.points_ds);
  s.points_ds = nullptr;
  if (CPLGetLastErrorType() >= CE_Failure) s.Fail("cannot write the layers");
  error = s.error;
  return !s.failed;
}

}  // namespace orvolt::georef
