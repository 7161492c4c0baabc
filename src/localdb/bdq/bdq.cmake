# The validation flow's vocabularies, compiled into korvi_localdb as Qt resources
# (":/bdq/vocabularies/<name>.csv"), and where the BDQ test data lies beside the repository.
file(GLOB korvi_bdq_vocabularies CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/vocabularies/*.csv)
qt_add_resources(korvi_localdb korvi_bdq_vocabularies
  PREFIX "/bdq/vocabularies"
  BASE "${PROJECT_SOURCE_DIR}/data/vocabularies"
  FILES ${korvi_bdq_vocabularies})
target_compile_definitions(korvi_localdb PUBLIC
  KORVI_BDQ_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/bdq"
  KORVI_BDQ_EXCEPTIONS="${PROJECT_SOURCE_DIR}/tests/localdb/bdq_conformance_exceptions.csv")
# The country and land borders of the spatial validations (":/bdq/borders/borders_10m.bin";
# made by data/borders/make_borders.mjs) and Boost.Geometry, header-only, to read them with.
find_package(Boost 1.74 REQUIRED)
target_link_libraries(korvi_localdb PRIVATE Boost::headers)
qt_add_resources(korvi_localdb korvi_bdq_borders
  PREFIX "/bdq/borders"
  BASE "${PROJECT_SOURCE_DIR}/data/borders"
  FILES "${PROJECT_SOURCE_DIR}/data/borders/borders_10m.bin")
