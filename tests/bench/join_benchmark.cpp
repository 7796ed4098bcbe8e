// Joining the forwarded arguments on the worst command lines: one-letter
// arguments, a separator between each. Time per byte should not grow with
// the line.
#include <benchmark/benchmark.h>

#include <string>

#include "command_line.h"
#include "launch_sequence.h"
#include "stand_in.h"

extern const char LaunchOptions[] = "-game cstrike -appid 240";
extern const char LaunchProgram[] = "hl2.exe";

namespace {

std::string OneLetterArguments(std::size_t bytes) {
  std::string line = "run-css.exe";
  while (line.size() + 2 <= bytes) {
    line += " a";
  }
  return line;
}

void BM_JoinForwardedArguments(benchmark::State& state) {
  const std::string line = OneLetterArguments(static_cast<std::size_t>(state.range(0)));
  stand_in::Reset(line, "C:\\Play\\run-css.exe");
  for (auto _ : state) {
    Text joined = JoinForwardedArguments();
    benchmark::DoNotOptimize(joined.get());
    stand_in::ClearRecord();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_JoinForwardedArguments)->Arg(1 << 10)->Arg(4 << 10)->Arg(32 << 10);

// For comparison: asking for every argument by its index, which reads the
// command line from its start each time.
void BM_GetArgumentLoop(benchmark::State& state) {
  const std::string line = OneLetterArguments(static_cast<std::size_t>(state.range(0)));
  stand_in::Reset(line, "C:\\Play\\run-css.exe");
  for (auto _ : state) {
    const int count = CountArguments();
    for (int index = 1; index <= count; ++index) {
      Text argument = GetArgument(index);
      benchmark::DoNotOptimize(argument.get());
    }
    stand_in::ClearRecord();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(line.size()));
}
BENCHMARK(BM_GetArgumentLoop)->Arg(1 << 10)->Arg(4 << 10)->Arg(8 << 10);

}  // namespace

BENCHMARK_MAIN();
