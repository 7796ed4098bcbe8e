# The languages of the messages besides English, found from the catalogues:
# each translations/TAG.po names one, which also needs the page's catalogue
# translations/page/TAG.po and the player's README, builds/README.TAG.txt.in.
# A file added or removed configures the build again; a language that lacks
# one of its three files stops it, naming what is missing.
#   include(Languages) with RUN_LAUNCHERS_SOURCE set to the project's folder
# sets STAMP_LANGUAGES, sorted by tag.
if(NOT DEFINED RUN_LAUNCHERS_SOURCE)
  message(FATAL_ERROR "Languages.cmake needs RUN_LAUNCHERS_SOURCE")
endif()
set(translations "${RUN_LAUNCHERS_SOURCE}/translations")
file(GLOB core_catalogues CONFIGURE_DEPENDS RELATIVE "${translations}" "${translations}/*.po")
file(GLOB page_catalogues CONFIGURE_DEPENDS RELATIVE "${translations}/page"
  "${translations}/page/*.po")
file(GLOB readmes CONFIGURE_DEPENDS RELATIVE "${RUN_LAUNCHERS_SOURCE}/builds"
  "${RUN_LAUNCHERS_SOURCE}/builds/README.*.txt.in")
list(TRANSFORM core_catalogues REPLACE "\\.po$" "")
list(TRANSFORM page_catalogues REPLACE "\\.po$" "")
list(TRANSFORM readmes REPLACE "^README\\.(.*)\\.txt\\.in$" "\\1")
set(STAMP_LANGUAGES ${core_catalogues} ${page_catalogues} ${readmes})
list(REMOVE_DUPLICATES STAMP_LANGUAGES)
list(SORT STAMP_LANGUAGES)
set(missing "")
foreach(language IN LISTS STAMP_LANGUAGES)
  if(NOT language MATCHES "^[a-z][a-z][a-z]?(-[A-Za-z0-9]+)*$" OR language STREQUAL "en")
    message(FATAL_ERROR "The language ${language} of translations/ or builds/ is no tag of a "
      "language other than English, such as de or pt-BR")
  endif()
  foreach(file IN ITEMS "translations/${language}.po" "translations/page/${language}.po"
      "builds/README.${language}.txt.in")
    if(NOT EXISTS "${RUN_LAUNCHERS_SOURCE}/${file}")
      string(APPEND missing "\n  ${file}")
    endif()
  endforeach()
endforeach()
if(missing)
  message(FATAL_ERROR "A language needs its two catalogues and its README; these are missing:"
    "${missing}")
endif()
unset(core_catalogues)
unset(page_catalogues)
unset(readmes)
unset(translations)
unset(missing)
