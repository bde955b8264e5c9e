# Builds the web media blocks the fetch tests download, with 7-Zip on the
# build machine. Run as:
#   cmake -DSEVENZIP=7zz -DOUT=<dir> -P make_web_fixtures.cmake
# Each archive holds its block's folder at the top (web1.7zip: "web1\..."),
# the layout of a web media archive; locked.7zip needs the password "Secret"
# even to list its names.
file(REMOVE_RECURSE ${OUT})
file(WRITE ${OUT}/web1/readme.txt "first block\n")
file(WRITE ${OUT}/web1/sub/notes.txt "first block, below\n")
file(WRITE ${OUT}/web2/two.txt "second block\n")
file(WRITE ${OUT}/locked/inside.txt "behind a password\n")
foreach(block web1 web2 locked)
  set(extra "")
  if(block STREQUAL "locked")
    set(extra -pSecret -mhe=on)
  endif()
  execute_process(COMMAND ${SEVENZIP} a -t7z -bso0 -bsp0 ${extra} ${OUT}/${block}.7zip ${block}
                  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "7-Zip failed to build ${block}.7zip")
  endif()
endforeach()
