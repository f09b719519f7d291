# Third-party libraries, found once for every subsystem.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(fmt REQUIRED)

# ONNX Runtime comes from the npm carrier package in deps/. The library's
# SONAME is libonnxruntime.so.1, so that name is created in the build tree.
set(MURMEL_ORT_ROOT ${CMAKE_SOURCE_DIR}/deps/node_modules/com.github.asus4.onnxruntime)
set(MURMEL_ORT_HEADERS
  ${MURMEL_ORT_ROOT}/Plugins/iOS~/onnxruntime.xcframework/ios-arm64_x86_64-simulator/onnxruntime.framework/Headers)
set(MURMEL_ORT_LIBRARY_SOURCE ${MURMEL_ORT_ROOT}/Plugins/Linux/x64/libonnxruntime.so)
if(NOT EXISTS ${MURMEL_ORT_LIBRARY_SOURCE} OR NOT EXISTS ${MURMEL_ORT_HEADERS}/onnxruntime_cxx_api.h)
  message(FATAL_ERROR "ONNX Runtime not found under deps/: run scripts/setup.sh first")
endif()
set(MURMEL_ORT_LIB_DIR ${CMAKE_BINARY_DIR}/lib)
file(MAKE_DIRECTORY ${MURMEL_ORT_LIB_DIR})
file(COPY_FILE ${MURMEL_ORT_LIBRARY_SOURCE} ${MURMEL_ORT_LIB_DIR}/libonnxruntime.so.1 ONLY_IF_DIFFERENT)
file(CREATE_LINK libonnxruntime.so.1 ${MURMEL_ORT_LIB_DIR}/libonnxruntime.so SYMBOLIC)
add_library(onnxruntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION ${MURMEL_ORT_LIB_DIR}/libonnxruntime.so.1
  IMPORTED_SONAME libonnxruntime.so.1)
# Marked SYSTEM so that warnings in the vendor headers do not fail our build.
target_include_directories(onnxruntime::onnxruntime SYSTEM INTERFACE ${MURMEL_ORT_HEADERS})
set(CMAKE_BUILD_RPATH ${MURMEL_ORT_LIB_DIR})
