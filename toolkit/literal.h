// The literal build: every fast routine of the programs has a literal twin beside it, which
// runs the algorithm step by step as the programs define it (full tables, the re-sorting
// dictionary, the heap sorts, every sample, species and pass, single-threaded). The build
// option CHAIN_LITERAL makes every routine take its twin; the two builds must give the same
// bytes, which `make exact` checks. With CHAIN_LITERAL_SWITCH the choice is made per run
// instead (the whole-program fuzz targets run both ways in one process).
#pragma once

namespace tk {

#if defined(CHAIN_LITERAL_SWITCH)
inline bool literal = false;  // take the literal twins (set before a run, never during one)
#elif defined(CHAIN_LITERAL) && CHAIN_LITERAL
inline constexpr bool literal = true;
#else
inline constexpr bool literal = false;
#endif

}  // namespace tk
