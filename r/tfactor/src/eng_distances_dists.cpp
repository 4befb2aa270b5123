#include "distances/dists.h"
#include "toolkit/progress.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/literal.h"
#include "distances/near.h"
#include "toolkit/platform.h"
#include "toolkit/sorts.h"

namespace distances {

namespace {

constexpr int reclen = 33;               // a distance record with its line feed
constexpr size_t chunkbytes = 1 << 20;   // text of one chunk of rows, about
constexpr size_t ringbytes = 96u << 20;  // text of the chunks waiting to be written, at most

// k (0..99999) right-justified in 5 columns.
inline void put5(char* p, int32_t k) {
  for (int i = 4; i >= 0; --i) {
    p[i] = char('0' + k % 10);
    k /= 10;
    if (k == 0) {
      while (i > 0) p[--i] = ' ';
      break;
    }
  }
}

// The literal rows of samples with an infinite coordinate (and none undefined): all their
// distances are infinite or not a number, and which ones are not a number depends only on
// whether each coordinate is +inf, -inf or finite. One heap sort serves every row of a kind.
class Litrows {
 public:
  Litrows(const Index& ix, int kk) : ix_(ix), kk_(kk) {}
  // The ranked sample numbers of row t, or null when the row is not of a cached kind.
  const int32_t* get(int32_t t, std::vector<float>& dist, std::vector<int32_t>& index) {
    const float x = ix_.east(t), y = ix_.north(t);
    if (ix_.anynan() || (std::isfinite(x) && std::isfinite(y))) return nullptr;
    const int k = 3 * cls(x) + cls(y);
    std::call_once(once_[k], [&] {
      rows_[k].resize(size_t(kk_));
      dist.resize(size_t(ix_.n())), index.resize(size_t(ix_.n()));
      litrow(ix_, x, y, kk_, rows_[k].data(), dist.data(), index.data());
    });
    return rows_[k].data();
  }

 private:
  static int cls(float v) { return std::isfinite(v) ? 0 : v > 0 ? 1 : 2; }
  const Index& ix_;
  int kk_;                        // records per row
  std::once_flag once_[9];        // once_[k]: row kind k has been ranked
  std::vector<int32_t> rows_[9];  // rows_[k]: the first kk_ ranked sample numbers of kind k
};

// One worker's scratch.
struct Work {
  std::vector<Nb> heap, nb;          // the search's heap; one row's neighbours
  std::vector<float> dist;           // a literal row's distances (n)
  std::vector<int32_t> index, tags;  // its sort tags (n); its first kk ranked samples
};

// The text of rows j0..j1 (from 1) with kk records each, into text.
// nmo: the names in Index::order().
void rows(const tk::Dict& sa, const Index& ix, const std::vector<tk::Word>& nmo, Litrows& lit,
          int kk, int j0, int j1, std::vector<char>& text, Work& w) {
  text.resize(size_t(j1 - j0 + 1) * size_t(kk) * reclen);
  char* p = text.data();
  for (int32_t j = j0; j <= j1; ++j) {
    const tk::Word& a = sa.at(j);
    if (!ix.literal(j)) {
      w.nb.resize(size_t(kk));
      ix.nearest(j, kk, w.nb.data(), w.heap);
      for (int r = 0; r < kk; ++r, p += reclen)
        edrec(p, a, nmo[size_t(w.nb[r].q)], r + 1, w.nb[r].d);
      continue;
    }
    const int32_t* tg = lit.get(j, w.dist, w.index);
    if (!tg) {
      w.tags.resize(size_t(kk));
      w.dist.resize(size_t(ix.n())), w.index.resize(size_t(ix.n()));
      litrow(ix, ix.east(j), ix.north(j), kk, w.tags.data(), w.dist.data(), w.index.data());
      tg = w.tags.data();
    }
    const float x = ix.east(j), y = ix.north(j);
    for (int r = 0; r < kk; ++r, p += reclen) {
      const int32_t k = tg[r];
      edrec(p, a, sa.at(k), r + 1, dst(x, y, ix.east(k), ix.north(k)));
    }
  }
}

}  // namespace

const tk::Layout& reclay() {
  static const tk::Layout l("(2A10,I5,1X,F6.0)");
  return l;
}

void edrec(char* p, const tk::Word& a, const tk::Word& b, int32_t r, float d) {
  std::memcpy(p, a.c, 10);
  std::memcpy(p + 10, b.c, 10);
  if (r >= 0 && r <= 99999)
    put5(p + 20, r);
  else
    tk::edi(p + 20, 5, r);
  p[25] = ' ';
  if (d >= 0.0f && d < 99999.5f) {
    // The whole part and the fraction are exact; a half goes to the even number.
    int32_t k = int32_t(d);
    const float fr = d - float(k);
    if (fr > 0.5f || (fr == 0.5f && (k & 1))) ++k;
    put5(p + 26, k);
    p[31] = '.';
  } else {
    tk::edf(p + 26, 6, 0, d);
  }
  p[32] = '\n';
}

namespace {

// The literal twin of dists: for every sample the distance to every sample, the whole list
// sorted by sort2, and each record written by its layout.
void distslit(tk::Out& f, tk::Out& con, const tk::Dict& sa, const float* aeast, const float* anorth,
              int32_t nn) {
  const int n = sa.n;
  std::vector<float> dist(static_cast<size_t>(n));
  std::vector<int32_t> index(static_cast<size_t>(n));
  for (int j = 1; j <= n; ++j) {
    if (j % 100 == 0) tk::putf(con, {"Calculating distances   ", int32_t(n)});
    for (int k = 1; k <= n; ++k) {
      dist[size_t(k - 1)] = dst(aeast[j - 1], anorth[j - 1], aeast[k - 1], anorth[k - 1]);
      index[size_t(k - 1)] = k;
    }
    tk::sort2(dist.data(), index.data(), n);
    for (int32_t r = 1; r <= nn && r <= n; ++r)
      tk::put(f, reclay(), {sa.at(j), sa.at(index[size_t(r - 1)]), r, dist[size_t(r - 1)]});
  }
}

}  // namespace

void dists(tk::Out& f, tk::Out& con, const tk::Dict& sa, const float* aeast, const float* anorth,
           int32_t nn, int nthr) {
  if (tk::literal) return distslit(f, con, sa, aeast, anorth, nn);
  const int n = sa.n;
  auto progress = [&](int j) {
    if (j % 100 == 0) tk::putf(con, {"Calculating distances   ", int32_t(n)});
  };
  const int kk = nn < n ? nn : n;  // records per sample
  if (kk <= 0) {
    for (int j = 1; j <= n; ++j) progress(j);
    return;
  }

  const Index ix(aeast, anorth, n);  // the places of all samples
  Litrows lit(ix, kk);               // shared rankings of rows with an infinite coordinate
  std::vector<tk::Word> nmo(static_cast<size_t>(n));  // names in the index's order
  for (int q = 0; q < n; ++q) nmo[size_t(q)] = sa.at(ix.order()[size_t(q)]);

  // Rows are computed and rendered in chunks by the workers and written here in order.
  const size_t rowbytes = size_t(kk) * reclen;
  const int per = int(std::clamp<size_t>(chunkbytes / rowbytes, 1, 256));  // rows per chunk
  // nch chunks; nw workers, one per processor at most, no more than the slots or chunks.
  const int nch = (n + per - 1) / per;
  int nw = nthr > 0 ? nthr : std::min(tk::ncpu(), 8);
  // Chunks computed ahead of the writing, at most; chunk c lives in slot c % ring.
  const int ring = int(std::clamp<size_t>(ringbytes / (rowbytes * per), 2, size_t(2 * nw + 2)));
  nw = std::max(1, std::min({nw, ring, nch}));

  struct Slot {
    std::vector<char> text;  // the records of one chunk
    bool ready = false;      // text is complete and not yet written
  };
  std::vector<Slot> slots(static_cast<size_t>(ring));
  std::mutex mu;
  std::condition_variable cvready, cvfree;
  std::atomic<int> next{0};  // the next chunk to take
  int done = 0;              // chunks written
  bool stop = false;         // the workers are to end
  std::exception_ptr err;    // a worker's failure, rethrown by the writer

  auto worker = [&] {
    Work w;
    for (;;) {
      const int c = next.fetch_add(1);
      if (c >= nch) return;
      {
        std::unique_lock<std::mutex> l(mu);
        cvfree.wait(l, [&] { return stop || c < done + ring; });
        if (stop) return;
      }
      Slot& s = slots[size_t(c % ring)];
      try {
        rows(sa, ix, nmo, lit, kk, c * per + 1, std::min(n, (c + 1) * per), s.text, w);
      } catch (...) {
        std::lock_guard<std::mutex> l(mu);
        if (!err) err = std::current_exception();
        stop = true;
        cvready.notify_all();
        cvfree.notify_all();
        return;
      }
      {
        std::lock_guard<std::mutex> l(mu);
        s.ready = true;
      }
      cvready.notify_all();
    }
  };

  // Stops and joins the workers however the writing ends.
  struct Crew {
    std::vector<std::thread> t;
    std::mutex& mu;
    bool& stop;
    std::condition_variable &a, &b;
    ~Crew() {
      {
        std::lock_guard<std::mutex> l(mu);
        stop = true;
      }
      a.notify_all(), b.notify_all();
      for (auto& th : t) th.join();
    }
  } crew{{}, mu, stop, cvready, cvfree};
  for (int i = 0; i < nw; ++i) crew.t.emplace_back(worker);

  for (int c = 0; c < nch; ++c) {
    Slot& s = slots[size_t(c % ring)];
    {
      std::unique_lock<std::mutex> l(mu);
      cvready.wait(l, [&] { return s.ready || stop; });
      if (!s.ready) std::rethrow_exception(err);
    }
    const int j0 = c * per + 1, j1 = std::min(n, (c + 1) * per);
    bool shown = false;
    for (int j = j0; j <= j1; ++j) {
      if (j % 100 == 0) shown = true;
      progress(j);
    }
    f.put(std::string_view(s.text.data(), s.text.size()));
    if (shown) con.flush();
    tk::tick(j1, n);
    {
      std::lock_guard<std::mutex> l(mu);
      s.ready = false;
      done = c + 1;
    }
    cvfree.notify_all();
  }
}

}  // namespace distances
