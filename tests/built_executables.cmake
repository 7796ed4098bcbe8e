get_property(launchers GLOBAL PROPERTY LAUNCHERS)
set(launcher_files "")
foreach(launcher IN LISTS launchers)
  list(APPEND launcher_files "$<TARGET_FILE:${launcher}>")
endforeach()

add_test(NAME executables_read_as_windows_does
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/release/check_executables.py"
    "${PROJECT_BINARY_DIR}/launchers.tsv" "${MAKER_NAME}" ${launcher_files})

get_property(release_archive GLOBAL PROPERTY RELEASE_ARCHIVE)
get_property(maker_page GLOBAL PROPERTY LAUNCHER_MAKER_PAGE)
# One build more, on what another machine varies, through ./build.sh --check;
# dist/ (test.sh runs ./build.sh first) is checked against it too. A whole
# second build: one of the long runs (./test.sh --long, and CI).
add_test(NAME build_elsewhere_gives_the_same_bytes
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/release/rebuild-elsewhere.sh"
    "${PROJECT_SOURCE_DIR}" "${release_archive}" "${PROJECT_SOURCE_DIR}/dist")
set_tests_properties(build_elsewhere_gives_the_same_bytes PROPERTIES LABELS long COST 300)

# What ./build.sh left in dist/ (test.sh runs it first) is what this build
# made and tests here.
add_test(NAME shipped_files_are_the_tested_files
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/release/check_release.py"
    "${PROJECT_BINARY_DIR}/launchers.tsv" "${PROJECT_SOURCE_DIR}/dist" "${release_archive}"
    "${PROJECT_SOURCE_DIR}/LICENSE" "${maker_page}" ${launcher_files}
    "$<TARGET_FILE:stamp-launcher>")
list(JOIN STAMP_LANGUAGES "," release_languages)

add_test(NAME bad_build_settings_stop_the_configure_step
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/release/settings-are-checked.sh")

# The programs that the end-to-end tests start the launchers with.
add_executable(launch_probe WIN32 e2e/probe.cpp)
add_executable(launch_driver e2e/driver.cpp)
# The hl2.exe of the launch-time benchmark: ends at once, without the C runtime.
add_executable(instant_exit WIN32 bench/instant_exit.cpp)
target_link_options(instant_exit PRIVATE -nostdlib -nostartfiles -e _InstantExit@0 -s)
target_link_libraries(instant_exit PRIVATE kernel32)
# The benchmark's floor: only the shell request, without the C runtime.
add_executable(shell_request_only WIN32 bench/shell_request_only.cpp)
target_link_options(shell_request_only PRIVATE -nostdlib -nostartfiles -e _RequestOnly@0 -s)
target_link_libraries(shell_request_only PRIVATE shell32 kernel32)
add_executable(version_reader e2e/version_reader.cpp)
target_link_libraries(version_reader PRIVATE version)
target_link_options(version_reader PRIVATE -municode)
# The icon that Windows loads of a launcher for a size.
add_executable(icon_reader e2e/icon_reader.cpp)
target_link_options(icon_reader PRIVATE -municode)
target_link_libraries(icon_reader PRIVATE gdi32 user32)
# What a console shows of stamp-launcher.exe's messages.
add_executable(console_reader e2e/console_reader.cpp)
target_link_options(console_reader PRIVATE -municode)
# Gives stamp-launcher.exe arguments with lone surrogates.
add_executable(wide_arguments e2e/wide_arguments.cpp)
target_link_options(wide_arguments PRIVATE -municode)
# Another program that holds a TARGET open while stamp-launcher.exe tries to
# replace it.
add_executable(file_holder e2e/file_holder.cpp)
foreach(program launch_probe launch_driver version_reader icon_reader console_reader
    wide_arguments instant_exit shell_request_only file_holder)
  target_compile_features(${program} PRIVATE cxx_std_20)
  target_link_options(${program} PRIVATE -static)
  target_link_libraries(${program} PRIVATE project_warnings)
endforeach()

# One private Wine prefix, booted once and kept running for all cases.
set(wine_environment
  "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix" "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml=d")
add_test(NAME wine_prefix_start COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine-prefix.sh" start)
add_test(NAME wine_prefix_stop COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine-prefix.sh" stop)
set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
set_tests_properties(wine_prefix_stop PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${wine_environment}")
# The release's check runs stamp-launcher.exe --verify on the Steam packs.
set_tests_properties(shipped_files_are_the_tested_files PROPERTIES FIXTURES_REQUIRED wine
  ENVIRONMENT "STAMP_LANGUAGES=${release_languages};LAUNCHER_MAKER=${MAKER_NAME};${wine_environment}")

string(REPLACE ";" ":" launcher_path_list "${launcher_files}")
add_python_test_groups(under_wine "${CMAKE_CURRENT_SOURCE_DIR}/e2e/run_under_wine.py"
  FIXTURE wine
  ENVIRONMENT "${wine_environment};LAUNCHER_MANIFEST=${PROJECT_BINARY_DIR}/launchers.tsv;LAUNCHER_EXECUTABLES=${launcher_path_list};LAUNCHER_PROBE=$<TARGET_FILE:launch_probe>;LAUNCHER_DRIVER=$<TARGET_FILE:launch_driver>;LAUNCHER_VERSION_READER=$<TARGET_FILE:version_reader>;LAUNCHER_ICON_READER=$<TARGET_FILE:icon_reader>;LAUNCHER_LARGE_PICTURE=${PROJECT_SOURCE_DIR}/resources/launcher-icon.png;LAUNCHER_FLAT_PICTURE=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/picture-seeds/large.png;LAUNCHER_STAMP=$<TARGET_FILE:stamp-launcher>;LAUNCHER_MAKER=${MAKER_NAME};LAUNCHER_WORK=${CMAKE_CURRENT_BINARY_DIR}/wine-cases/@GROUP@;RELEASE_ARCHIVE=${release_archive}"
  GROUPS ForwardingTest MetacharacterTest FolderTest CodePage932Test CodePage1252Test VersionApiTest
    StampedTest LargeIconTest SteamPackTest)

# The launch-time benchmark, run briefly so that it keeps working: it checks
# only that every start ends with exit code 0. The figures in
# docs/figures.md come from a full run (see there).
add_test(NAME launch_time_benchmark_runs
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/bench/launch_time.py"
    "$<TARGET_FILE:launch_driver>" "$<TARGET_FILE:instant_exit>"
    "${CMAKE_CURRENT_BINARY_DIR}/wine-cases/launch-time" 2
    "$<TARGET_FILE:shell_request_only>" ${launcher_files})
set_tests_properties(launch_time_benchmark_runs PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}")

# stamp-launcher.exe under Wine: the bytes it makes, what it refuses, and a
# build elsewhere with another maker and one more launcher.
add_python_test_groups(stamp_under_wine "${CMAKE_CURRENT_SOURCE_DIR}/stamp/check_stamp.py"
  FIXTURE wine
  ENVIRONMENT "${wine_environment};STAMP_TOOL=$<TARGET_FILE:stamp-launcher>;STAMP_UNDER_WINE=1;STAMP_CONSOLE_READER=$<TARGET_FILE:console_reader>;STAMP_WIDE_ARGUMENTS=$<TARGET_FILE:wide_arguments>;STAMP_FILE_HOLDER=$<TARGET_FILE:file_holder>;STAMP_WORK=${CMAKE_CURRENT_BINARY_DIR}/stamp-cases/@GROUP@;STAMP_ICON=${PROJECT_SOURCE_DIR}/resources/launcher.ico;STAMP_REBUILD_SOURCE=${PROJECT_SOURCE_DIR};LAUNCHER_MANIFEST=${PROJECT_BINARY_DIR}/launchers.tsv;LAUNCHER_EXECUTABLES=${launcher_path_list};LAUNCHER_MAKER=${MAKER_NAME};SETTINGS_CASES=${CMAKE_CURRENT_SOURCE_DIR}/settings-cases.tsv;STAMP_REGRESSIONS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/stamp"
  GROUPS IdentityTest ReadBackTest ShowTest BadInputTest GenuineTest HostileLauncherTest UsageTest
    LanguageTest WriteFailureTest PackTest HostilePackTest ElsewhereTest)
