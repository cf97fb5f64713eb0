// DecryptValue of a 40-byte value, key schedule included: the client pays this every time it
// builds a marketplace request (nick, key and secret), so it must stay far below a millisecond.
#include <benchmark/benchmark.h>

#include "facilities/cipher/key_boxes.h"
#include "facilities/cipher/value_cipher.h"

namespace {

void BM_DecryptValue40(benchmark::State& state) {
  marvis::TCipherKey key{};
  marvis::TServerKey().GetKey(key);
  const std::string stored = marvis::EncryptValue(std::string(40, 'k'), key);
  for (auto _ : state)
    benchmark::DoNotOptimize(marvis::DecryptValue(stored, key));
}
BENCHMARK(BM_DecryptValue40);

void BM_KeySchedule(benchmark::State& state) {
  marvis::TCipherKey key{};
  marvis::TServerKey().GetKey(key);
  marvis::TCipherContext context;
  for (auto _ : state) {
    marvis::KeySchedule(context, key);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_KeySchedule);

}  // namespace

BENCHMARK_MAIN();
