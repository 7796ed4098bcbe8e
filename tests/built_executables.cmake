# Debian's own interpreter, which has python3-pefile.
find_program(SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

get_property(launchers GLOBAL PROPERTY LAUNCHERS)
set(launcher_files "")
foreach(launcher IN LISTS launchers)
  list(APPEND launcher_files "$<TARGET_FILE:${launcher}>")
endforeach()

add_test(NAME executables_read_as_windows_does
  COMMAND "${SYSTEM_PYTHON}" "${CMAKE_CURRENT_SOURCE_DIR}/release/check_executables.py"
    "${PROJECT_BINARY_DIR}/launchers.tsv" "${MAKER_NAME}" ${launcher_files})

add_test(NAME build_elsewhere_gives_the_same_bytes
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/release/rebuild-elsewhere.sh"
    "${PROJECT_SOURCE_DIR}" "${MAKER_NAME}" ${launcher_files})

add_test(NAME bad_build_settings_stop_the_configure_step
  COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/release/settings-are-checked.sh")
