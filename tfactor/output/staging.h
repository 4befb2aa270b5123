// A folder that a command writes, built under a hidden staging name and put in place only
// when every file in it is complete: a run's results, a preparation, the scratch folder of
// prepared records inside a run's staging folder. A failed or interrupted command leaves
// nothing of it behind, and no link, file or folder outside it is written or removed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tf {

class Staging {
 public:
  // Where notes go (a followed link, a stale staging folder removed); may be empty.
  using Note = std::function<void(const std::string&)>;

  // Checks the target `out` (UTF-8) and makes the staging folder; DataError naming
  // the path when it cannot. The target must be missing or an empty folder; a link to an
  // empty folder is followed (with a note), any other link is refused and left alone.
  // Missing parents are created (and removed again on failure). A staging folder left in
  // the same place (for any target) by a process that no longer runs is removed, with a
  // note. The staging
  // folder is ".NAME.partial-PID-XXXXXX" beside the target, or inside the target when it
  // is a folder that cannot be replaced by a rename (a mount point, the working folder).
  Staging(const std::string& out, const Note& note);
  // Unless committed: removes the staging folder and the parents it created.
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // The staging folder, and the target's path as it will be (after any link).
  const std::filesystem::path& dir() const { return dir_; }
  const std::filesystem::path& target() const { return target_; }
  // dir()/name as UTF-8 text.
  std::string path(const std::string& name) const;

  // Puts the folder in place: a rename onto the target (atomic; an empty folder there is
  // replaced and its mode kept), or, where the target cannot be replaced, a move of each
  // finished entry into it with run.json last. DataError naming the path, with
  // the staging folder removed, when it fails (another run filled the target meanwhile).
  void commit();

  // Removes the staging folder now (as the destructor does), ignoring failures.
  void discard();

 private:
  std::filesystem::path target_, parent_, dir_;
  std::vector<std::filesystem::path> made_;  // parents created, innermost first
  bool inside_ = false;                      // dir_ is inside the target
  bool existed_ = false;                     // the target was an empty folder
  unsigned mode_ = 0;                        // the folder's permissions
  bool done_ = false;                        // committed or discarded
};

// One file written into an existing folder (report.html of a results folder): under a new
// hidden name that no link can stand in for, renamed over the final name when complete.
class StagedFile {
 public:
  // Creates ".NAME.part-PID-XXXXXX" in `folder` (UTF-8); DataError naming the path.
  StagedFile(const std::string& folder, const std::string& name);
  ~StagedFile();  // removes the staged file unless committed
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  // Writes the text (line ends as the system's, tk::writetext) and closes it, checked;
  // then renames it over the final name. DataError naming the file on failure,
  // tk::Interrupted when a stop was asked meanwhile.
  void commit(const std::string& text);

 private:
  std::filesystem::path tmp_, final_;
  int fd_ = -1;
  bool done_ = false;
};

// The prefix of staging folders for the target named `name`, and whether a folder name is
// one of them: if so, *pid is the process that made it.
std::string staging_prefix(const std::string& name);
bool staging_name(const std::string& folder, long* pid);

}  // namespace tf
