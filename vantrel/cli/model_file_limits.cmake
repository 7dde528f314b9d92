# Generates model_file_limits.h in ${out_dir} from inst/limits/model_file.txt, the table the R
# package reads at run time: the tool and its tests build with the same limits.
function(vantrel_model_file_limits out_dir)
  set(table ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../inst/limits/model_file.txt)
  file(STRINGS ${table} limit_lines REGEX "^[a-z_]+ +[0-9]+$")
  set(VANTREL_MODEL_FILE_LIMITS "")
  foreach(line ${limit_lines})
    string(REGEX REPLACE "^([a-z_]+) +([0-9]+)$" "inline constexpr long long \\1 = \\2;\n" constant "${line}")
    string(APPEND VANTREL_MODEL_FILE_LIMITS "${constant}")
  endforeach()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/model_file_limits.h.in ${out_dir}/model_file_limits.h @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
endfunction()
