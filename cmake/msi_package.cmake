# The installer package: wixl (msitools) builds a Windows Installer package
# from packaging/qltwain.wxs. The version comes from resources/version.h, the
# line the source's identity text is built from, so the two cannot differ.
find_program(QL_WIXL wixl REQUIRED)
set(QL_PACKAGE_SOURCE ${CMAKE_SOURCE_DIR}/packaging/qltwain.wxs)
set(QL_VERSION_HEADER ${CMAKE_SOURCE_DIR}/resources/version.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${QL_VERSION_HEADER} ${QL_PACKAGE_SOURCE})

file(STRINGS ${QL_VERSION_HEADER} version_line REGEX "^#define QL_VERSION ")
if(NOT version_line MATCHES "\"([0-9]+)\\.([0-9]+)\"")
    message(FATAL_ERROR "resources/version.h: no QL_VERSION \"major.minor\"")
endif()
set(QL_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")

file(STRINGS ${QL_PACKAGE_SOURCE} upgrade_line REGEX "UpgradeCode=\"")
if(NOT upgrade_line MATCHES "UpgradeCode=\"([0-9A-F-]+)\"")
    message(FATAL_ERROR "packaging/qltwain.wxs: no UpgradeCode")
endif()
set(QL_UPGRADE_CODE ${CMAKE_MATCH_1})

# Windows Installer compares versions field by field as numbers, and a
# product version's major and minor fields go up to 255.
function(ql_check_package_version version)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "package version ${version}: not major.minor")
    endif()
    math(EXPR major "${CMAKE_MATCH_1}")
    math(EXPR minor "${CMAKE_MATCH_2}")
    if(major GREATER 255 OR minor GREATER 255)
        message(FATAL_ERROR "package version ${version}: a field above 255")
    endif()
endfunction()

# The ProductCode of a version: derived from the UpgradeCode and the version,
# so it is new for each version and the same for every build of one version.
function(ql_product_code version out)
    string(UUID code NAMESPACE ${QL_UPGRADE_CODE} NAME "QLTWAIN ${version}" TYPE SHA1 UPPER)
    set(${out} ${code} PARENT_SCOPE)
endfunction()

# Builds `output` holding the file `data_name` of `data_folder` as version
# `version`; further arguments are the targets that make that file. wixl
# takes the file by a relative name only, so it runs in that folder.
function(ql_add_msi target version data_folder data_name output)
    ql_check_package_version(${version})
    ql_product_code(${version} product_code)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${QL_WIXL} --arch x86 -D Version=${version}
                               -D ProductCode=${product_code} -D DataSource=${data_name}
                               -o ${output} ${QL_PACKAGE_SOURCE}
                       WORKING_DIRECTORY ${data_folder}
                       DEPENDS ${QL_PACKAGE_SOURCE} ${data_folder}/${data_name}
                       COMMENT "Packaging ${output} (ProductCode {${product_code}})"
                       VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
    add_dependencies(${target} ${ARGN})
endfunction()
