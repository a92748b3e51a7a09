# shellcheck shell=sh
# With Debian's systemd-udevd running: the project's rule applied to both of
# the adapter's identities, and an update from normal mode that the tool
# follows through udev's events.
start_udevd

scenario udev_update_mode
start_adapter
record_udev "$(wait_for_node 1A34:F516)"
end_scenario

scenario udev_normal_mode
start_adapter --start normal --normal-product 1845 --restart-ms 60000
record_udev "$(wait_for_node 0079:1845)"
end_scenario

scenario udev_update_from_normal_mode
start_adapter --start normal --normal-product 1845
run_cli update --verbose
end_scenario
