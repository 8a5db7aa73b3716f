# Packs the demo: cmake -DCLI=corvane -DSOURCE=examples/demo -DOUT=dir -P BuildDemo.cmake,
# run from examples/demo/update/archive (the archive's entries are relative to it).
#   OUT/keys/     the script-signing key pair (made once)
#   OUT/package/  the game package, content 1.0.1.0
#   OUT/server/   the content server's folder: content 1.0.2.0, filelist.json, version.json,
#                 extras.zip
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "demo: '${ARGN}' failed (${rc}):\n${out}")
  endif()
endfunction()

set(key ${OUT}/keys/script_sign.pem)
if(NOT EXISTS ${key})
  run(${CLI} keygen --out ${OUT}/keys)
endif()

file(REMOVE_RECURSE ${OUT}/package ${OUT}/server ${OUT}/update-content)
file(COPY ${SOURCE}/package/ DESTINATION ${OUT}/package)
run(${CLI} pack ${SOURCE}/content --package ${OUT}/package --version 1.0.1.0 --sign-key ${key})

# Content 1.0.2.0 is the packaged content with the update's folders laid over it.
file(COPY ${SOURCE}/content/ DESTINATION ${OUT}/update-content)
# File by file: a plain copy skips a file whose time stamp equals the one it would replace.
file(GLOB_RECURSE changed RELATIVE ${SOURCE}/update/content ${SOURCE}/update/content/*)
foreach(f IN LISTS changed)
  get_filename_component(d ${OUT}/update-content/${f} DIRECTORY)
  file(MAKE_DIRECTORY ${d})
  file(COPY_FILE ${SOURCE}/update/content/${f} ${OUT}/update-content/${f})
endforeach()
run(${CLI} pack ${OUT}/update-content --update ${OUT}/server --version 1.0.2.0 --sign-key ${key})

file(GLOB_RECURSE entries RELATIVE ${SOURCE}/update/archive ${SOURCE}/update/archive/*)
list(SORT entries)
file(ARCHIVE_CREATE OUTPUT ${OUT}/server/extras.zip PATHS ${entries} FORMAT zip MTIME 0)
file(MD5 ${OUT}/server/extras.zip archive_md5)
file(SIZE ${OUT}/server/extras.zip archive_size)
file(WRITE ${OUT}/server/version.json
  "{\"version\": \"1.0.2.0\", \"filelist\": \"filelist.json\",\n"
  " \"archive\": {\"path\": \"extras.zip\", \"md5\": \"${archive_md5}\", \"size\": ${archive_size}}}\n")
file(WRITE ${OUT}/demo.stamp "1.0.1.0 -> 1.0.2.0\n")
