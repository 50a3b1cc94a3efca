# ccache with a base directory (a clean clone elsewhere reuses the cache) and lld.
find_program(ORV_CCACHE ccache)
if(ORV_CCACHE)
    # PCH needs the two sloppiness options, or every PCH user misses the cache.
    set(_orv_launcher ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_NOHASHDIR=1
        ${ORV_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_orv_launcher})
endif()

find_program(ORV_LLD ld.lld)
if(ORV_LLD)
    add_link_options(-fuse-ld=lld)
endif()
