# The job runner, sending one recipient, personalisation and the send log.
# The runner's tests use a main window without a window (runner_fakehost).
add_library(runner_fakehost STATIC
  ${CMAKE_CURRENT_LIST_DIR}/runner_fakehost.cpp ${CMAKE_CURRENT_LIST_DIR}/runner_fakehost.h)
target_link_libraries(runner_fakehost PUBLIC testsupport jobs_ui)

pp_add_test(tst_personalize ${CMAKE_CURRENT_LIST_DIR}/tst_personalize.cpp LIBS jobs_ui)
pp_add_test(tst_sendlog ${CMAKE_CURRENT_LIST_DIR}/tst_sendlog.cpp LIBS jobs_ui)
pp_add_test(tst_jobrunner_sendone ${CMAKE_CURRENT_LIST_DIR}/tst_jobrunner_sendone.cpp LIBS jobs_ui)
pp_add_test(tst_jobrunner ${CMAKE_CURRENT_LIST_DIR}/tst_jobrunner.cpp LIBS runner_fakehost)

# A pass in a process of its own, killed midway by the test.
add_executable(runner_passchild ${CMAKE_CURRENT_LIST_DIR}/runner_passchild.cpp)
target_link_libraries(runner_passchild PRIVATE runner_fakehost)
pp_add_test(tst_jobrunner_kill ${CMAKE_CURRENT_LIST_DIR}/tst_jobrunner_kill.cpp LIBS runner_fakehost)
add_dependencies(tst_jobrunner_kill runner_passchild)
target_compile_definitions(tst_jobrunner_kill PRIVATE RUNNER_PASSCHILD="$<TARGET_FILE:runner_passchild>")
foreach(t tst_jobrunner_sendone tst_jobrunner tst_jobrunner_kill)
  add_dependencies(${t} program_databases)
endforeach()
