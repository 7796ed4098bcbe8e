# Makes the release's packs for today's Steam builds of Counter-Strike: Source
# and Team Fortress 2, with the same code as stamp-launcher --pack: the three
# ways to start each game's own program, stamped from the built run-css.exe
# by a host build of stamp-launcher, packed by release-pack with a README in
# every language, whose check names the release's folder of the tools, and
# unpacked into the game's folder, CSS_FOLDER or TF2_FOLDER.
#   cmake -DTOOL=stamp-launcher -DPACKER=release-pack -DTOOLS_FOLDER=name
#         -DCSS_FOLDER=name -DTF2_FOLDER=name -DSOURCE=run-css.exe
#         -DOUTPUT=folder -DLANGUAGES=de|es|... -P SteamPacks.cmake
string(REPLACE "|" ";" languages "${LANGUAGES}")
set(readme_flags "")
foreach(language IN LISTS languages)
  list(APPEND readme_flags --readme "${language}")
endforeach()
set(work "${OUTPUT}.work")
file(REMOVE_RECURSE "${OUTPUT}" "${work}")
file(MAKE_DIRECTORY "${work}")

# folder|program|options|short name|description's name. The options begin
# as Steam starts each game's program, with -steam, without which the game
# runs in insecure mode and joins no VAC-secured server.
set(games
  "${CSS_FOLDER}|cstrike_win64.exe|-steam -game cstrike|css|CSS"
  "${TF2_FOLDER}|tf_win64.exe|-steam -game tf -novid|tf2|TF2")
foreach(game IN LISTS games)
  string(REPLACE "|" ";" game "${game}")
  list(GET game 0 folder)
  list(GET game 1 program)
  list(GET game 2 options)
  list(GET game 3 short)
  list(GET game 4 title)
  # As they are, full screen, and windowed without a border; named after
  # the game and Steam, so that no two launchers of the release share a
  # name.
  set(ways
    "${short}-steam|${options}|Run ${title}"
    "${short}-steam-fullscreen|${options} -fullscreen|Run ${title} Full Screen"
    "${short}-steam-windowed-noborder|${options} -windowed -noborder|Run ${title} Windowed No Border")
  set(launchers "")
  foreach(way IN LISTS ways)
    string(REPLACE "|" ";" way "${way}")
    list(GET way 0 name)
    list(GET way 1 way_options)
    list(GET way 2 description)
    set(launcher "${work}/${name}.exe")
    execute_process(COMMAND "${TOOL}" "${SOURCE}" "${launcher}" --program "${program}"
        --options "${way_options}" --description "${description}"
      COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND launchers "${launcher}")
  endforeach()
  set(pack "${work}/${short}.zip")
  execute_process(COMMAND "${PACKER}" "${pack}" "${TOOLS_FOLDER}" ${launchers} ${readme_flags}
    COMMAND_ERROR_IS_FATAL ANY)
  file(MAKE_DIRECTORY "${work}/packs/${folder}")
  file(ARCHIVE_EXTRACT INPUT "${pack}" DESTINATION "${work}/packs/${folder}")
endforeach()
file(RENAME "${work}/packs" "${OUTPUT}")
file(REMOVE_RECURSE "${work}")
