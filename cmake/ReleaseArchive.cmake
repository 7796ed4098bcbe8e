# Packs the release archive, the same bytes from any build folder: every
# entry lies in one top folder TOP, has one fixed time and the permissions
# 0644, the entries keep the given order, and zip is told to store no owner
# and no extra times. The archive appears only once it is complete.
#   cmake -DARCHIVE=... -DSTAGE=... -DZIP=... -DRELEASE_TIME=... -DTOP=name
#         -DREADMES=a|b -DFILES=c|d -DDESTINATIONS=folder|. -DBUILD_INFO_HEAD=...
#         [-DFOLDERS=folder] -P ReleaseArchive.cmake
# The READMEs come first, at the top; then the folders that FOLDERS holds,
# each with its files in the order of their names; then each of FILES in the
# folder of TOP that DESTINATIONS gives for it ("." for the top). After them
# come BUILDINFO, the head BUILD_INFO_HEAD with a "sha256: HASH NAME" line for
# each entry before it, and SHA256SUMS, which lists every entry but itself;
# both name the files by their paths in TOP, where they lie.
string(REPLACE "|" ";" readmes "${READMES}")
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" destinations "${DESTINATIONS}")
list(LENGTH files file_count)
list(LENGTH destinations destination_count)
if(NOT file_count EQUAL destination_count)
  message(FATAL_ERROR "ReleaseArchive.cmake: ${file_count} FILES but ${destination_count} DESTINATIONS")
endif()
file(REMOVE_RECURSE "${STAGE}")
set(top "${STAGE}/${TOP}")
file(MAKE_DIRECTORY "${top}")

# names: the entries' paths in TOP, in the archive's order.
set(names "")
function(stage file destination)
  get_filename_component(name "${file}" NAME)
  if(NOT destination STREQUAL ".")
    set(name "${destination}/${name}")
  endif()
  get_filename_component(folder "${top}/${name}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${file}" "${top}/${name}")
  set(names ${names} "${name}" PARENT_SCOPE)
endfunction()

foreach(readme IN LISTS readmes)
  stage("${readme}" ".")
endforeach()
if(FOLDERS)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${FOLDERS}" "${FOLDERS}/*")
  list(SORT folders)
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${FOLDERS}/${folder}")
      continue()
    endif()
    file(COPY "${FOLDERS}/${folder}" DESTINATION "${top}")
    file(GLOB inside RELATIVE "${top}" "${top}/${folder}/*")
    list(SORT inside)
    list(APPEND names ${inside})
  endforeach()
endif()
foreach(index RANGE 1 ${file_count})
  math(EXPR at "${index} - 1")
  list(GET files ${at} file)
  list(GET destinations ${at} destination)
  stage("${file}" "${destination}")
endforeach()

function(sums_of variable prefix)
  set(sums "")
  foreach(name IN LISTS names)
    file(SHA256 "${top}/${name}" hash)
    string(APPEND sums "${prefix}${hash}  ${name}\n")
  endforeach()
  set(${variable} "${sums}" PARENT_SCOPE)
endfunction()
file(READ "${BUILD_INFO_HEAD}" build_info)
sums_of(sums "sha256: ")
file(WRITE "${top}/BUILDINFO" "${build_info}${sums}")
list(APPEND names BUILDINFO)
sums_of(sums "")
file(WRITE "${top}/SHA256SUMS" "${sums}")
list(APPEND names SHA256SUMS)

set(entries "")
foreach(name IN LISTS names)
  file(CHMOD "${top}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND entries "${TOP}/${name}")
endforeach()
execute_process(COMMAND touch -d "${RELEASE_TIME}" -- ${entries}
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)

# zip writes its times in local time.
set(ENV{TZ} UTC)
file(REMOVE "${ARCHIVE}" "${ARCHIVE}.partial")
execute_process(COMMAND "${ZIP}" -X -D -q "${ARCHIVE}.partial" -- ${entries}
  WORKING_DIRECTORY "${STAGE}" COMMAND_ERROR_IS_FATAL ANY)
file(RENAME "${ARCHIVE}.partial" "${ARCHIVE}")
