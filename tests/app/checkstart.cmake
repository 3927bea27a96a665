# Starts the program with a display or platform that cannot work and checks that it ends
# with exit status 1 and its own message naming a command that exists, not Qt's abort.
# -DPROGRAM=path -DDISPLAY_VALUE=value (or empty to unset) [-DPLATFORM=name]
set(args)
if(PLATFORM)
  set(args -platform ${PLATFORM})
endif()
if(DISPLAY_VALUE)
  set(env_display DISPLAY=${DISPLAY_VALUE})
else()
  set(env_display --unset=DISPLAY)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${env_display} --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
          ${PROGRAM} ${args}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
set(all "${out}${err}")
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "exit status ${status}, expected 1:\n${all}")
endif()
if(all MATCHES "Available platform plugins|Aborted|Reinstalling")
  message(FATAL_ERROR "Qt's own failure report came through:\n${all}")
endif()
if(NOT all MATCHES "veltrane: ")
  message(FATAL_ERROR "no message of the program's own:\n${all}")
endif()
if(NOT all MATCHES "xvfb-run -a -s '-screen 0 1400x800x24' '([^']+)'")
  message(FATAL_ERROR "no command to start it under a virtual display:\n${all}")
endif()
if(NOT EXISTS "${CMAKE_MATCH_1}")
  message(FATAL_ERROR "the suggested program ${CMAKE_MATCH_1} does not exist:\n${all}")
endif()
message(STATUS "${all}")
