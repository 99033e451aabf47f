# The browser build compiles against emscripten's sysroot, which has no JSON, vector or stb
# headers; the host's header-only packages serve. Only their own folders are exposed (never
# /usr/include itself, whose C library headers would shadow the sysroot's).
set(_hosted ${CMAKE_BINARY_DIR}/host_include)
file(MAKE_DIRECTORY ${_hosted})
foreach(dir nlohmann glm stb)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${dir} ${_hosted}/${dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_hosted})
add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${_hosted})
# stb's implementation is compiled once into the browser build (Debian's libstb is a host
# library); the headers are included as <stb/...>, and some files include them bare.
add_library(PkgConfig::STB INTERFACE IMPORTED)
target_include_directories(PkgConfig::STB SYSTEM INTERFACE ${_hosted} ${_hosted}/stb)
# OpenGL ES 3.0 is WebGL 2 here, provided by emscripten's own library at link time.
add_library(PkgConfig::GLES INTERFACE IMPORTED)
