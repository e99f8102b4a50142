# Helpers shared by every target: each layer collects the sources of its folder
# (new files join their layer without editing a CMakeLists).

function(orvan_collect_sources out_var dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
    "${dir}/*.cpp" "${dir}/*.h")
  set(${out_var} ${_srcs} PARENT_SCOPE)
endfunction()

function(orvan_set_warnings target)
  target_compile_options(${target} PRIVATE ${ORVAN_WARNINGS})
endfunction()
