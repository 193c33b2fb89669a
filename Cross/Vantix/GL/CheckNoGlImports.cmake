# Fails the build when the OpenGL driver library links an OpenGL or EGL
# function: the driver reaches them through its loader only (GlFunctions.h),
# so that it still loads, and answers, on a machine without them.
# Run as: cmake -DLIBRARY=<file> -DNM=<nm> -P CheckNoGlImports.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
endif()
string(REGEX MATCHALL "U (gl|egl)[A-Z][A-Za-z0-9_]*" linked "${symbols}")
if(linked)
  string(REPLACE "U " "" linked "${linked}")
  message(FATAL_ERROR "${LIBRARY} links ${linked}: add them to the lists in GlFunctions.h")
endif()
