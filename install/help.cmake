# The help pages: copied into the program folder's help/ and installed with it.
file(GLOB pp_help_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/help/*)
set(pp_help_outputs)
foreach(page ${pp_help_pages})
  get_filename_component(name ${page} NAME)
  add_custom_command(
    OUTPUT ${PP_PROGRAM_DIR}/help/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PP_PROGRAM_DIR}/help
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${page} ${PP_PROGRAM_DIR}/help/${name}
    DEPENDS ${page}
    COMMENT "Copying help/${name}")
  list(APPEND pp_help_outputs ${PP_PROGRAM_DIR}/help/${name})
endforeach()
add_custom_target(program_help ALL DEPENDS ${pp_help_outputs})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/help DESTINATION .)
