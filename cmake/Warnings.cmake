# Warnings on everywhere; the tree builds clean with them.
add_compile_options(-Wall -Wextra)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$" OR CMAKE_CXX_FLAGS MATCHES "-m32")
  # x87 arithmetic would round differently from the 64-bit build; SSE2 matches it bit for bit.
  add_compile_options(-msse2 -mfpmath=sse)
endif()
