# cmake -DBUILD_DIR=... -DWORK_DIR=... -DHOST_SOURCE=... -DGENERATOR=... -DMAKE_PROGRAM=... -DCXX=...
#       -DBUILD_TYPE=... -P InstallHost.cmake
# Starts from an empty prefix, so a header or library missing from the install rules fails here.
file(REMOVE_RECURSE ${WORK_DIR})

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
step("configure the host" ${CMAKE_COMMAND} -S ${HOST_SOURCE} -B ${WORK_DIR}/host -G ${GENERATOR}
     -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
     -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix)
step("build the host" ${CMAKE_COMMAND} --build ${WORK_DIR}/host)
step("run the host" ${WORK_DIR}/host/mcast-host)
message("${output}")
if(NOT output MATCHES "root 'McastRoot' initialised true")
  message(FATAL_ERROR "unexpected host output")
endif()
