// Latitude and longitude (WGS 84) to a projected system in metres, by PROJ: one transform
// set up once and applied to blocks of points.
#pragma once

#include <cstddef>
#include <string>

struct PJconsts;
struct pj_ctx;

namespace tf {

class Projection {
 public:
  // `crs`: an EPSG code ("EPSG:3035"), a PROJ string or WKT. Throws UsageError when PROJ
  // does not know it or its axes are not in metres.
  explicit Projection(const std::string& crs);
  ~Projection();
  Projection(const Projection&) = delete;
  Projection& operator=(const Projection&) = delete;

  const std::string& name() const { return name_; }  // the system's name as PROJ gives it
  const std::string& id() const { return id_; }      // "EPSG:3035", or empty without a code
  // True when the point lies in the system's area of use (always, when it has none).
  bool in_area(double lon, double lat) const;
  // In place, n points: x holds longitudes and y latitudes in degrees on entry, eastings
  // and northings in metres on return. Points PROJ cannot transform come back infinite.
  // Not to be called from two threads at once.
  void forward(double* x, double* y, size_t n) const;
  // The reverse: metres to longitudes and latitudes.
  void inverse(double* x, double* y, size_t n) const;

 private:
  void release();

  pj_ctx* ctx_ = nullptr;
  PJconsts* crs_ = nullptr;  // the target system
  PJconsts* op_ = nullptr;   // WGS 84 to the target, axes as longitude, latitude / east, north
  bool area_ = false;        // an area of use is known
  double west_ = 0, south_ = 0, east_ = 0, north_ = 0;  // its bounds in degrees
  std::string name_, id_;
};

}  // namespace tf
