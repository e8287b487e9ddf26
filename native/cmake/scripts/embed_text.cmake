# cmake -DIN=<file> -DOUT=<header> -DNAME=<identifier> -P embed_text.cmake
# Turns a text file (the page's bridge script) into a C++ raw string constant.
file(READ ${IN} content)
string(FIND "${content}" ")js\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} holds the raw-string delimiter )js\"")
endif()
set(text "// Generated from ${IN}. Do not edit.\n#pragma once\ninline constexpr const char ${NAME}[] = R\"js(${content})js\";\n")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE ${OUT} "${text}")
endif()
