find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
include(GoogleTest)

# Address and undefined-behaviour checks for the unit tests.
add_library(host_sanitizers INTERFACE)
target_compile_options(host_sanitizers INTERFACE
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
target_link_options(host_sanitizers INTERFACE -fsanitize=address,undefined)

# The unit tests' own sources at -O0: under both sanitizers GoogleTest's
# macros at -O2 took half the host build, three times as long as at -O0,
# and the tests run as fast (picture_tests, the longest, in 5.4 s against
# 4.9 s). The code that they test (the launcher, the core) keeps the build's
# -O2; the test code keeps the sanitizers, though not the warnings that only
# an optimising compile gives.
file(GLOB unit_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/unit/*_test.cpp")
set_source_files_properties(${unit_test_sources} PROPERTIES COMPILE_OPTIONS -O0)

add_launcher_on_stand_in(launcher_checked host_sanitizers)
add_executable(unit_tests unit/reader_test.cpp unit/launch_test.cpp unit/failing_malloc.cpp)
target_link_libraries(unit_tests PRIVATE launcher_checked GTest::gtest_main)
# The launcher's own calls of malloc go through a wrapper that tests can make fail.
target_link_options(unit_tests PRIVATE -Wl,--wrap=malloc)
# Each case is listed by its name alone, without a dump of its value.
gtest_discover_tests(unit_tests NO_PRETTY_VALUES)

# The stamp core's picture code, with the same checks.
add_library(stamp_checked STATIC ${CORE_SOURCES})
target_link_libraries(stamp_checked PUBLIC core_settings project_warnings host_sanitizers)
# zlib stands for another PNG encoder, whose images the form check must take,
# and the built launcher is the one whose slot they are put in.
find_package(ZLIB REQUIRED)
add_executable(picture_tests unit/picture_test.cpp)
target_link_libraries(picture_tests PRIVATE stamp_checked stamp_built_launcher ZLIB::ZLIB
  GTest::gtest_main)
target_include_directories(picture_tests PRIVATE unit "${PROJECT_SOURCE_DIR}/stamp")
gtest_discover_tests(picture_tests NO_PRETTY_VALUES)

# The zip container of packs and the deflate encoder of its entries and of
# PNG images.
add_executable(zip_tests unit/zip_test.cpp unit/deflate_test.cpp)
target_link_libraries(zip_tests PRIVATE stamp_checked GTest::gtest_main)
target_include_directories(zip_tests PRIVATE unit)
gtest_discover_tests(zip_tests NO_PRETTY_VALUES)

# Which programs the warning of a launcher that runs commands names.
add_executable(command_program_tests unit/command_programs_test.cpp)
target_link_libraries(command_program_tests PRIVATE stamp_checked GTest::gtest_main)
target_include_directories(command_program_tests PRIVATE unit)
gtest_discover_tests(command_program_tests NO_PRETTY_VALUES)

# The languages of messages: tags, plural rules and formatting.
add_executable(message_tests unit/messages_test.cpp)
target_link_libraries(message_tests PRIVATE stamp_checked GTest::gtest_main)
target_include_directories(message_tests PRIVATE unit)
gtest_discover_tests(message_tests NO_PRETTY_VALUES)

# Texts between UTF-16 and UTF-8, and their checks; ASCII case and the file
# name of a path.
add_executable(text_tests unit/unicode_text_test.cpp unit/text_rules_test.cpp)
target_link_libraries(text_tests PRIVATE stamp_checked GTest::gtest_main)
target_include_directories(text_tests PRIVATE unit)
gtest_discover_tests(text_tests NO_PRETTY_VALUES)

add_executable(steam_games_tests unit/steam_games_test.cpp)
target_link_libraries(steam_games_tests PRIVATE stamp_checked GTest::gtest_main)
target_include_directories(steam_games_tests PRIVATE unit)
gtest_discover_tests(steam_games_tests NO_PRETTY_VALUES)

# The catalogues' compiler refuses a language that lacks a message or changes
# its arguments, and the project's catalogues pass it.
add_test(NAME message_catalogues_are_checked
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/catalogue/check_catalogue.py"
    "${PROJECT_SOURCE_DIR}/cmake/compile_messages.py" "${PROJECT_SOURCE_DIR}/translations")
list(JOIN STAMP_LANGUAGES "," catalogue_languages)
set_tests_properties(message_catalogues_are_checked PROPERTIES
  ENVIRONMENT "STAMP_LANGUAGES=${catalogue_languages}")

# The committed icon is what the project's own conversion makes of its
# picture.
add_test(NAME committed_icon_is_made_from_its_picture
  COMMAND sh -c "'$<TARGET_FILE:make-icon>' '${PROJECT_SOURCE_DIR}/resources/launcher-icon.png' \
    '${CMAKE_CURRENT_BINARY_DIR}/launcher.ico' &&
    cmp '${CMAKE_CURRENT_BINARY_DIR}/launcher.ico' '${PROJECT_SOURCE_DIR}/resources/launcher.ico'")

# Benchmarks measure the optimised code without sanitizers.
add_launcher_on_stand_in(launcher_plain "")
target_compile_options(launcher_plain PRIVATE -O2)
add_executable(join_benchmark bench/join_benchmark.cpp)
target_link_libraries(join_benchmark PRIVATE launcher_plain benchmark::benchmark)
# A short run keeps the benchmark itself working; the figures in
# docs/figures.md come from a full run.
add_test(NAME join_benchmark_runs
  COMMAND join_benchmark --benchmark_min_time=0.01)

# The C++ sources keep the project's clang-format style.
find_program(CLANG_FORMAT clang-format REQUIRED)
file(GLOB_RECURSE formatted_sources CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/launcher/*.cpp" "${PROJECT_SOURCE_DIR}/launcher/*.h"
  "${PROJECT_SOURCE_DIR}/core/*.cpp" "${PROJECT_SOURCE_DIR}/core/*.h"
  "${PROJECT_SOURCE_DIR}/stamp/*.cpp" "${PROJECT_SOURCE_DIR}/stamp/*.h"
  "${PROJECT_SOURCE_DIR}/tests/*.cpp" "${PROJECT_SOURCE_DIR}/tests/*.h"
  "${PROJECT_SOURCE_DIR}/web/*.cpp")
add_test(NAME sources_are_formatted
  COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${formatted_sources})

# The host stamp-launcher on what ./build.sh left in dist/ (./test.sh runs it
# first): the same checks as the Windows build makes of stamp-launcher.exe.
add_python_test_groups(stamp_on_host "${CMAKE_CURRENT_SOURCE_DIR}/stamp/check_stamp.py"
  ENVIRONMENT "STAMP_TOOL=$<TARGET_FILE:stamp-launcher>;STAMP_WORK=${CMAKE_CURRENT_BINARY_DIR}/stamp-cases/@GROUP@;STAMP_ICON=${PROJECT_SOURCE_DIR}/resources/launcher.ico;LAUNCHER_MANIFEST=${PROJECT_SOURCE_DIR}/build/release/launchers.tsv;LAUNCHER_FOLDER=${PROJECT_SOURCE_DIR}/dist;LAUNCHER_MAKER=run-launchers project;SETTINGS_CASES=${CMAKE_CURRENT_SOURCE_DIR}/settings-cases.tsv;STAMP_REGRESSIONS=${CMAKE_CURRENT_SOURCE_DIR}/fuzz/regressions/stamp"
  GROUPS IdentityTest ReadBackTest ShowTest BadInputTest GenuineTest HostileLauncherTest UsageTest
    LanguageTest WriteFailureTest PackTest HostilePackTest)

# The host stamp-launcher with pictures of every kind as --icon (PNG, .ico,
# programs and libraries), read back against Pillow's scaling; CrossBuildTest
# runs the same pictures through dist/stamp-launcher.exe under Wine, in a
# prefix of this build's own, and compares the bytes, also for files named in
# scripts that Wine's code page there cannot hold.
set(picture_environment
  "STAMP_TOOL=$<TARGET_FILE:stamp-launcher>"
  "STAMP_WORK=${CMAKE_CURRENT_BINARY_DIR}/picture-cases/@GROUP@"
  "STAMP_ICON=${PROJECT_SOURCE_DIR}/resources/launcher.ico"
  "LAUNCHER_FOLDER=${PROJECT_SOURCE_DIR}/dist"
  "PICTURE_NO_ICON_PROGRAM=${PROJECT_SOURCE_DIR}/build/release/tests/launch_probe.exe")
add_python_test_groups(pictures_on_host "${CMAKE_CURRENT_SOURCE_DIR}/stamp/check_pictures.py"
  ENVIRONMENT "${picture_environment}"
  COST 15
  GROUPS PngTest CodecTest IcoTest LargeImageTest ExecutableTest BadPictureTest)
set(host_wine_environment
  "WINEPREFIX=${PROJECT_BINARY_DIR}/wine-prefix" "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml=d")
add_test(NAME host_wine_prefix_start
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine-prefix.sh" start)
add_test(NAME host_wine_prefix_stop
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/e2e/wine-prefix.sh" stop)
set_tests_properties(host_wine_prefix_start PROPERTIES
  FIXTURES_SETUP host_wine ENVIRONMENT "${host_wine_environment}")
set_tests_properties(host_wine_prefix_stop PROPERTIES
  FIXTURES_CLEANUP host_wine ENVIRONMENT "${host_wine_environment}")
add_python_test_groups(pictures_across_builds "${CMAKE_CURRENT_SOURCE_DIR}/stamp/check_pictures.py"
  FIXTURE host_wine
  ENVIRONMENT "${host_wine_environment};${picture_environment};STAMP_WINDOWS_TOOL=${PROJECT_SOURCE_DIR}/dist/stamp-launcher.exe"
  GROUPS CrossBuildTest)

# The launcher maker page that ./build.sh left in dist/, opened from disk in
# headless Chromium and driven through Selenium: its downloads against the
# host stamp-launcher, its errors, launchers opened in it, axe-core's
# accessibility rules (installed by test.sh from tests/web/package-lock.json),
# that nothing leaves it, the keyboard, the page in each of its languages, and
# pictures of it in the build tree (tests/web/launcher-maker*.png).
add_python_test_groups(maker_page "${CMAKE_CURRENT_SOURCE_DIR}/web/check_page.py"
  ENVIRONMENT "MAKER_PAGE=${PROJECT_SOURCE_DIR}/dist/launcher-maker.html;STAMP_TOOL=$<TARGET_FILE:stamp-launcher>;LAUNCHER_FOLDER=${PROJECT_SOURCE_DIR}/dist;LAUNCHER_MANIFEST=${PROJECT_SOURCE_DIR}/build/release/launchers.tsv;SETTINGS_CASES=${CMAKE_CURRENT_SOURCE_DIR}/settings-cases.tsv;WEB_WORK=${CMAKE_CURRENT_BINARY_DIR}/web/@GROUP@;WEB_SCREENSHOT=${CMAKE_CURRENT_BINARY_DIR}/web/launcher-maker.png;AXE_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/web/node_modules/axe-core/axe.min.js"
  COST 60
  GROUPS DownloadTest FieldErrorTest OpenLauncherTest PrivacyTest
    KeyboardTest
    PackTest PackLanguageTest
  BY_METHOD LanguageTest AccessibilityTest LookTest)

# The page's main behaviours in the three engines that players open it in:
# Chromium through Selenium, Firefox ESR through puppeteer-core over WebDriver
# BiDi (installed by test.sh from tests/web/package-lock.json) and WebKitGTK
# through Selenium and WebKitWebDriver under xvfb-run; one test an engine, so
# that they run side by side.
add_python_test_groups(maker_page_in "${CMAKE_CURRENT_SOURCE_DIR}/web/check_engines.py"
  ENVIRONMENT "MAKER_PAGE=${PROJECT_SOURCE_DIR}/dist/launcher-maker.html;STAMP_TOOL=$<TARGET_FILE:stamp-launcher>;LAUNCHER_FOLDER=${PROJECT_SOURCE_DIR}/dist;LAUNCHER_MANIFEST=${PROJECT_SOURCE_DIR}/build/release/launchers.tsv;SETTINGS_CASES=${CMAKE_CURRENT_SOURCE_DIR}/settings-cases.tsv;WEB_WORK=${CMAKE_CURRENT_BINARY_DIR}/web/engines/@GROUP@;AXE_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/web/node_modules/axe-core/axe.min.js"
  COST 60
  GROUPS ChromiumTest FirefoxTest WebKitTest)
# The figures of the 256-pixel icon image against optipng and of the made
# launchers' sizes; it fails when an image is not 8-bit RGBA or misses the
# goal of 1.02 times optipng's bytes of the same form.
add_test(NAME icon_figures_benchmark_runs
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/bench/icon_figures.py"
    "$<TARGET_FILE:stamp-launcher>" "${PROJECT_SOURCE_DIR}/dist/run-css.exe"
    "${PROJECT_SOURCE_DIR}/resources/launcher-icon.png" "${CMAKE_CURRENT_BINARY_DIR}/icon-figures")

# The page's benchmark, run briefly so that it keeps working; the figures in
# docs/figures.md come from a full run of 21 rounds.
add_test(NAME maker_page_benchmark_runs
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/bench/page_time.py"
    "${PROJECT_SOURCE_DIR}/dist/launcher-maker.html" "$<TARGET_FILE:stamp-launcher>"
    "${PROJECT_SOURCE_DIR}/dist/run-css.exe" "${CMAKE_CURRENT_BINARY_DIR}/web/benchmark" 2)
add_test(NAME maker_page_pack_benchmark_runs
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/bench/pack_time.py"
    "${PROJECT_SOURCE_DIR}/dist/launcher-maker.html" "$<TARGET_FILE:stamp-launcher>"
    "${PROJECT_SOURCE_DIR}/dist/run-css.exe" "${CMAKE_CURRENT_BINARY_DIR}/web/pack-benchmark" 2)
