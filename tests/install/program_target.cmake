# cmake -DSOURCE=<source folder> -DBUILD=<empty build folder> -DGENERATOR=Ninja -DNINJA=<ninja> -P program_target.cmake
# Configures a fresh build and asks the build tool, without running anything, for
# every command that building the "program" target runs.
file(REMOVE_RECURSE ${BUILD})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configure failed: ${err}")
endif()
if(NOT GENERATOR STREQUAL "Ninja")
  message(FATAL_ERROR "the check asks Ninja; the generator is ${GENERATOR}")
endif()
execute_process(COMMAND ${NINJA} -C ${BUILD} -t commands program
                RESULT_VARIABLE rc OUTPUT_VARIABLE plan ERROR_VARIABLE err)
file(REMOVE_RECURSE ${BUILD})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "no plan for the program target: ${err}")
endif()
foreach(wanted "-o program/pelicanpost " "-o program/pelicanpost-xlsread " "program/sys.mdb"
               "program/email_sample.xls" "program/help/")
  string(FIND "${plan}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "building the program target makes no ${wanted}")
  endif()
endforeach()
foreach(unwanted "tst_" "bench_" "testsupport")
  string(FIND "${plan}" "${unwanted}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "building the program target builds ${unwanted}...")
  endif()
endforeach()
