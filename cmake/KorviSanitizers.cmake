# KORVI_SANITIZE: every target built with AddressSanitizer and UndefinedBehaviorSanitizer, the
# first fault ending the program. KORVI_BUILD_FUZZ: the same plus libFuzzer's coverage
# instrumentation (clang only), for the harnesses under fuzz/.
set(korvi_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC leaves float-to-integer overflow out of "undefined"; clang has it in.
  list(APPEND korvi_sanitizers -fsanitize=float-cast-overflow)
endif()
if(KORVI_SANITIZE OR KORVI_BUILD_FUZZ)
  add_compile_options(${korvi_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()
if(KORVI_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
