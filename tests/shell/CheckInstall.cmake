# Installs the build into a scratch prefix and checks that the desktop program, its desktop
# entry and its icons land where desktops look for them, and the example scenes beside them.
# Usage: cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

foreach(path
        bin/vemblo
        share/applications/vemblo.desktop
        share/metainfo/org.vemblo.Vemblo.metainfo.xml
        share/mime/packages/vemblo.xml
        share/icons/hicolor/scalable/apps/vemblo.svg
        share/vemblo/scenes/builtin.vsc
        share/vemblo/scenes/field.vsc
        share/doc/vemblo/scene-reference.md)
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
if(NOT IS_DIRECTORY "${PREFIX}/bin" OR IS_DIRECTORY "${PREFIX}/bin/vemblo")
    message(FATAL_ERROR "bin/vemblo is not a program")
endif()

foreach(page IN LISTS MAN_PAGES)
    string(REGEX REPLACE ".*\\." "" section "${page}")
    set(path "${PREFIX}/share/man/man${section}/${page}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "not installed: share/man/man${section}/${page}")
    endif()
    file(READ "${path}" roff LIMIT 4000)
    if(NOT roff MATCHES "\\.TH")
        message(FATAL_ERROR "${page} is not a manual page")
    endif()
endforeach()

file(STRINGS "${PREFIX}/share/applications/vemblo.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Vemblo" "Exec=vemblo %f" "Icon=vemblo"
        "MimeType=text/x-vemblo-scene;")
    list(FIND entry "${line}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "vemblo.desktop lacks the line '${line}'")
    endif()
endforeach()

# The PNG header holds the width and height as big-endian words at bytes 16 and 20.
foreach(size 16 32 48 64 128 256)
    file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/vemblo.png" header
         LIMIT 24 HEX)
    string(SUBSTRING "${header}" 32 16 dimensions)
    math(EXPR hex "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" hex "${hex}")
    string(LENGTH "${hex}" length)
    math(EXPR pad "8 - ${length}")
    string(REPEAT "0" ${pad} zeros)
    set(word "${zeros}${hex}")
    if(NOT dimensions STREQUAL "${word}${word}")
        message(FATAL_ERROR "the ${size}x${size} icon is not ${size} by ${size}: ${dimensions}")
    endif()
endforeach()
file(READ "${PREFIX}/share/icons/hicolor/scalable/apps/vemblo.svg" svg LIMIT 200)
if(NOT svg MATCHES "<svg xmlns=\"http://www.w3.org/2000/svg\"")
    message(FATAL_ERROR "the scalable icon is not an SVG image")
endif()
message(STATUS "installed: the program, its desktop entry, its icons and the scenes")
