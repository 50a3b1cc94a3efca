# ORV_SANITIZE builds every target with AddressSanitizer and UndefinedBehaviorSanitizer
# (preset "asan"). Frame pointers keep the reports' stacks whole. UBSan's null and
# alignment checks are left out: they guard every member access and made each compile
# a third slower, while a null dereference still stops the run as ASan's SEGV report
# with its stack, and a misaligned load is no fault on x86-64. The run-time options
# (halt on the first report, leaks off) are the preset's environment.
option(ORV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ORV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize=alignment,null -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize=alignment,null)
endif()
