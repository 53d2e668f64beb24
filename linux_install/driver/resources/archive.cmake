# The sample resource archive of mvsetup, built from the data files of this folder, the message
# catalogs, Debian's CA bundle and libraries, the machine's run-time libraries and the small
# libssp of tools/libssp. Each member is staged under its archive name and packed with mkcrate,
# in the order of the lists below. Included by the driver's CMakeLists.txt.

set(resource_source ${CMAKE_CURRENT_LIST_DIR})
set(resource_stage ${CMAKE_CURRENT_BINARY_DIR}/resources/stage)
set(resource_archive ${CMAKE_CURRENT_BINARY_DIR}/resources/mvsetup_resources.zip)
set(VELTRAN_RESOURCE_ARCHIVE ${resource_archive} CACHE INTERNAL "The built resource archive")

# Data files of this folder, packed under their own names; one line each.
set(resource_data_files
    install.xml
    def_config
    resource.xml
    locales
    gpg_public_key.txt
    rpmrc
    macros
)

# Files of the machine, "<member>|<file>|<Debian package>": the file is looked for in the
# system's library folders (or taken as it is when absolute) and packed under the member name.
set(resource_system_files
    "cert_bundle.pem|/etc/ssl/certs/ca-certificates.crt|ca-certificates"
    "libgcc_s.so.1|libgcc_s.so.1|libgcc-s1"
    "libstdc++.so.6.0.24|libstdc++.so.6|libstdc++6"
    "libpopt.so|libpopt.so.0|libpopt0"
    "libnewt.so|libnewt.so.0.52|libnewt0.52"
    "libslang.so|libslang.so.2|libslang2"
)

set(resource_members)
set(resource_staged)

function(veltran_stage_resource member source)
  add_custom_command(OUTPUT ${resource_stage}/${member}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${resource_stage}/${member}
                     DEPENDS ${source} ${ARGN} VERBATIM)
endfunction()

foreach(file IN LISTS resource_data_files)
  veltran_stage_resource(${file} ${resource_source}/${file})
  list(APPEND resource_members ${file})
endforeach()

# The English catalog at the root, every other language of "locales" in a folder of its own:
# its translations over the English texts.
file(MAKE_DIRECTORY ${resource_stage})
veltran_catalog_binary(${resource_stage}/mvsetup_AgentZel.msg
                       SOURCES ${PROJECT_SOURCE_DIR}/core/common/messages_en.txt)
list(APPEND resource_members mvsetup_AgentZel.msg)
file(READ ${resource_source}/locales resource_languages)
# The languages shape the build: a change of the list configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${resource_source}/locales)
string(REPLACE "," ";" resource_languages "${resource_languages}")
list(REMOVE_ITEM resource_languages en)
foreach(lang IN LISTS resource_languages)
  file(MAKE_DIRECTORY ${resource_stage}/${lang})
  veltran_catalog_binary(${resource_stage}/${lang}/mvsetup_AgentZel.msg
                         SOURCES ${resource_source}/catalogs/${lang}.msgtxt
                         BASE ${PROJECT_SOURCE_DIR}/core/common/messages_en.txt)
  list(APPEND resource_members ${lang}/ ${lang}/mvsetup_AgentZel.msg)
endforeach()

foreach(entry IN LISTS resource_system_files)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 member)
  list(GET entry 1 file)
  list(GET entry 2 package)
  unset(found)
  if(IS_ABSOLUTE ${file})
    set(found ${file})
    if(NOT EXISTS ${found})
      set(found found-NOTFOUND)
    endif()
  else()
    find_file(found NAMES ${file} NO_CACHE NO_DEFAULT_PATH
              PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /lib/${CMAKE_LIBRARY_ARCHITECTURE})
  endif()
  if(NOT found)
    message(FATAL_ERROR "The resource archive's ${member} is made from ${file}, which is missing: "
                        "install the Debian package ${package} (scripts/deps.txt).")
  endif()
  veltran_stage_resource(${member} ${found})
  list(APPEND resource_members ${member})
endforeach()

veltran_stage_resource(libssp.so.0 $<TARGET_FILE:veltran_ssp> veltran_ssp)
list(APPEND resource_members libssp.so.0)

foreach(member IN LISTS resource_members)
  if(NOT member MATCHES "/$")
    list(APPEND resource_staged ${resource_stage}/${member})
  endif()
endforeach()
add_custom_command(
  OUTPUT ${resource_archive}
  COMMAND mkcrate ${resource_archive} ${resource_stage} ${resource_members}
  DEPENDS mkcrate ${resource_staged}
  COMMENT "Building the resource archive of mvsetup"
  VERBATIM)
add_custom_target(resource_archive ALL DEPENDS ${resource_archive})
