// tamb_sa_time: times tamb-pa's buildSuffixArray and computeLcp on one
// generated text, for bench/tamb_sa_bench.sh.
//
//   tamb_sa_time random N SIGMA    N symbols drawn from 1..SIGMA
//   tamb_sa_time repeat N          a short block repeated with rare changes
//   tamb_sa_time bytes N           N random byte values (1..255 here)
//
// The text always ends in the sentinel 0.  Prints "sa SECONDS lcp SECONDS".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "pa/SuffixArray.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tamb_sa_time random N SIGMA | repeat N | bytes N\n");
    return 2;
  }
  size_t n = std::strtoull(argv[2], nullptr, 10);
  if (n < 1) return 2;
  std::vector<uint32_t> t(n);
  std::mt19937 rng(20);
  if (!std::strcmp(argv[1], "random") && argc == 4) {
    std::uniform_int_distribution<uint32_t> d(1, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    for (auto &x : t) x = d(rng);
  } else if (!std::strcmp(argv[1], "repeat")) {
    /* A 64-symbol block over and over, one symbol in 10,000 changed. */
    std::uniform_int_distribution<uint32_t> d(1, 1000);
    std::vector<uint32_t> block(64);
    for (auto &x : block) x = d(rng);
    for (size_t i = 0; i < n; i++) t[i] = rng() % 10000 ? block[i % 64] : d(rng);
  } else if (!std::strcmp(argv[1], "bytes")) {
    std::uniform_int_distribution<uint32_t> d(1, 255);
    for (auto &x : t) x = d(rng);
  } else {
    return 2;
  }
  t[n - 1] = 0;
  uint32_t max = 0;
  for (uint32_t x : t) max = x > max ? x : max;
  auto t0 = std::chrono::steady_clock::now();
  std::vector<int32_t> sa = pa::buildSuffixArray(t, uint64_t(max) + 1);
  auto t1 = std::chrono::steady_clock::now();
  std::vector<int32_t> lcp = pa::computeLcp(t, sa);
  auto t2 = std::chrono::steady_clock::now();
  std::printf("sa %.3f lcp %.3f\n", std::chrono::duration<double>(t1 - t0).count(),
              std::chrono::duration<double>(t2 - t1).count());
  return sa[0] == static_cast<int32_t>(n - 1) ? 0 : 1;
}
