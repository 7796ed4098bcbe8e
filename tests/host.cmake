find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

# Address and undefined-behaviour checks for the unit tests.
add_library(host_sanitizers INTERFACE)
target_compile_options(host_sanitizers INTERFACE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(host_sanitizers INTERFACE -fsanitize=address,undefined)

# The launcher's own sources, built against the stand-in Windows calls, with
# the given extra checks.
function(add_launcher_on_stand_in name checks)
  add_library(${name} STATIC
    ../launcher/command_line.cpp ../launcher/launch_sequence.cpp unit/stand_in.cpp)
  target_compile_features(${name} PUBLIC cxx_std_20)
  target_include_directories(${name} PUBLIC ../launcher unit unit/stand_in)
  target_link_libraries(${name} PUBLIC project_warnings ${checks})
endfunction()

add_launcher_on_stand_in(launcher_checked host_sanitizers)
add_executable(unit_tests unit/reader_test.cpp unit/launch_test.cpp)
target_link_libraries(unit_tests PRIVATE launcher_checked GTest::gtest_main)
gtest_discover_tests(unit_tests)

# Benchmarks measure the optimised code without sanitizers.
add_launcher_on_stand_in(launcher_plain "")
target_compile_options(launcher_plain PRIVATE -O2)
add_executable(join_benchmark bench/join_benchmark.cpp)
target_link_libraries(join_benchmark PRIVATE launcher_plain benchmark::benchmark)
# A short run keeps the benchmark itself working; the README's figures come
# from a full run.
add_test(NAME join_benchmark_runs
  COMMAND join_benchmark --benchmark_min_time=0.01)
