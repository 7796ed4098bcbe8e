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

# Stops the configure step when text begins or ends with a space.
function(check_launcher_text_ends setting text)
  if(text MATCHES "^ " OR text MATCHES " $")
    message(FATAL_ERROR "${setting} \"${text}\" begins or ends with a space")
  endif()
endfunction()

# The maker's name fills both a 60- and a 100-character slot.
function(check_maker_name maker)
  check_launcher_text(MAKER_NAME "${maker}")
  check_launcher_text_ends(MAKER_NAME "${maker}")
  pad_launcher_text(unused MAKER_NAME "${maker}" 60)
endfunction()

# Sets out_var to the program as its slot keeps it and Windows reads it: a
# slash is a backslash.
function(launcher_program_as_stored out_var program)
  string(REPLACE "/" "\\" stored "${program}")
  set(${out_var} "${stored}" PARENT_SCOPE)
endfunction()

# The program is a path from the launcher's folder: its file name, perhaps
# after folders on the way down, that Windows reads as such and that fills
# its slot.
function(check_launcher_program setting program)
  set(example "such as bin\\win64\\game.exe")
  if(program STREQUAL "")
    message(FATAL_ERROR "${setting} is empty; give the file name of the program to start, "
      "such as hl2.exe")
  endif()
  launcher_program_as_stored(stored "${program}")
  if(stored MATCHES ":")
    message(FATAL_ERROR "${setting} \"${program}\" names a drive; give the program's path "
      "from the launcher's folder, ${example}")
  endif()
  if(stored MATCHES "^\\\\")
    message(FATAL_ERROR "${setting} \"${program}\" begins with a backslash, which starts "
      "from the top of the drive; give the program's path from the launcher's folder, "
      "${example}")
  endif()
  # Space to tilde, less " * : < > ? and |, which Windows keeps out of
  # names.
  if(NOT stored MATCHES "^[] !#-)+-9;=@-{}~]*$")
    message(FATAL_ERROR "${setting} \"${program}\" may hold only printable ASCII characters "
      "other than : * ? \" < > |")
  endif()
  if(program MATCHES "^ " OR program MATCHES " $")
    message(FATAL_ERROR "${setting} \"${program}\" begins or ends with a space")
  endif()
  # The folders on the way down, then the program's own file name. A list
  # would drop empty parts, so each is cut off the front in turn.
  set(rest "${stored}")
  string(FIND "${rest}" "\\" end)
  while(NOT end EQUAL -1)
    string(SUBSTRING "${rest}" 0 ${end} folder)
    math(EXPR next "${end} + 1")
    string(SUBSTRING "${rest}" ${next} -1 rest)
    if(folder STREQUAL "" OR rest STREQUAL "")
      message(FATAL_ERROR "${setting} \"${program}\" has an empty part (a backslash doubled "
        "or at its end); name each folder once, ${example}")
    endif()
    if(folder STREQUAL ".")
      message(FATAL_ERROR "${setting} \"${program}\" has a part \".\", which names the same "
        "folder; leave it out")
    endif()
    if(folder MATCHES "^\\.+$")
      message(FATAL_ERROR "${setting} \"${program}\" goes up out of the launcher's folder "
        "with ${folder}; put the launcher in a folder above the program and give the path "
        "down to it")
    endif()
    if(folder MATCHES "^ " OR folder MATCHES "[ .]$")
      message(FATAL_ERROR "${setting} \"${program}\" has a folder \"${folder}\" that begins "
        "or ends with a space or ends with a dot, which Windows would read otherwise; leave "
        "them out")
    endif()
    string(FIND "${rest}" "\\" end)
  endwhile()
  string(TOLOWER "${rest}" lower_case)
  if(NOT lower_case MATCHES ".\\.exe$")
    message(FATAL_ERROR "${setting} \"${program}\" is not the name of a program; give its "
      "file name with the .exe ending, such as hl2.exe")
  endif()
  # The program slot holds 63 characters and the zero byte.
  pad_launcher_text(unused "${setting}" "${stored}" 63)
endfunction()

function(check_launcher_settings name options description program)
  check_launcher_program("PROGRAM of ${name}" "${program}")
  check_launcher_text("OPTIONS of ${name}" "${options}")
  check_launcher_text("DESCRIPTION of ${name}" "${description}")
  check_launcher_text_ends("DESCRIPTION of ${name}" "${description}")
  if(options STREQUAL "")
    message(FATAL_ERROR "OPTIONS of ${name} is empty")
  endif()
  check_launcher_text_ends("OPTIONS of ${name}" "${options}")
  # The option slot holds 255 characters and the zero byte.
  pad_launcher_text(unused "OPTIONS of ${name}" "${options}" 255)
  pad_launcher_text(unused "DESCRIPTION of ${name}" "${description}" 60)
endfunction()
