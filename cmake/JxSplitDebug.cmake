# Moves the debug sections and the symbol table of a staged program or library out of the
# install tree, into DEBUG_FILE, and links it by the file's build id as DEBUG_DIR/.build-id/xx/rest.debug, where
# debuggers and profilers look it up: gdb -iex "set debug-file-directory DEBUG_DIR",
# llvm-symbolizer --debug-file-directory=DEBUG_DIR, perf buildid-cache --add DEBUG_FILE.
#   cmake -DFILE=... -DDEBUG_FILE=... -DDEBUG_DIR=... -DOBJCOPY=... -DREADELF=... -P JxSplitDebug.cmake
execute_process(COMMAND ${READELF} -n ${FILE} OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "Build ID: ([0-9a-f]+)" found "${notes}")
if(NOT found)
  message(FATAL_ERROR "${FILE} has no build id")
endif()
set(id ${CMAKE_MATCH_1})
string(SUBSTRING ${id} 0 2 head)
string(SUBSTRING ${id} 2 -1 tail)
get_filename_component(debug_folder ${DEBUG_FILE} DIRECTORY)
file(MAKE_DIRECTORY ${debug_folder} ${DEBUG_DIR}/.build-id/${head})
execute_process(COMMAND ${OBJCOPY} --only-keep-debug ${FILE} ${DEBUG_FILE} COMMAND_ERROR_IS_FATAL ANY)
# The symbol table is a fifth of a library and only debuggers read it: the debug file keeps it.
# Libraries keep their dynamic symbols, which is all that binding them by name needs.
execute_process(COMMAND ${OBJCOPY} --strip-all ${FILE} COMMAND_ERROR_IS_FATAL ANY)
file(CREATE_LINK ${DEBUG_FILE} ${DEBUG_DIR}/.build-id/${head}/${tail}.debug SYMBOLIC)
