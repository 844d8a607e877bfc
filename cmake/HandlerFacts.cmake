# The handler table, read from res/handlers.tsv (the one place its rows are
# written; tools/handler-table.sh reads the same file for the release), and
# what the build makes of it:
#   generated/ssio/HandlerFacts.inc  the rows of kHandlerFacts (overlay/HandlerFacts.h);
#   generated/HandlerIcons.rc2       the icon groups of the resource script;
#   SSIO_HANDLER_ICON_FILES          the icon files in res/, in table order, for
#                                    the module's folder and the install step;
#   SSIO_HANDLER_TABLE               the file itself, for the tests that hold
#                                    the built module to it.
set(SSIO_HANDLER_TABLE ${PROJECT_SOURCE_DIR}/res/handlers.tsv)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SSIO_HANDLER_TABLE})

file(STRINGS ${SSIO_HANDLER_TABLE} ssio_lines)
set(ssio_inc "// Made by cmake/HandlerFacts.cmake from res/handlers.tsv.\n")
set(SSIO_HANDLER_ICON_FILES)
set(ssio_icon_numbers)
set(ssio_handler_count 0)
foreach(line IN LISTS ssio_lines)
  if(line MATCHES "^#" OR line STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" fields "${line}")
  list(LENGTH fields count)
  if(NOT count EQUAL 9)
    message(FATAL_ERROR "res/handlers.tsv: not nine tab-separated fields: ${line}")
  endif()
  list(GET fields 0 handler)
  list(GET fields 1 classId)
  list(GET fields 2 suffix)
  list(GET fields 3 iconNumber)
  list(GET fields 4 overlayKind)
  list(GET fields 5 iconFile)
  list(GET fields 6 decision)
  list(GET fields 7 iconId)
  set(h "[0-9A-F]")
  if(NOT classId MATCHES "^{(${h}${h}${h}${h}${h}${h}${h}${h})-(${h}${h}${h}${h})-(${h}${h}${h}${h})-(${h}${h}${h}${h})-(${h}${h}${h}${h}${h}${h}${h}${h}${h}${h}${h}${h})}$")
    message(FATAL_ERROR "res/handlers.tsv: class identifier \"${classId}\" is not {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in capitals")
  endif()
  # The last eight bytes, two hex digits each, from the last two groups.
  set(bytes "${CMAKE_MATCH_4}${CMAKE_MATCH_5}")
  set(data4)
  foreach(at RANGE 0 14 2)
    string(SUBSTRING "${bytes}" ${at} 2 byte)
    list(APPEND data4 "0x${byte}")
  endforeach()
  list(JOIN data4 ", " data4)
  set(guid "{0x${CMAKE_MATCH_1}u, 0x${CMAKE_MATCH_2}, 0x${CMAKE_MATCH_3}, {${data4}}}")
  if(NOT handler MATCHES "^[A-Za-z]+$" OR NOT suffix MATCHES "^[A-Za-z]+$" OR NOT decision MATCHES "^[A-Za-z]+$"
     OR NOT iconNumber MATCHES "^[0-9]+$" OR NOT overlayKind MATCHES "^[0-9]+$" OR NOT iconId MATCHES "^[0-9]+$"
     OR NOT iconFile MATCHES "^[a-z0-9_]+\\.ico$")
    message(FATAL_ERROR "res/handlers.tsv: a field not in its form: ${line}")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/res/${iconFile})
    message(FATAL_ERROR "res/handlers.tsv: no res/${iconFile}")
  endif()
  string(APPEND ssio_inc "{OverlayHandler::k${handler}, ${guid}, L\"${suffix}\", ${iconNumber}, ${overlayKind}, L\"${iconFile}\", DecisionKind::k${decision}, ${iconId}},\n")
  list(APPEND SSIO_HANDLER_ICON_FILES ${PROJECT_SOURCE_DIR}/res/${iconFile})
  if(DEFINED ssio_icon_at_${iconNumber})
    message(FATAL_ERROR "res/handlers.tsv: two handlers with icon number ${iconNumber}")
  endif()
  set(ssio_icon_at_${iconNumber} "${iconId};${iconFile}")
  list(APPEND ssio_icon_numbers ${iconNumber})
  math(EXPR ssio_handler_count "${ssio_handler_count} + 1")
endforeach()
if(ssio_handler_count EQUAL 0)
  message(FATAL_ERROR "res/handlers.tsv: no handler rows found")
endif()
file(CONFIGURE OUTPUT ${SSIO_GENERATED_DIR}/ssio/HandlerFacts.inc CONTENT "${ssio_inc}" @ONLY)

# Explorer takes a handler's fallback icon index as a position among the
# module's icon groups in ascending id order. A position that no handler
# uses gets a copy of the group before it, with the next id, so that the
# later groups keep their positions (HandlerFacts.h checks that the ids
# rise with the icon numbers).
list(SORT ssio_icon_numbers COMPARE NATURAL)
list(GET ssio_icon_numbers -1 ssio_last_position)
set(ssio_rc "// Made by cmake/HandlerFacts.cmake from res/handlers.tsv.\n")
set(ssio_previous_id 0)
set(ssio_previous_file "")
foreach(position RANGE ${ssio_last_position})
  if(DEFINED ssio_icon_at_${position})
    list(GET ssio_icon_at_${position} 0 id)
    list(GET ssio_icon_at_${position} 1 file)
    if(NOT id GREATER ssio_previous_id)
      message(FATAL_ERROR "res/handlers.tsv: icon resource id ${id} leaves no room below it for position ${position}")
    endif()
    string(APPEND ssio_rc "${id} ICON \"${file}\"\n")
  else()
    if(ssio_previous_file STREQUAL "")
      message(FATAL_ERROR "res/handlers.tsv: no handler has icon number 0")
    endif()
    math(EXPR id "${ssio_previous_id} + 1")
    set(file ${ssio_previous_file})
    string(APPEND ssio_rc "${id} ICON \"${file}\"  // fills position ${position}\n")
  endif()
  set(ssio_previous_id ${id})
  set(ssio_previous_file ${file})
endforeach()
file(CONFIGURE OUTPUT ${SSIO_GENERATED_DIR}/HandlerIcons.rc2 CONTENT "${ssio_rc}" @ONLY)
