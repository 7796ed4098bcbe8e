# The fuzz targets, built with clang's libFuzzer twice: with the address and
# undefined-behaviour checks, which catch every read or write out of bounds,
# and without them, for the bounds that the checks of the tool and the page
# promise for one input, which the sanitizers' own cost (many times the
# time, and their shadow and quarantined memory) would hide. Each runs in
# the short set, and again in the long runs (the label long: ./test.sh
# --long, and CI) with many more inputs from another seed. The reader's seed
# corpus comes from the unit-test cases.
set(FUZZ_RUNS 100000 CACHE STRING "Inputs that the short run gives the reader fuzzer")
set(FUZZ_LONG_RUNS 2000000 CACHE STRING "Inputs that the long run gives the reader fuzzer")

add_library(fuzz_checks INTERFACE)
target_compile_options(fuzz_checks INTERFACE
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(fuzz_checks INTERFACE -fsanitize=address,undefined)
# The bounded build follows the edges that an input takes but not its
# comparisons, whose tracing made the PNG encoder's inner loop almost three
# times slower: the time of an input stays near the tool's own.
add_library(fuzz_coverage INTERFACE)
target_compile_options(fuzz_coverage INTERFACE
  -fsanitize=fuzzer-no-link -fno-sanitize-coverage=trace-cmp)

# What one input may take: a launcher, a picture or a command line within
# 1 s and 256 MB on one core, a pack within 20 s and 512 MB, so that a
# slower or greedier input is a finding.
set(LAUNCHER_INPUT_BOUNDS -timeout=1 -rss_limit_mb=256)
set(PACK_INPUT_BOUNDS -timeout=20 -rss_limit_mb=512)

# add_fuzzer(NAME SOURCE CHECKED-LIBRARY BOUNDED-LIBRARY): NAME, linked with
# the checked library, and NAME_bounded, with the one without the checks.
function(add_fuzzer name source checked bounded)
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${checked})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_executable(${name}_bounded ${source})
  target_link_libraries(${name}_bounded PRIVATE ${bounded})
  target_link_options(${name}_bounded PRIVATE -fsanitize=fuzzer)
endfunction()

# add_fuzzing_tests(NAME FUZZER CORPUS FIXTURE RUNS LONG-RUNS TIMEOUT BOUNDS
#   ENVIRONMENT ARGUMENT...): NAME_fuzzing runs FUZZER on RUNS inputs from
# CORPUS with a timeout of TIMEOUT seconds for the sanitizers' slow pace;
# NAME_within_bounds runs FUZZER_bounded as long with the BOUNDS.
# NAME_fuzzing_long and NAME_within_bounds_long, with the label long, do the
# same on LONG-RUNS inputs from seed 2, for five minutes at most. Each run
# keeps the inputs that it finds in a folder of its own beside CORPUS, so
# that what one finds never changes where another starts when they run side
# by side.
function(add_fuzzing_tests name fuzzer corpus fixture runs long_runs timeout bounds environment)
  foreach(length IN ITEMS short long)
    if(length STREQUAL "short")
      set(suffix "")
      set(count ${runs})
      set(seed 1)
      set(stop "")
    else()
      set(suffix _long)
      set(count ${long_runs})
      set(seed 2)
      # On a machine of two cores the long runs share them with each other;
      # five minutes each keeps the whole of CI within its time whatever
      # pace the inputs set.
      set(stop -max_total_time=300)
    endif()
    foreach(kind IN ITEMS fuzzing within_bounds)
      if(kind STREQUAL "fuzzing")
        set(program "$<TARGET_FILE:${fuzzer}>")
        set(limits -timeout=${timeout})
        set(found "${corpus}-found${suffix}")
      else()
        set(program "$<TARGET_FILE:${fuzzer}_bounded>")
        set(limits ${bounds})
        set(found "${corpus}-bounded${suffix}")
      endif()
      set(test ${name}_${kind}${suffix})
      add_test(NAME ${test}
        COMMAND sh -c "rm -rf \"\$1\" && mkdir -p \"\$1\" && shift && exec \"\$@\"" fuzzing
          "${found}" "${program}" -runs=${count} ${stop} ${ARGN} ${limits} -seed=${seed}
          -print_final_stats=1 "${found}" "${corpus}")
      # Roughly their seconds, so that CTest starts them before the short
      # tests (unit tests) rather than last.
      set_tests_properties(${test} PROPERTIES
        FIXTURES_REQUIRED ${fixture} ENVIRONMENT "${environment}" COST 20)
      if(length STREQUAL "long")
        set_tests_properties(${test} PROPERTIES LABELS long COST 300)
      endif()
    endforeach()
  endforeach()
endfunction()

add_launcher_on_stand_in(launcher_fuzzed fuzz_checks)
add_launcher_on_stand_in(launcher_bounded fuzz_coverage)
add_fuzzer(reader_fuzzer fuzz/reader_fuzzer.cpp launcher_fuzzed launcher_bounded)

add_executable(write_seed_corpus fuzz/write_seed_corpus.cpp)
target_compile_features(write_seed_corpus PRIVATE cxx_std_20)
target_include_directories(write_seed_corpus PRIVATE unit)
target_link_libraries(write_seed_corpus PRIVATE project_warnings)

set(corpus "${CMAKE_CURRENT_BINARY_DIR}/reader-corpus")
add_test(NAME reader_seed_corpus
  COMMAND sh -c "rm -rf '${corpus}' && mkdir -p '${corpus}' && '$<TARGET_FILE:write_seed_corpus>' '${corpus}'")
set_tests_properties(reader_seed_corpus PROPERTIES FIXTURES_SETUP reader_corpus)
add_fuzzing_tests(reader reader_fuzzer "${corpus}" reader_corpus ${FUZZ_RUNS} ${FUZZ_LONG_RUNS} 10
  "${LAUNCHER_INPUT_BOUNDS}" "" -max_len=4096)

# stamp-launcher's reading of executables and icons, through the whole
# command. Its seeds are the built run-css.exe, the same signed with a
# throwaway certificate, the same with a 256-pixel icon image, whose
# resource section is laid out anew, and the application icon, so it runs
# after the Windows build (./test.sh builds that first).
set(STAMP_FUZZ_RUNS 5000 CACHE STRING "Inputs that the short run gives the stamp fuzzer")
set(STAMP_FUZZ_LONG_RUNS 50000 CACHE STRING "Inputs that the long run gives the stamp fuzzer")
foreach(kind IN ITEMS fuzzed bounded)
  add_library(stamp_${kind} STATIC ${CORE_SOURCES} ../stamp/files.cpp ../stamp/stamp_command.cpp)
  target_include_directories(stamp_${kind} PUBLIC "${PROJECT_SOURCE_DIR}/stamp")
  target_compile_definitions(stamp_${kind} PRIVATE "STAMP_LAUNCHER_RELEASE=\"${PROJECT_VERSION}\"")
endforeach()
target_link_libraries(stamp_fuzzed PUBLIC core_settings project_warnings fuzz_checks)
target_link_libraries(stamp_bounded PUBLIC core_settings project_warnings fuzz_coverage)
add_fuzzer(stamp_fuzzer fuzz/stamp_fuzzer.cpp stamp_fuzzed stamp_bounded)

# The seed of a launcher with a 256-pixel image is stamped by stamp-launcher
# on the core without the checks (stamp_bounded): the tool of stamp/ and
# make-icon, which would compile the core once more, stay out of this build.
add_executable(seed_stamp_launcher ../stamp/main.cpp)
target_link_libraries(seed_stamp_launcher PRIVATE stamp_bounded stamp_built_launcher)
target_link_options(seed_stamp_launcher PRIVATE -fsanitize=fuzzer-no-link)
set_target_properties(stamp-launcher make-icon stamp_core PROPERTIES EXCLUDE_FROM_ALL TRUE)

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
    '$<TARGET_FILE:seed_stamp_launcher>' '${reference_launcher}' '${stamp_corpus}.large' \
      --icon '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/picture-seeds/large.png' &&
    { printf '\\000'; cat '${stamp_corpus}.large'; } > '${stamp_corpus}/large-icon-launcher' &&
    rm -f '${stamp_corpus}.large' &&
    rm -f '${stamp_corpus}.key' '${stamp_corpus}.pem' '${stamp_corpus}.signed' &&
    for found in '${stamp_regressions}'/*; do
      { printf '\\000'; cat \"$found\"; } > '${stamp_corpus}/'regression-\"$(basename \"$found\")\"; done")
set_tests_properties(stamp_seed_corpus PROPERTIES FIXTURES_SETUP stamp_corpus)
add_fuzzing_tests(stamp stamp_fuzzer "${stamp_corpus}" stamp_corpus ${STAMP_FUZZ_RUNS}
  ${STAMP_FUZZ_LONG_RUNS} 10
  "${LAUNCHER_INPUT_BOUNDS}"
  "STAMP_FUZZ_LAUNCHER=${reference_launcher};STAMP_FUZZ_ICON=${reference_icon};STAMP_FUZZ_WORK=${CMAKE_CURRENT_BINARY_DIR}/stamp-fuzz-work"
  -max_len=40000)

# The picture path alone: PNG, .ico and executables' icon groups made into
# the eight slot images and the 256-pixel one. Seeded with small pictures of every kind, the icon
# and the built launcher.
set(PICTURE_FUZZ_RUNS 2000 CACHE STRING "Inputs that the short run gives the picture fuzzer")
set(PICTURE_FUZZ_LONG_RUNS 50000 CACHE STRING "Inputs that the long run gives the picture fuzzer")
add_fuzzer(picture_fuzzer fuzz/picture_fuzzer.cpp stamp_fuzzed stamp_bounded)
set(picture_corpus "${CMAKE_CURRENT_BINARY_DIR}/picture-corpus")
add_test(NAME picture_seed_corpus
  COMMAND sh -c "test -f '${reference_launcher}' || { echo 'run ./build.sh first' >&2; exit 1; }
    rm -rf '${picture_corpus}' && mkdir -p '${picture_corpus}' &&
    cp '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/picture-seeds/'* '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/picture/'* \
      '${reference_icon}' '${reference_launcher}' '${picture_corpus}'")
set_tests_properties(picture_seed_corpus PROPERTIES FIXTURES_SETUP picture_corpus)
add_fuzzing_tests(picture picture_fuzzer "${picture_corpus}" picture_corpus ${PICTURE_FUZZ_RUNS}
  ${PICTURE_FUZZ_LONG_RUNS} 20 "${LAUNCHER_INPUT_BOUNDS}" "" -max_len=65536)

# The zip reader and the opening of packs, in memory, seeded with zips that
# Python's zipfile makes (fuzz/write_zip_seeds.py).
set(ZIP_FUZZ_RUNS 20000 CACHE STRING "Inputs that the short run gives the zip fuzzer")
set(ZIP_FUZZ_LONG_RUNS 200000 CACHE STRING "Inputs that the long run gives the zip fuzzer")
add_fuzzer(zip_fuzzer fuzz/zip_fuzzer.cpp stamp_fuzzed stamp_bounded)
set(zip_corpus "${CMAKE_CURRENT_BINARY_DIR}/zip-corpus")
add_test(NAME zip_seed_corpus
  COMMAND sh -c "rm -rf '${zip_corpus}' && python3 '${CMAKE_CURRENT_SOURCE_DIR}/fuzz/write_zip_seeds.py' \
    '${reference_launcher}' '${zip_corpus}'")
set_tests_properties(zip_seed_corpus PROPERTIES FIXTURES_SETUP zip_corpus)
add_fuzzing_tests(zip zip_fuzzer "${zip_corpus}" zip_corpus ${ZIP_FUZZ_RUNS} ${ZIP_FUZZ_LONG_RUNS} 10
  "${PACK_INPUT_BOUNDS}" "STAMP_FUZZ_LAUNCHER=${reference_launcher}" -max_len=40000)
