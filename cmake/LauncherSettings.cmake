# Checks of the launchers' build settings, and the padding of the texts that
# fill fixed-width slots of the version block.

# Stops the configure step unless text is printable ASCII without a double
# quote or backslash: anything else the resource compiler or the C++ string
# would read otherwise.
function(check_launcher_text setting text)
  # Space to tilde, less 0x22 (double quote) and 0x5C (backslash).
  if(NOT text MATCHES "^[] !#-[^-~]*$")
    message(FATAL_ERROR "${setting} \"${text}\" may hold only printable ASCII characters "
      "other than the double quote and the backslash")
  endif()
endfunction()

# Sets out_var to text padded with spaces at its end to width characters;
# stops the configure step when text is longer than its slot.
function(pad_launcher_text out_var setting text width)
  string(LENGTH "${text}" length)
  if(length GREATER width)
    message(FATAL_ERROR "${setting} \"${text}\" is ${length} characters long; "
      "its slot holds ${width}")
  endif()
  math(EXPR missing "${width} - ${length}")
  string(REPEAT " " ${missing} padding)
  set(${out_var} "${text}${padding}" PARENT_SCOPE)
endfunction()

# The maker's name fills both a 60- and a 100-character slot.
function(check_maker_name maker)
  check_launcher_text(MAKER_NAME "${maker}")
  pad_launcher_text(unused MAKER_NAME "${maker}" 60)
endfunction()

# The program is named relative to the launcher's folder: a bare file name
# of a program, that Windows would take as such and that fills its slot.
function(check_launcher_program setting program)
  if(program STREQUAL "")
    message(FATAL_ERROR "${setting} is empty; give the file name of the program to start, "
      "such as hl2.exe")
  endif()
  if(program MATCHES "[/\\\\:]")
    message(FATAL_ERROR "${setting} \"${program}\" is a path; give a bare file name, "
      "without a folder")
  endif()
  # Space to tilde, less " * / : < > ? \ and |, which Windows keeps out of
  # file names.
  if(NOT program MATCHES "^[] !#-)+-.0-9;=@-[^-{}~]*$")
    message(FATAL_ERROR "${setting} \"${program}\" may hold only printable ASCII characters "
      "other than \\ / : * ? \" < > |")
  endif()
  if(program MATCHES "^ " OR program MATCHES " $")
    message(FATAL_ERROR "${setting} \"${program}\" begins or ends with a space")
  endif()
  string(TOLOWER "${program}" lower_case)
  if(NOT lower_case MATCHES ".\\.exe$")
    message(FATAL_ERROR "${setting} \"${program}\" is not the name of a program; give its "
      "file name with the .exe ending, such as hl2.exe")
  endif()
  # The program slot holds 63 characters and the zero byte.
  pad_launcher_text(unused "${setting}" "${program}" 63)
endfunction()

function(check_launcher_settings name options description program)
  check_launcher_program("PROGRAM of ${name}" "${program}")
  check_launcher_text("OPTIONS of ${name}" "${options}")
  check_launcher_text("DESCRIPTION of ${name}" "${description}")
  if(options STREQUAL "")
    message(FATAL_ERROR "OPTIONS of ${name} is empty")
  endif()
  if(options MATCHES "^ " OR options MATCHES " $")
    message(FATAL_ERROR "OPTIONS of ${name} \"${options}\" begins or ends with a space")
  endif()
  # The option slot holds 255 characters and the zero byte.
  pad_launcher_text(unused "OPTIONS of ${name}" "${options}" 255)
  pad_launcher_text(unused "DESCRIPTION of ${name}" "${description}" 60)
endfunction()
