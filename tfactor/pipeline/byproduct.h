// A file written on a thread of its own while the run goes on.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "tfactor/output/csv.h"
#include "toolkit/literal.h"

namespace tf {

// A file that nothing reads while it is written: a by-product of an engine's input (the
// fast build's engines take the records in memory) or a result table. The fast build
// writes it on a thread of its own while the run goes on; the literal build at once, as
// its engines read their files back.
class Byproduct {
 public:
  template <class W>
  Byproduct(const std::filesystem::path& p, W write) : f_(std::make_unique<NewFile>(p)) {
    auto run = [this, write] {
      try {
        write(f_->out);
        f_->out.close();
      } catch (...) {
        err_ = std::current_exception();
      }
    };
    if (tk::literal) run(), finish();
    else t_ = std::thread(run);
  }
  ~Byproduct() {
    if (t_.joinable()) t_.join();
  }
  Byproduct(const Byproduct&) = delete;
  Byproduct& operator=(const Byproduct&) = delete;
  // Waits for the file; throws what writing it threw.
  void finish() {
    if (t_.joinable()) t_.join();
    if (err_) std::rethrow_exception(std::exchange(err_, nullptr));
  }

 private:
  std::unique_ptr<NewFile> f_;
  std::exception_ptr err_;
  std::thread t_;  // joined by the destructor before the others go
};

}  // namespace tf
