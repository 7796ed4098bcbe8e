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

function(check_launcher_settings name options description)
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
