# Packs the release archive from the given files, the same bytes from any
# build folder: every entry has one fixed time and the permissions 0644, the
# entries keep the given order, and zip is told to store no owner and no
# extra times. The archive appears only once it is complete.
#   cmake -DARCHIVE=... -DSTAGE=... -DZIP=... -DRELEASE_TIME=... -DFILES=a|b|c
#         [-DFOLDERS=folder] -P ReleaseArchive.cmake
# The folders that FOLDERS holds follow the files, each with its files in the
# order of their names; SHA256SUMS, listing the executables among FILES, is
# added after them.
string(REPLACE "|" ";" files "${FILES}")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")

set(names "")
set(sums "")
foreach(file IN LISTS files)
  get_filename_component(name "${file}" NAME)
  file(COPY_FILE "${file}" "${STAGE}/${name}")
  list(APPEND names "${name}")
  if(name MATCHES "\\.exe$")
    file(SHA256 "${file}" hash)
    string(APPEND sums "${hash}  ${name}\n")
  endif()
endforeach()
if(FOLDERS)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${FOLDERS}" "${FOLDERS}/*")
  list(SORT folders)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${FOLDERS}/${folder}")
      continue()
    endif()
    file(COPY "${FOLDERS}/${folder}" DESTINATION "${STAGE}")
    file(GLOB inside RELATIVE "${STAGE}" "${STAGE}/${folder}/*")
    list(SORT inside)
    list(APPEND names ${inside})
  endforeach()
endif()
file(WRITE "${STAGE}/SHA256SUMS" "${sums}")
list(APPEND names SHA256SUMS)

foreach(name IN LISTS names)
  file(CHMOD "${STAGE}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
execute_process(COMMAND touch -d "${RELEASE_TIME}" -- ${names}
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)

# zip writes its times in local time.
set(ENV{TZ} UTC)
file(REMOVE "${ARCHIVE}" "${ARCHIVE}.partial")
execute_process(COMMAND "${ZIP}" -X -D -q "${ARCHIVE}.partial" -- ${names}
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${ARCHIVE}.partial" "${ARCHIVE}")
