cmake_minimum_required(VERSION 3.16)
# Installs the build into a fresh prefix and checks what a desktop needs to start the program.
# -DBUILD_DIR=... -DPREFIX=...
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

function(expect path)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endfunction()

expect(bin/veltrane)
expect(bin/veltrane-run)
foreach(p logoorvane.png play.png stop.png open.png save.png ok.png up.png down.png off.png on.png
          about.png clock.png blue.png phy.jpg logodulmar.png)
  expect(share/veltrane/${p})
endforeach()
expect(share/icons/hicolor/256x256/apps/veltrane.png)
expect(share/applications/veltrane.desktop)

file(STRINGS "${PREFIX}/share/applications/veltrane.desktop" entry)
if(NOT "Path=${PREFIX}/share/veltrane" IN_LIST entry)
  message(FATAL_ERROR "Path= is not the pictures folder: ${entry}")
endif()
if(NOT "Exec=${PREFIX}/bin/veltrane" IN_LIST entry)
  message(FATAL_ERROR "Exec= is not the installed program: ${entry}")
endif()
if(NOT "Icon=veltrane" IN_LIST entry)
  message(FATAL_ERROR "Icon= is not the installed icon: ${entry}")
endif()

find_program(VALIDATE desktop-file-validate REQUIRED)
execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/veltrane.desktop"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
