# The handler table's rows, read from overlay/HandlerFacts.h (the one place
# they are written), and what the build makes of them:
#   SSIO_HANDLER_ICON_FILES  the icon files in res/, in table order, for the
#                            module's folder and the install step;
#   generated/HandlerIcons.rc2  the icon groups of the resource script.
set(ssio_facts_header ${PROJECT_SOURCE_DIR}/overlay/HandlerFacts.h)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ssio_facts_header})

# {OverlayHandler::kX, handler_facts_detail::ClassId(0xNN), L"Suffix", iconNumber, overlayKind,
#  L"file.ico", DecisionKind::kY, iconResourceId, ...}
set(ssio_row_regex
  "^ *{OverlayHandler::k([A-Za-z]+), handler_facts_detail::ClassId\\(0x[0-9A-Fa-f]+\\), L\"([A-Za-z]+)\", ([0-9]+), ([0-9]+), L\"([^\"]+)\", DecisionKind::k[A-Za-z]+, ([0-9]+)[,}]")
file(STRINGS ${ssio_facts_header} ssio_rows REGEX "^ *{OverlayHandler::k")
set(SSIO_HANDLER_ICON_FILES)
set(ssio_icon_numbers)
foreach(row IN LISTS ssio_rows)
  if(NOT row MATCHES "${ssio_row_regex}")
    message(FATAL_ERROR "overlay/HandlerFacts.h: a row not in the form the build reads: ${row}")
  endif()
  list(APPEND SSIO_HANDLER_ICON_FILES ${PROJECT_SOURCE_DIR}/res/${CMAKE_MATCH_5})
  set(ssio_icon_at_${CMAKE_MATCH_3} "${CMAKE_MATCH_6};${CMAKE_MATCH_5}")
  list(APPEND ssio_icon_numbers ${CMAKE_MATCH_3})
endforeach()
list(LENGTH ssio_rows ssio_handler_count)
if(ssio_handler_count EQUAL 0)
  message(FATAL_ERROR "overlay/HandlerFacts.h: no handler rows found")
endif()

# Explorer takes a handler's fallback icon index as a position among the
# module's icon groups in ascending id order. A position that no handler
# uses gets a copy of the group before it, with the next id, so that the
# later groups keep their positions (HandlerFacts.h checks that the ids
# rise with the icon numbers).
list(SORT ssio_icon_numbers COMPARE NATURAL)
list(GET ssio_icon_numbers -1 ssio_last_position)
set(ssio_rc "// Made by cmake/HandlerFacts.cmake from overlay/HandlerFacts.h.\n")
set(ssio_previous_id 0)
set(ssio_previous_file "")
foreach(position RANGE ${ssio_last_position})
  if(DEFINED ssio_icon_at_${position})
    list(GET ssio_icon_at_${position} 0 id)
    list(GET ssio_icon_at_${position} 1 file)
    if(NOT id GREATER ssio_previous_id)
      message(FATAL_ERROR "overlay/HandlerFacts.h: icon resource id ${id} leaves no room below it for position ${position}")
    endif()
    string(APPEND ssio_rc "${id} ICON \"${file}\"\n")
  else()
    if(ssio_previous_file STREQUAL "")
      message(FATAL_ERROR "overlay/HandlerFacts.h: no handler has icon number 0")
    endif()
    math(EXPR id "${ssio_previous_id} + 1")
    set(file ${ssio_previous_file})
    string(APPEND ssio_rc "${id} ICON \"${file}\"  // fills position ${position}\n")
  endif()
  set(ssio_previous_id ${id})
  set(ssio_previous_file ${file})
endforeach()
file(CONFIGURE OUTPUT ${SSIO_GENERATED_DIR}/HandlerIcons.rc2 CONTENT "${ssio_rc}" @ONLY)
