/*
 * Turns longitudes and latitudes into metres of a chosen coordinate system and back. The
 * constructor does all the setup: it opens a PROJ context, resolves the given text to a system,
 * rejects it unless its first two axes are in metres, and builds one transformation that the two
 * point methods run in opposite directions. The PROJ handles belong to the object and are freed
 * through one routine, both at destruction and when setup fails.
 */
#include "tfactor/prepare/projection.h"

#include <proj.h>

#include "tfactor/pipeline/console.h"
#include "toolkit/platform.h"

namespace tf {

namespace {

// The system's coordinate axes in metres (a bound system is looked at through its base).
bool metres(PJ_CONTEXT* ctx, PJ* crs) {
  PJ* base = proj_get_type(crs) == PJ_TYPE_BOUND_CRS ? proj_get_source_crs(ctx, crs) : nullptr;
  PJ* cs = proj_crs_get_coordinate_system(ctx, base ? base : crs);
  bool ok = cs && proj_cs_get_axis_count(ctx, cs) >= 2;
  for (int i = 0; ok && i < 2; ++i) {
    double factor = 0;
    ok = proj_cs_get_axis_info(ctx, cs, i, nullptr, nullptr, nullptr, &factor, nullptr, nullptr,
                               nullptr) &&
         factor == 1.0;
  }
  if (cs) proj_destroy(cs);
  if (base) proj_destroy(base);
  return ok;
}

// Geographic systems pass here although their axes are in degrees; metres() turns them down
// afterwards, with a message that fits better. Operations, ellipsoids and the like give false.
bool is_crs(PJ* p) {
  switch (proj_get_type(p)) {
    case PJ_TYPE_PROJECTED_CRS:
    case PJ_TYPE_BOUND_CRS:
    case PJ_TYPE_COMPOUND_CRS:
    case PJ_TYPE_ENGINEERING_CRS:
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
    case PJ_TYPE_OTHER_CRS:
      return true;
    default:
      return false;
  }
}

}  // namespace

Projection::Projection(const std::string& crs) {
  ctx_ = proj_context_create();
  proj_log_level(ctx_, PJ_LOG_NONE);
  proj_context_set_enable_network(ctx_, 0);
  // PROJ's database beside the program when it is there (the release archives ship it so,
  // the one of the PROJ linked in), else where PROJ looks for it itself.
  const std::filesystem::path here = tk::exefolder();
  std::error_code ec;
  if (!here.empty() && std::filesystem::is_regular_file(here / "proj.db", ec)) {
    const std::string dir = tk::utf8(here);
    const char* paths[] = {dir.c_str()};
    proj_context_set_search_paths(ctx_, 1, paths);
  }
  // A constructor that throws gets no destructor call, so the handles opened so far are released
  // here first.
  auto fail = [&](const std::string& why) {
    release();
    throw UsageError("--crs: " + why);
  };
  crs_ = proj_create(ctx_, crs.c_str());
  // A bare PROJ string ("+proj=utm +zone=32") describes an operation; as a system it needs
  // +type=crs.
  if (crs_ && !is_crs(crs_) && crs.starts_with("+") && crs.find("+type=crs") == crs.npos) {
    proj_destroy(crs_);
    crs_ = proj_create(ctx_, (crs + " +type=crs").c_str());
  }
  if (!crs_ || !is_crs(crs_)) fail("PROJ does not know the coordinate system \"" + crs + "\"");
  if (!metres(ctx_, crs_)) fail(crs + " is not a projected system in metres");
  name_ = proj_get_name(crs_) ? proj_get_name(crs_) : "";
  const char* auth = proj_get_id_auth_name(crs_, 0);
  const char* code = proj_get_id_code(crs_, 0);
  if (auth && code) id_ = std::string(auth) + ":" + code;
  const char* area = nullptr;
  // PROJ reports bounds it does not know as -1000, so such an area counts as none.
  area_ =
      proj_get_area_of_use(ctx_, crs_, &west_, &south_, &east_, &north_, &area) && west_ > -1000;
  PJ* wgs84 = proj_create(ctx_, "EPSG:4326");
  PJ* op = wgs84 ? proj_create_crs_to_crs_from_pj(ctx_, wgs84, crs_, nullptr, nullptr) : nullptr;
  if (wgs84) proj_destroy(wgs84);
  if (op) {
    // EPSG:4326 has latitude first by definition; normalizing puts longitude, or easting, first,
    // as forward() and inverse() expect.
    op_ = proj_normalize_for_visualization(ctx_, op);
    proj_destroy(op);
  }
  if (!op_) fail("PROJ finds no transformation from WGS 84 to " + crs);
}

Projection::~Projection() { release(); }

// The context goes last because the other two were created in it.
void Projection::release() {
  if (op_) proj_destroy(op_);
  if (crs_) proj_destroy(crs_);
  if (ctx_) proj_context_destroy(ctx_);
  op_ = nullptr, crs_ = nullptr, ctx_ = nullptr;
}

bool Projection::in_area(double lon, double lat) const {
  if (!area_) return true;
  if (lat < south_ || lat > north_) return false;
  // With west 170 and east -170 the last test accepts 175 and -175 and rejects 0.
  if (west_ <= east_) return lon >= west_ && lon <= east_;
  return lon >= west_ || lon <= east_;  // the area crosses the antimeridian
}

void Projection::forward(double* x, double* y, size_t n) const {
  proj_trans_generic(op_, PJ_FWD, x, sizeof(double), n, y, sizeof(double), n, nullptr, 0, 0,
                     nullptr, 0, 0);
}

void Projection::inverse(double* x, double* y, size_t n) const {
  proj_trans_generic(op_, PJ_INV, x, sizeof(double), n, y, sizeof(double), n, nullptr, 0, 0,
                     nullptr, 0, 0);
}

}  // namespace tf
