# ORV_SANITIZE builds every target with AddressSanitizer and UndefinedBehaviorSanitizer
# (preset "asan"). Frame pointers keep the reports' stacks whole at -O1. The run-time
# options (halt on the first error, leaks off) are the preset's environment.
option(ORV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ORV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
