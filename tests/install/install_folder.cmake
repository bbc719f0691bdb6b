# cmake -DBUILD=<build folder> -DPREFIX=<empty folder to install into> -P install_folder.cmake
function(install_build)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "install failed: ${err}")
  endif()
endfunction()

function(expect_mode file expected)
  execute_process(COMMAND stat -c %a ${file} OUTPUT_VARIABLE mode OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT mode STREQUAL expected)
    message(FATAL_ERROR "${file}: mode '${mode}', expected ${expected}")
  endif()
endfunction()

file(REMOVE_RECURSE ${PREFIX})
install_build()
foreach(f pelicanpost pelicanpost-xlsread mtemplate.mdb help/index.html)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "${f} was not installed")
  endif()
endforeach()
# The system database holds the lists, messages and jobs: the user's alone.
expect_mode(${PREFIX}/sys.mdb 600)

# Installing again keeps the user's system database as it is.
file(WRITE ${PREFIX}/sys.mdb "the user's own")
install_build()
file(READ ${PREFIX}/sys.mdb kept)
if(NOT kept STREQUAL "the user's own")
  message(FATAL_ERROR "installing again replaced sys.mdb")
endif()
file(REMOVE_RECURSE ${PREFIX})
