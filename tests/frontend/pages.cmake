# Cases of the pages themselves: they run node in the npm project.
set(frontend_dir ${CMAKE_SOURCE_DIR}/src/frontend)

# The committed bindings must be what the registered commands give.
add_test(NAME frontend.bindings_current
  COMMAND ${MURMEL_NODE} ${frontend_dir}/scripts/gen-bindings --check --describe $<TARGET_FILE:murmel-describe>)

# Stores, translations, overlay, bindings and the contract tables against the double.
add_test(NAME frontend.vitest
  COMMAND ${MURMEL_NODE} node_modules/vitest/vitest.mjs run --reporter=dot
  WORKING_DIRECTORY ${frontend_dir})

# The built pages in Debian's Chromium, driven by playwright-core.
add_test(NAME frontend.chromium
  COMMAND ${MURMEL_NODE} --test tests/browser/pages.test.mjs
  WORKING_DIRECTORY ${frontend_dir})

# The main window's start-up, onboarding, navigation and settings sections.
add_test(NAME frontend.main_settings
  COMMAND ${MURMEL_NODE} --test tests/browser/main-settings.test.mjs
  WORKING_DIRECTORY ${frontend_dir})

# The Models and History sections, shortcut capture and the footer's model selector.
add_test(NAME frontend.main_models_history
  COMMAND ${MURMEL_NODE} --test tests/browser/main-models-history.test.mjs
  WORKING_DIRECTORY ${frontend_dir})

set_tests_properties(frontend.bindings_current PROPERTIES LABELS frontend TIMEOUT 300)
# "pages": cases that run no code of ours but the pages' JavaScript, alike in
# every build folder.
set_tests_properties(frontend.vitest frontend.chromium frontend.main_settings frontend.main_models_history PROPERTIES
  LABELS "frontend;pages" TIMEOUT 300)
# The logo pictures are drawn by the pages' build beside the page set.
set_tests_properties(frontend.vitest PROPERTIES
  ENVIRONMENT "VITE_CONFIG_NATIVE_IGNORE_WARNING=true;NO_COLOR=1;MURMEL_FRONTEND_GENERATED=${CMAKE_BINARY_DIR}/frontend/generated")
set_tests_properties(frontend.chromium frontend.main_settings frontend.main_models_history PROPERTIES
  ENVIRONMENT "MURMEL_FRONTEND_DIST=${MURMEL_FRONTEND_DIST_DIR};MURMEL_FRONTEND_DOUBLE=${CMAKE_BINARY_DIR}/frontend/double;NO_COLOR=1")

# The built pages in Chromium against murmel-devbridge: the shell's own
# assembly with a real history and a model host on 127.0.0.1.
if(TARGET murmel-devbridge)
  add_test(NAME frontend.devbridge
    COMMAND ${MURMEL_NODE} --test tests/devbridge/
    WORKING_DIRECTORY ${frontend_dir})
  set_tests_properties(frontend.devbridge PROPERTIES LABELS frontend TIMEOUT 600
    ENVIRONMENT "MURMEL_DEVBRIDGE=$<TARGET_FILE:murmel-devbridge>;MURMEL_DEVBRIDGE_PAGE_API=${CMAKE_SOURCE_DIR}/tests/frontend/devbridge/http_page_api.js;NO_COLOR=1")
endif()
