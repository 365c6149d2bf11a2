include_guard(GLOBAL)
# The windows' rules that need no window: pure functions over the core's records, built on both
# platforms, so the native tests hold them as the Windows program uses them.
set(VELMORA_APP_RULES_SOURCES
  rules/change_texts.cpp rules/chart_clock.cpp rules/chart_steps.cpp rules/chart_view.cpp rules/command_states.cpp rules/input_rules.cpp
  rules/layout.cpp rules/option_mapping.cpp rules/preview_details.cpp rules/settings_rules.cpp rules/tip_place.cpp)
list(TRANSFORM VELMORA_APP_RULES_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/app/")
add_library(velmora_app_rules STATIC ${VELMORA_APP_RULES_SOURCES})
target_include_directories(velmora_app_rules PUBLIC "${PROJECT_SOURCE_DIR}")
target_link_libraries(velmora_app_rules PUBLIC velmora_core velmora_version)
target_compile_options(velmora_app_rules PRIVATE ${VELMORA_WARNINGS})
