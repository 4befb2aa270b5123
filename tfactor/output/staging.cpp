#include "tfactor/output/staging.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <stdexcept>
#include <system_error>

#include "tfactor/input/table.h"
#include "toolkit/platform.h"

namespace tf {

namespace fs = std::filesystem;

namespace {

// A DataError of the path: "PATH: what", as the commands report input faults.
[[noreturn]] void fail(const fs::path& p, const std::string& what) { throw DataError(tk::utf8(p), 0, what); }

// The file system's own words for an error code, never "Success".
std::string why(const std::error_code& ec) {
  std::string m = ec.message();
  return m.empty() || m == "Success" ? "error " + std::to_string(ec.value()) : m;
}

// The staging folders of a run into `name`: the parent's prefix for it, or the prefix of
// one inside the target itself.
const std::string kInside = ".partial-";

}  // namespace

std::string staging_prefix(const std::string& name) { return "." + name + ".partial-"; }

bool staging_name(const std::string& s, long* pid) {
  // ".NAME.partial-PID-XXXXXX" or ".partial-PID-XXXXXX".
  size_t p = s.rfind("partial-");
  if (s.empty() || s[0] != '.' || p == std::string::npos || s[p - 1] != '.') return false;
  size_t d = p + 8, e = d;
  while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
  if (e == d || e - d > 18 || e >= s.size() || s[e] != '-' || s.size() - e - 1 != 6) return false;
  if (pid) *pid = std::stol(s.substr(d, e - d));
  return true;
}

Staging::Staging(const std::string& out, const Note& note) {
  if (out.empty()) throw DataError("", 0, "the output folder's name is empty");
  std::error_code ec;
  fs::path typed = tk::path_utf8(out);
  fs::path abs = fs::absolute(typed, ec).lexically_normal();
  if (ec) fail(typed, why(ec));
  if (abs.filename().empty()) abs = abs.parent_path();
  fs::file_status ls = fs::symlink_status(abs, ec);
  if (fs::is_symlink(ls)) {
    fs::path to = fs::read_symlink(abs, ec);
    fs::file_status st = fs::status(abs, ec);
    if (!fs::is_directory(st))
      fail(typed, "is a link to " + tk::utf8(to) + ", which is not a folder (the link is left as it is)");
    abs = fs::canonical(abs, ec);
    if (ec) fail(typed, why(ec));
    if (note) note("--out " + out + " is a link to " + tk::utf8(abs) + "; the results go there");
    ls = fs::symlink_status(abs, ec);
  }
  target_ = abs;
  parent_ = abs.parent_path();
  const std::string name = tk::utf8(abs.filename());
  // Staging folders of runs that no longer run, in `where` with the given prefix, go;
  // a live one in the target itself means another run is writing it.
  auto sweep = [&](const fs::path& where, const std::string& prefix, bool intarget) {
    std::error_code e;
    for (fs::directory_iterator it(where, e), end; !e && it != end; it.increment(e)) {
      std::string n = tk::utf8(it->path().filename());
      long pid = 0;
      if (n.compare(0, prefix.size(), prefix) != 0 || !staging_name(n, &pid)) {
        if (intarget) fail(typed, "the output folder exists and is not empty");
        continue;
      }
      if (!it->is_directory(e) || it->is_symlink(e)) continue;
      if (pid == tk::processid() || tk::running(pid)) {
        if (intarget) fail(typed, "another run (process " + std::to_string(pid) + ") is writing this folder");
        continue;
      }
      std::error_code r;
      fs::remove_all(it->path(), r);
      if (note && !r)
        note("removed " + tk::utf8(it->path()) + ", left by a run that stopped (process " +
             std::to_string(pid) + ")");
    }
  };
  if (fs::exists(ls)) {
    if (!fs::is_directory(ls)) fail(typed, "exists and is not a folder");
    sweep(abs, kInside, true);
    existed_ = true;
    mode_ = unsigned(fs::status(abs, ec).permissions()) & 07777u;
    // A mount point, or the working folder or one above it, cannot be replaced: the
    // results are staged inside it and moved up.
    fs::path cwd = fs::current_path(ec);
    bool holdscwd = false;
    if (!ec) {
      fs::path rel = fs::weakly_canonical(cwd, ec).lexically_relative(fs::weakly_canonical(abs, ec));
      holdscwd = !rel.empty() && *rel.begin() != "..";
    }
    inside_ = holdscwd || !tk::samedevice(abs, parent_);
  } else {
    // Missing parents are made, and noted to be removed if the run fails.
    std::vector<fs::path> missing;
    for (fs::path p = parent_; !p.empty(); p = p.parent_path()) {
      if (fs::exists(fs::symlink_status(p, ec))) break;
      missing.push_back(p);
      if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (fs::create_directory(*it, ec)) made_.insert(made_.begin(), *it);
      else if (ec) {
        std::error_code r;
        for (const auto& m : made_) fs::remove(m, r);
        fail(*it, "cannot create the folder: " + why(ec));
      }
    }
    mode_ = tk::newmode();
  }
  // Stale staging folders of any target in the same place go.
  sweep(inside_ ? abs : parent_, inside_ ? kInside : ".", false);
  const fs::path where = inside_ ? abs : parent_;
  dir_ = tk::newfolder(where, (inside_ ? kInside : staging_prefix(name)) +
                                  std::to_string(tk::processid()) + "-");
  if (dir_.empty()) {
    std::string reason = tk::lasterror();
    discard();
    fail(where, "cannot create a folder here: " + reason);
  }
  fs::permissions(dir_, fs::perms(inside_ ? 0700u : mode_), ec);
}

Staging::~Staging() { discard(); }

std::string Staging::path(const std::string& name) const { return tk::utf8(dir_ / tk::path_utf8(name)); }

void Staging::discard() {
  if (done_) return;
  done_ = true;
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
  for (const auto& m : made_) fs::remove(m, ec);  // innermost first; only when empty
}

void Staging::commit() {
  std::error_code ec;
  if (!inside_) {
    fs::permissions(dir_, fs::perms(mode_), ec);
    if (tk::moveentry(dir_, target_, existed_)) {
      done_ = true;
      return;
    }
    int err = errno;
    std::string reason = tk::lasterror();
    // An empty folder that cannot be replaced (in use, say) is filled instead.
    if (!existed_ || err == ENOTEMPTY || err == EEXIST) {
      discard();
      fail(target_, err == ENOTEMPTY || err == EEXIST
                        ? "another run wrote this folder meanwhile; nothing was written"
                        : "cannot put the results in place: " + reason);
    }
  }
  // A move of each entry into the (empty) target; run.json last, marking a whole folder.
  std::vector<fs::path> names, moved;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename());
  std::stable_partition(names.begin(), names.end(), [](const fs::path& n) { return n != "run.json"; });
  for (fs::directory_iterator it(target_, ec), end; !ec && it != end; it.increment(ec))
    if (!staging_name(tk::utf8(it->path().filename()), nullptr)) {
      discard();
      fail(target_, "another run wrote this folder meanwhile; nothing was written");
    }
  for (const auto& n : names) {
    if (!tk::moveentry(dir_ / n, target_ / n, false)) {
      std::string reason = tk::lasterror();
      std::error_code r;
      for (const auto& m : moved) fs::remove_all(target_ / m, r);
      discard();
      fail(target_ / n, "cannot put the file in place: " + reason);
    }
    moved.push_back(n);
  }
  discard();
}

StagedFile::StagedFile(const std::string& folder, const std::string& name) {
  const fs::path dir = tk::path_utf8(folder);
  final_ = dir / tk::path_utf8(name);
  std::random_device rd;
  static const char al[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int k = 0; k < 100 && fd_ < 0; ++k) {
    std::string x;
    for (int i = 0; i < 6; ++i) x += al[rd() % 62];
    tmp_ = dir / tk::path_utf8("." + name + ".part-" + std::to_string(tk::processid()) + "-" + x);
    errno = 0;
    fd_ = tk::create_utf8(tk::utf8(tmp_));
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) fail(final_, "cannot create the file: " + tk::lasterror());
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) tk::closefd(fd_);
  std::error_code ec;
  if (!done_) fs::remove(tmp_, ec);
}

void StagedFile::commit(const std::string& text) {
  bool ok = tk::writetext(fd_, text.data(), text.size());
  std::string why = ok ? std::string() : tk::lasterror();
  bool closed = tk::closefd(fd_);
  fd_ = -1;
  if (ok && !closed) ok = false, why = tk::lasterror();
  if (tk::stopsignal()) throw tk::Interrupted();
  if (!ok) fail(tmp_, "cannot write: " + why);
  if (!tk::moveentry(tmp_, final_, true)) fail(final_, "cannot put the file in place: " + tk::lasterror());
  done_ = true;
}

}  // namespace tf
