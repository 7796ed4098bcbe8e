# The fuzzers, built with clang's libFuzzer and the address and
# undefined-behaviour checks. Each runs twice: NAME, a short run of the short
# set, and NAME_long (the label long: ./test.sh --long, and CI), with many
# more inputs from another seed.

# add_fuzzing(NAME FUZZER FIXTURE CORPUS RUNS LONG-RUNS [ENVIRONMENT ENV] OPTIONS OPTION...)
# registers NAME, RUNS inputs of FUZZER from seed 1, and NAME_long, LONG-RUNS
# inputs from seed 2, both started from the seeds in CORPUS that the fixture
# FIXTURE lays out. Each writes the inputs that it finds into a folder of its
# own, so that what one run finds never changes another's start when they run
# side by side (./test.sh --all).
function(add_fuzzing name fuzzer fixture corpus runs long_runs)
  cmake_parse_arguments(PARSE_ARGV 6 FUZZING "" "ENVIRONMENT" "OPTIONS")
  foreach(run short long)
    if(run STREQUAL "short")
      set(test ${name})
      set(options -runs=${runs} -seed=1)
    else()
      set(test ${name}_long)
      set(options -runs=${long_runs} -seed=2)
    endif()
    set(found "${corpus}-found-${run}")
    add_test(NAME ${test}
      COMMAND sh -c "rm -rf \"\$1\" && mkdir -p \"\$1\" && shift && exec \"\$@\"" fuzzing
        "${found}" "$<TARGET_FILE:${fuzzer}>" ${options} ${FUZZING_OPTIONS} -print_final_stats=1
        "${found}" "${corpus}")
    set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${fixture})
    if(FUZZING_ENVIRONMENT)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${FUZZING_ENVIRONMENT}")
    endif()
    if(run STREQUAL "long")
      set_tests_properties(${test} PROPERTIES LABELS long)
    endif()
  endforeach()
endfunction()

add_library(fuzz_checks INTERFACE)
target_compile_options(fuzz_checks INTERFACE
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(fuzz_checks INTERFACE -fsanitize=address,undefined)

add_launcher_on_stand_in(launcher_fuzzed fuzz_checks)

# What one input may take, as the checks of the tool and the page promise:
# a launcher or a picture within 1 s and 256 MB on one core, a pack within
# 20 s and 512 MB, so that a slower input is a finding. Freed memory that
# the address checks hold back to catch late uses counts against the bound,
# so they hold back less than their default 256 MB.
set(LAUNCHER_INPUT_BOUNDS -timeout=1 -rss_limit_mb=256)
set(PACK_INPUT_BOUNDS -timeout=20 -rss_limit_mb=512)
set(FUZZ_ENVIRONMENT "ASAN_OPTIONS=quarantine_size_mb=16")

# The command-line reader, and its seed corpus from the unit-test cases.
set(FUZZ_RUNS 100000 CACHE STRING "Inputs that the short run gives the reader fuzzer")
set(FUZZ_LONG_RUNS 2000000 CACHE STRING "Inputs that the long run gives the reader fuzzer")

add_executable(reader_fuzzer fuzz/reader_fuzzer.cpp)
target_link_libraries(reader_fuzzer PRIVATE launcher_fuzzed)
target_link_options(reader_fuzzer PRIVATE -fsanitize=fuzzer)

add_executable(write_seed_corpus fuzz/write_seed_corpus.cpp)
target_compile_features(write_seed_corpus PRIVATE cxx_std_20)
target_include_directories(write_seed_corpus PRIVATE unit)
target_link_libraries(write_seed_corpus PRIVATE project_warnings)

set(corpus "${CMAKE_CURRENT_BINARY_DIR}/reader-corpus")
add_test(NAME reader_seed_corpus
  COMMAND sh -c "rm -rf '${corpus}' && mkdir -p '${corpus}' && '$<TARGET_FILE:write_seed_corpus>' '${corpus}'")
set_tests_properties(reader_seed_corpus PROPERTIES FIXTURES_SETUP reader_corpus)
add_fuzzing(reader_fuzzing reader_fuzzer reader_corpus "${corpus}" ${FUZZ_RUNS} ${FUZZ_LONG_RUNS}
  OPTIONS -max_len=4096 ${LAUNCHER_INPUT_BOUNDS}
  ENVIRONMENT "${FUZZ_ENVIRONMENT}")

# stamp-launcher's reading of executables and icons, through the whole
# command. Its seeds are the built run-css.exe, the same signed with a
# throwaway certificate, the same with a 256-pixel icon image, whose
# resource section is laid out anew, and the application icon, so it runs
# after the Windows build (./test.sh builds that first).
set(STAMP_FUZZ_RUNS 5000 CACHE STRING "Inputs that the short run gives the stamp fuzzer")
set(STAMP_FUZZ_LONG_RUNS 50000 CACHE STRING "Inputs that the long run gives the stamp fuzzer")
add_library(stamp_fuzzed STATIC ${CORE_SOURCES} ../stamp/files.cpp ../stamp/stamp_command.cpp)
target_link_libraries(stamp_fuzzed PUBLIC core_settings project_warnings fuzz_checks)
target_include_directories(stamp_fuzzed PUBLIC "${PROJECT_SOURCE_DIR}/stamp")
add_executable(stamp_fuzzer fuzz/stamp_fuzzer.cpp)
target_link_libraries(stamp_fuzzer PRIVATE stamp_fuzzed)
target_link_options(stamp_fuzzer PRIVATE -fsanitize=fuzzer)

set(reference_launcher "${PROJECT_SOURCE_DIR}/dist/run-css.exe")
# Inputs that a longer run once found; each run goes over them first.
set(stamp_regressions "${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/stamp")
set(reference_icon "${PROJECT_SOURCE_DIR}/resources/launcher.ico")
set(stamp_corpus "${CMAKE_CURRENT_BINARY_DIR}/stamp-corpus")
add_test(NAME stamp_seed_corpus
  COMMAND sh -c "test -f '${reference_launcher}' || { echo 'run ./build.sh first' >&2; exit 1; }
    rm -rf '${stamp_corpus}' && mkdir -p '${stamp_corpus}' &&
    { printf '\\000'; cat '${reference_launcher}'; } > '${stamp_corpus}/launcher' &&
    { printf '\\001'; cat '${reference_icon}'; } > '${stamp_corpus}/icon' &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=seed \\
      -keyout '${stamp_corpus}.key' -out '${stamp_corpus}.pem' 2>/dev/null &&
    osslsigncode sign -certs '${stamp_corpus}.pem' \\
      -key '${stamp_corpus}.key' -in '${reference_launcher}' -out '${stamp_corpus}.signed' >/dev/null &&
    { printf '\\000'; cat '${stamp_corpus}.signed'; } > '${stamp_corpus}/signed-launcher' &&
    '$<TARGET_FILE:stamp-launcher>' '${reference_launcher}' '${stamp_corpus}.large' \
      --icon '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/picture-seeds/large.png' &&
    { printf '\\000'; cat '${stamp_corpus}.large'; } > '${stamp_corpus}/large-icon-launcher' &&
    rm -f '${stamp_corpus}.large' &&
    rm -f '${stamp_corpus}.key' '${stamp_corpus}.pem' '${stamp_corpus}.signed' &&
    for found in '${stamp_regressions}'/*; do
      { printf '\\000'; cat \"$found\"; } > '${stamp_corpus}/'regression-\"$(basename \"$found\")\"; done")
set_tests_properties(stamp_seed_corpus PROPERTIES FIXTURES_SETUP stamp_corpus)
add_fuzzing(stamp_fuzzing stamp_fuzzer stamp_corpus "${stamp_corpus}"
  ${STAMP_FUZZ_RUNS} ${STAMP_FUZZ_LONG_RUNS}
  OPTIONS -max_len=40000 ${LAUNCHER_INPUT_BOUNDS}
  ENVIRONMENT "${FUZZ_ENVIRONMENT};STAMP_FUZZ_LAUNCHER=${reference_launcher};STAMP_FUZZ_ICON=${reference_icon};STAMP_FUZZ_WORK=${CMAKE_CURRENT_BINARY_DIR}/stamp-fuzz-work")

# The picture path alone: PNG, .ico and executables' icon groups made into
# the eight slot images and the 256-pixel one. Seeded with small pictures of every kind, the icon
# and the built launcher.
set(PICTURE_FUZZ_RUNS 2000 CACHE STRING "Inputs that the short run gives the picture fuzzer")
set(PICTURE_FUZZ_LONG_RUNS 50000 CACHE STRING "Inputs that the long run gives the picture fuzzer")
add_executable(picture_fuzzer fuzz/picture_fuzzer.cpp)
target_link_libraries(picture_fuzzer PRIVATE stamp_fuzzed)
target_link_options(picture_fuzzer PRIVATE -fsanitize=fuzzer)
set(picture_corpus "${CMAKE_CURRENT_BINARY_DIR}/picture-corpus")
add_test(NAME picture_seed_corpus
  COMMAND sh -c "test -f '${reference_launcher}' || { echo 'run ./build.sh first' >&2; exit 1; }
    rm -rf '${picture_corpus}' && mkdir -p '${picture_corpus}' &&
    cp '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/picture-seeds/'* '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/picture/'* \
      '${reference_icon}' '${reference_launcher}' '${picture_corpus}'")
set_tests_properties(picture_seed_corpus PROPERTIES FIXTURES_SETUP picture_corpus)
add_fuzzing(picture_fuzzing picture_fuzzer picture_corpus "${picture_corpus}"
  ${PICTURE_FUZZ_RUNS} ${PICTURE_FUZZ_LONG_RUNS}
  OPTIONS -max_len=65536 ${LAUNCHER_INPUT_BOUNDS}
  ENVIRONMENT "${FUZZ_ENVIRONMENT}")

# The zip reader and the opening of packs, in memory, seeded with zips that
# Python's zipfile makes (fuzz/write_zip_seeds.py).
set(ZIP_FUZZ_RUNS 20000 CACHE STRING "Inputs that the short run gives the zip fuzzer")
set(ZIP_FUZZ_LONG_RUNS 200000 CACHE STRING "Inputs that the long run gives the zip fuzzer")
add_executable(zip_fuzzer fuzz/zip_fuzzer.cpp)
target_link_libraries(zip_fuzzer PRIVATE stamp_fuzzed)
target_link_options(zip_fuzzer PRIVATE -fsanitize=fuzzer)
set(zip_corpus "${CMAKE_CURRENT_BINARY_DIR}/zip-corpus")
add_test(NAME zip_seed_corpus
  COMMAND sh -c "rm -rf '${zip_corpus}' && python3 '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/write_zip_seeds.py' \
    '${reference_launcher}' '${zip_corpus}'")
set_tests_properties(zip_seed_corpus PROPERTIES FIXTURES_SETUP zip_corpus)
add_fuzzing(zip_fuzzing zip_fuzzer zip_corpus "${zip_corpus}" ${ZIP_FUZZ_RUNS} ${ZIP_FUZZ_LONG_RUNS}
  OPTIONS -max_len=40000 ${PACK_INPUT_BOUNDS}
  ENVIRONMENT "${FUZZ_ENVIRONMENT};STAMP_FUZZ_LAUNCHER=${reference_launcher}")
