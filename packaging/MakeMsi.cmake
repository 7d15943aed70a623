# SPDX-License-Identifier: BSD-2-Clause
# CPack's External generator runs this once the installation is staged: wixl
# builds the .msi from dravik.wxs over the staged files, and CPack copies it
# beside the .zip. packaging/CMakeLists.txt sets CPACK_DRAVIK_WIXL,
# CPACK_DRAVIK_WXS, CPACK_DRAVIK_MSI_ARCH, CPACK_DRAVIK_MSI_VERSION and
# CPACK_DRAVIK_ICON.
set(stage ${CPACK_TEMPORARY_DIRECTORY})
if(EXISTS ${stage}/dravik/dravik.exe)
  set(stage ${stage}/dravik)
endif()
file(COPY ${CPACK_DRAVIK_ICON} DESTINATION ${stage})
set(msi ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(
  COMMAND ${CPACK_DRAVIK_WIXL} -a ${CPACK_DRAVIK_MSI_ARCH} -D Arch=${CPACK_DRAVIK_MSI_ARCH}
          -D Version=${CPACK_DRAVIK_MSI_VERSION} -D NextVersion=${CPACK_DRAVIK_MSI_NEXT_VERSION} -o ${msi} ${CPACK_DRAVIK_WXS}
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE result
  ERROR_VARIABLE errors)
file(REMOVE ${stage}/dravik.ico)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "wixl could not build ${msi}:\n${errors}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${msi})
