# External libraries of the image file writers.
find_package(JPEG REQUIRED)
find_package(PNG REQUIRED)
find_package(TIFF REQUIRED)
find_package(ZLIB REQUIRED)
set(ORVICA_EXTERNAL_LIBS JPEG::JPEG PNG::PNG TIFF::TIFF ZLIB::ZLIB)
foreach(target IN LISTS ORVICA_MODULE_TARGETS)
  target_link_libraries(${target} PUBLIC ${ORVICA_EXTERNAL_LIBS})
endforeach()
