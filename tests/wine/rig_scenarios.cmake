# quillon_rig_scenarios(<rig> <names>): the scenarios of rig_scenarios.tsv
# that the rig (pipes, stack) runs, in table order, in <names>, and the
# kind of each in <names>_kind_<scenario>. run_scenario.sh --check holds
# the table to its form; this reads only its first three fields.
function(quillon_rig_scenarios rig names)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/rig_scenarios.tsv)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} rows REGEX "^[^#]")
  set(found "")
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^([^\t]+)\t+([^\t]+)\t+([^\t]+)\t")
      message(FATAL_ERROR "${table}: a row without a scenario, its rigs, kind and steps: ${row}")
    endif()
    string(REPLACE "," ";" rigs "${CMAKE_MATCH_2}")
    if(rig IN_LIST rigs)
      list(APPEND found ${CMAKE_MATCH_1})
      set(${names}_kind_${CMAKE_MATCH_1} ${CMAKE_MATCH_3} PARENT_SCOPE)
    endif()
  endforeach()
  set(${names} ${found} PARENT_SCOPE)
endfunction()
