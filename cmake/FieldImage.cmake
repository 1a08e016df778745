# toolkit_vc8_image(<target>...): in the field build, each DLL's image as VC8's linker makes it
# for the loaders of its time (Windows 2000, XP): operating system and subsystem version 4.0,
# and the load configuration entry of the header declared as 64 bytes
# (cmake/vc8-image-header.sh, once the image is linked). Elsewhere nothing.
function(toolkit_vc8_image)
  if(NOT TOOLKIT_FIELD_BUILD)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    target_link_options(${target} PRIVATE "SHELL:-Xlinker /osversion:4.0" "SHELL:-Xlinker /subsystem:windows,4.0")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${PROJECT_SOURCE_DIR}/cmake/vc8-image-header.sh $<TARGET_FILE:${target}>
      VERBATIM)
  endforeach()
endfunction()
