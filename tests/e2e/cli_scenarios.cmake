# quillon-cli.exe through the same rig as the window program, in the same
# Wine session. It shows no window, but the rig's DLLs in the system folder
# and the simulator's pipes are one per session: it takes the same lock.
# The console scenarios run it on a console of its own, its screen read and
# Ctrl-C pressed by quillon-console-driver.
set(cli_scenarios cli_update_succeeds cli_pulled_out cli_image_file_recorded
  cli_console_progress_bar cli_console_ctrl_c_waiting cli_console_ctrl_c_programming)
foreach(name IN LISTS cli_scenarios)
  quillon_wine_test(wine.e2e.${name} SESSION wine
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/cli_scenarios.sh ${name}
    TIMEOUT 180
    ENVIRONMENT ${rig_environment} IMAGE_FILE=${PROJECT_SOURCE_DIR}/firmware/quillon-demo.img
                CONSOLE_DRIVER_EXE=$<TARGET_FILE:quillon-console-driver>
    ARTEFACTS ${CMAKE_CURRENT_BINARY_DIR}/artefacts/${name})
endforeach()
