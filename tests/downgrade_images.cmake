# quillon_downgrade_images: an image table whose image (0x01 on base version
# 0x02) an adapter running 0x02 is offered as a downgrade, for programs built
# to reach the downgrade question. The demo image's generated table is the
# program's BuiltInImages(); here it is renamed so that
# downgrade_image_table.cpp can build on it.
set(demo_table ${CMAKE_CURRENT_BINARY_DIR}/demo_images.cpp)
add_custom_command(
  OUTPUT ${demo_table}
  COMMAND ${CMAKE_COMMAND} -DIMAGE=${PROJECT_SOURCE_DIR}/firmware/quillon-demo.img
          -DIMAGE_SIZE=32800 -DOUTPUT=${demo_table} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedImage.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/firmware/quillon-demo.img ${PROJECT_SOURCE_DIR}/cmake/EmbedImage.cmake
  VERBATIM)
set_source_files_properties(${demo_table} PROPERTIES COMPILE_DEFINITIONS BuiltInImages=DemoImages)
# Built only for the programs that link it.
add_library(quillon_downgrade_images STATIC EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/tests/support/downgrade_image_table.cpp ${demo_table})
target_link_libraries(quillon_downgrade_images PUBLIC quillon_engine)
