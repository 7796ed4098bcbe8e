# Runs the settings checks on one set of values, as the configure step does.
# The values come from the environment, which keeps their spaces intact:
#   MAKER=... OPTIONS=... DESCRIPTION=... PROGRAM=... cmake -P check-settings.cmake
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/LauncherSettings.cmake")
check_maker_name("$ENV{MAKER}")
check_launcher_settings(test-launcher "$ENV{OPTIONS}" "$ENV{DESCRIPTION}" "$ENV{PROGRAM}")
